// The windows as a screen reader on Windows reads them (Microsoft Active
// Accessibility): every control says what it is, the captions and texts stay
// the window's own, and the charts are charts that describe their latest
// samples (the main window's, and the core-clock window's with each CPU's
// latest figure).
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <oleacc.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/gui/msaa_test_support.h"
#include "tests/platform/gui/win32_test_support.h"
#include "tests/ui/core_clock_window_fixture.h"
#include "tests/ui/window_fixture.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {
namespace {

using gui::testing::ClientObject;
using gui::testing::Hwnd;
using gui::testing::TextOf;
using gui::testing::Wide;

// A screen reader announces the control's window by a name that says something
// (a letter at least), not by nothing or a bare number.
void ExpectAnnouncedWithAName(HWND hwnd, const std::string& kind) {
  const std::wstring name = ClientObject(hwnd).Name().value_or(L"");
  const bool has_letter =
      std::any_of(name.begin(), name.end(), [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)); });
  EXPECT_TRUE(has_letter) << kind << " \"" << TextOf(hwnd) << "\" is announced without a name";
}

class Win32WindowAccessibilityTest : public WindowTest {
 protected:
  gui::testing::ComApartment apartment;
};

TEST_F(Win32WindowAccessibilityTest, EveryControlSaysWhatItIs) {
  const TfrmCPUSpeed& w = Create();
  struct Case {
    const gui::Control& control;
    const char* name;
  };
  const Case cases[] = {
      {w.tbTime, "Sample time"},
      {w.edTicks, "Tick count"},
      {w.chartClockSpeed, "CPU clock speed chart"},
      {w.btnScrollLeft, "Scroll chart left"},
      {w.btnScrollRight, "Scroll chart right"},
      {w.StatusBar1, "Status"},
      // Combo boxes are announced by their own names here (not by their text).
      {w.cboViaRatio, "VIA CPU clock ratio"},
      {w.cboLogPeriod, "Update period (s)"},
      {w.pnlGraphOptions, "Graph options"},
      {w.pnlGetCpuSpeed, "Get CPU Speed"},
      {w.pnlVia, "VIA CPU clock ratio"},
      {w.pnlLogCpuSpeed, "Logging"},
      {w.btnCoreClockInfo, "About the core clock"},
      // Buttons whose captions say what they are keep them as their names.
      {w.btnCounter, "Start"},
      {w.btnSave, "Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClientObject(Hwnd(c.control)).Name(), Wide(c.name));
  }
  // The track bar says what its positions mean.
  EXPECT_EQ(ClientObject(Hwnd(w.tbTime)).Description(), L"Tenths of a second between samples, 1 to 100");
}

// The windows below `parent`, at every depth.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  ::EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

TEST_F(Win32WindowAccessibilityTest, NoControlIsLeftWithoutAName) {
  // Every control a user works, found in the window itself (so that one
  // added later is held to it too): a name with a letter in it.
  const TfrmCPUSpeed& w = Create();
  int controls = 0;
  for (HWND hwnd : Descendants(Hwnd(w))) {
    const std::string kind = ClassOf(hwnd);
    // A combo box's own edit field is announced as part of it.
    if (ClassOf(::GetParent(hwnd)) == "ComboBox") continue;
    const bool control = kind == "Button" || kind == "ComboBox" || kind == "Edit" ||
                         kind == "msctls_trackbar32" || kind == "TarvoChart";
    if (!control) continue;
    ++controls;
    ExpectAnnouncedWithAName(hwnd, kind);
  }
  EXPECT_GE(controls, 20);
}

TEST_F(Win32WindowAccessibilityTest, NamesChangeNoCaptionOrText) {
  const TfrmCPUSpeed& w = Create();
  EXPECT_EQ(TextOf(Hwnd(w.btnScrollLeft)), "<");
  EXPECT_EQ(TextOf(Hwnd(w.btnScrollRight)), ">");
  EXPECT_EQ(TextOf(Hwnd(w.btnCoreClockInfo)), "?");
  EXPECT_EQ(TextOf(Hwnd(w.edTicks)), "Ticks");
  EXPECT_EQ(TextOf(Hwnd(w.cboLogPeriod)), "1");
  EXPECT_EQ(TextOf(Hwnd(w.cboViaRatio)), "");
  EXPECT_EQ(TextOf(Hwnd(w.Label6)), "Sample time (0.1-10s):");
}

// The chart drawn as on screen (the window stays hidden: it draws on request).
void Draw(const gui::Control& chart) {
  const HWND hwnd = Hwnd(chart);
  RECT area;
  ::GetClientRect(hwnd, &area);
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HBITMAP bitmap =
      ::CreateCompatibleBitmap(dc, std::max<LONG>(area.right, 1), std::max<LONG>(area.bottom, 1));
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
}

TEST_F(Win32WindowAccessibilityTest, TheChartIsAChartThatDescribesItsLatestSample) {
  TfrmCPUSpeed& w = Create();  // estimate 600 MHz: the ceiling is 660
  w.tmrSpeedUpdate.SetEnabled(false);
  const ClientObject chart(Hwnd(w.chartClockSpeed));
  EXPECT_EQ(chart.Role(), ROLE_SYSTEM_CHART);
  QueuePrimingTick();
  Tick();
  QueueTimedTick(617'283'945.5L);
  Tick();
  Draw(w.chartClockSpeed);
  EXPECT_EQ(
      chart.Description(),
      L"CPU Clock Speed: latest 617 MHz at 0. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 660.");

  QueueTimedTick(631'000'000.0L);
  Tick();
  Draw(w.chartClockSpeed);
  EXPECT_EQ(
      chart.Description(),
      L"CPU Clock Speed: latest 631 MHz at 1. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 660.");
}

// --- The core-clock window ------------------------------------------------------

class Win32CoreClockWindowAccessibilityTest : public CoreClockWindowFixture {
 protected:
  gui::testing::ComApartment apartment;
};

TEST_F(Win32CoreClockWindowAccessibilityTest, EveryControlSaysWhatItIs) {
  window->Open();
  struct Case {
    const gui::Control& control;
    const char* name;
  };
  const Case cases[] = {
      {window->chartCoreClock, "Core clock chart"},
      {window->tblCpus, "Core clock of each CPU"},
      {window->memExplanation, "About the core clock"},
      // Buttons are named by their captions, without the access key's mark.
      {window->ckbxUncertaintyBands, "Bands show each figure's uncertainty"},
      {window->btnPause, "Pause"},
      {window->btnSave, "Save..."},
      {window->btnClose, "Close"},
      {window->btnLoadTest, "Load test..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClientObject(Hwnd(c.control)).Name(), Wide(c.name));
  }
  EXPECT_EQ(
      ClientObject(Hwnd(window->tblCpus)).Description(),
      L"One row per CPU: its latest core clock, the figure's uncertainty, the method, the state of its "
      L"latest probe, the work per second, the share of time it was away, the kernel's own figure, and "
      L"how much the clock moved over the last 60 seconds (10th to 90th percentile, lowest to highest).");
  // A caption that changes renames its button.
  const ClientObject pause(Hwnd(window->btnPause));
  UserClicks(window->btnPause);
  EXPECT_EQ(pause.Name(), L"Resume");
  UserClicks(window->btnPause);
  EXPECT_EQ(pause.Name(), L"Pause");
}

TEST_F(Win32CoreClockWindowAccessibilityTest, NoControlIsLeftWithoutAName) {
  // Every control a user works or reads, found in the window itself (so that
  // one added later is held to it too): a name with a letter in it.
  window->Open();
  int controls = 0;
  for (HWND hwnd : Descendants(Hwnd(*window))) {
    const std::string kind = ClassOf(hwnd);
    const bool control =
        kind == "Button" || kind == "Edit" || kind == "SysListView32" || kind == "TarvoChart";
    if (!control) continue;
    ++controls;
    ExpectAnnouncedWithAName(hwnd, kind);
  }
  EXPECT_EQ(controls, 8);
}

TEST_F(Win32CoreClockWindowAccessibilityTest,
       TheChartIsAChartThatNamesEachCpusLatestFigureAndTheRangeInView) {
  window->Open();
  const ClientObject chart(Hwnd(window->chartCoreClock));
  EXPECT_EQ(chart.Role(), ROLE_SYSTEM_CHART);
  // The bands of the figures' uncertainty, which reach above the figures.
  window->ckbxUncertaintyBands.SetChecked(true);
  CounterRate(1, 2.1e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 1, 3.2e9), MeasuredProbe(1, 1, 2.8e9)}));
  CounterRate(2, 2.1e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 2, 3.3e9), MeasuredProbe(1, 2, 2.9e9)}));
  Draw(window->chartCoreClock);
  // The MHz in view reach from the counter rate (2100) to the top of CPU 0's band (0.4 % above
  // 3300, 3313.2), and 6 % of that range beyond either end.
  EXPECT_EQ(chart.Description(),
            L"Core clock by CPU: Counter rate latest 2100 MHz at 2, CPU 0 (band: the figure's 95 % "
            L"uncertainty) latest 3300 MHz at 2, CPU 1 (band: the figure's 95 % uncertainty) latest "
            L"2900 MHz at 2. In view: Seconds since the start 0 to 300, MHz 2027.21 to 3385.99.");

  // Past the page: the view has moved on, CPU 1's latest probe gave no
  // figure, so its latest figure stays the one before (out of view now). The
  // MHz: from 2000 to the top of CPU 0's newest band (3413.6), with the margin.
  CounterRate(310, 2.0e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 310, 3.4e9), DisagreeingProbe(1, 310)}));
  Draw(window->chartCoreClock);
  EXPECT_EQ(chart.Description(),
            L"Core clock by CPU: Counter rate latest 2000 MHz at 310, CPU 0 (band: the figure's 95 % "
            L"uncertainty) latest 3400 MHz at 310, CPU 1 (band: the figure's 95 % uncertainty) latest "
            L"2900 MHz at 2. In view: Seconds since the start 150 to 450, MHz 1915.18 to 3498.42.");
}

}  // namespace
}  // namespace tarvo::testing
