// The windows as assistive technology reads them: every control says what it
// is, the captions and texts stay the window's own, and the charts describe
// their latest samples (the main window's, and the core-clock window's with
// each CPU's latest figure).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include "platform/gui/controls_qt.h"
#include "tests/ui/core_clock_window_fixture.h"
#include "tests/ui/window_fixture.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {
namespace {

QAccessibleInterface* Accessible(const QWidget* widget) {
  return QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
}

std::string NameOf(const QWidget* widget) {
  return Accessible(widget)->text(QAccessible::Name).toStdString();
}

// The captions of the labels that name `widget`.
std::vector<std::string> LabelsOf(const QWidget* widget) {
  std::vector<std::string> labels;
  for (const auto& [label, relation] : Accessible(widget)->relations(QAccessible::Label)) {
    labels.push_back(label->text(QAccessible::Name).toStdString());
  }
  return labels;
}

// The widgets under `root` that `is_control` takes for controls a user works
// or reads, leaving out the parts of a `Composite` (anything inside one),
// which assistive technology meets as parts of it.
template <class Composite, class IsControl>
std::vector<const QWidget*> ControlsIn(const QWidget* root, IsControl is_control) {
  std::vector<const QWidget*> controls;
  for (const QWidget* widget : root->findChildren<QWidget*>()) {
    bool part = false;
    for (const QWidget* up = widget->parentWidget(); up != nullptr && !part; up = up->parentWidget()) {
      part = qobject_cast<const Composite*>(up) != nullptr;
    }
    if (!part && is_control(widget)) controls.push_back(widget);
  }
  return controls;
}

struct NameCase {
  const char* name;
  std::function<const gui::Control&(const TfrmCPUSpeed&)> control;
  const char* accessible_name;  // what the control is announced as (nullptr: its text, see the label)
  const char* label;            // the label that names it, if any
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ControlNameTest : public WindowTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ControlNameTest, SaysWhatItIs) {
  const TfrmCPUSpeed& w = Create();
  const NameCase& c = GetParam();
  const QWidget* widget = gui::WidgetOf(c.control(w));
  if (c.accessible_name != nullptr) {
    EXPECT_EQ(NameOf(widget), c.accessible_name);
  }
  EXPECT_EQ(LabelsOf(widget), c.label ? std::vector<std::string>{c.label} : std::vector<std::string>{});
}

using W = const TfrmCPUSpeed&;
INSTANTIATE_TEST_SUITE_P(
    Window, ControlNameTest,
    ::testing::Values(
        NameCase{"TrackBar", [](W w) -> const gui::Control& { return w.tbTime; }, "Sample time",
                 "Sample time (0.1-10s):"},
        NameCase{"TicksBox", [](W w) -> const gui::Control& { return w.edTicks; }, "Tick count", nullptr},
        NameCase{"Chart", [](W w) -> const gui::Control& { return w.chartClockSpeed; },
                 "CPU clock speed chart", nullptr},
        NameCase{"ScrollLeft", [](W w) -> const gui::Control& { return w.btnScrollLeft; },
                 "Scroll chart left", nullptr},
        NameCase{"ScrollRight", [](W w) -> const gui::Control& { return w.btnScrollRight; },
                 "Scroll chart right", nullptr},
        NameCase{"StatusBar", [](W w) -> const gui::Control& { return w.StatusBar1; }, "Status", nullptr},
        // Without a text the ratio box is announced by its name; with one
        // (the period box shows "1"), Linux announces a combo box by its text
        // and its label.
        NameCase{"RatioBox", [](W w) -> const gui::Control& { return w.cboViaRatio; }, "VIA CPU clock ratio",
                 "Set VIA CPU Clock Ratio (needs ZedUvari in directory):"},
        NameCase{"PeriodBox", [](W w) -> const gui::Control& { return w.cboLogPeriod; }, nullptr,
                 "Update Period (s):"},
        NameCase{"GraphOptions", [](W w) -> const gui::Control& { return w.pnlGraphOptions; },
                 "Graph options", nullptr},
        NameCase{"GetCpuSpeedPanel", [](W w) -> const gui::Control& { return w.pnlGetCpuSpeed; },
                 "Get CPU Speed", nullptr},
        NameCase{"ViaPanel", [](W w) -> const gui::Control& { return w.pnlVia; }, "VIA CPU clock ratio",
                 nullptr},
        NameCase{"LoggingPanel", [](W w) -> const gui::Control& { return w.pnlLogCpuSpeed; }, "Logging",
                 nullptr},
        NameCase{"CoreClockInfo", [](W w) -> const gui::Control& { return w.btnCoreClockInfo; },
                 "About the core clock", nullptr},
        NameCase{"StartButton", [](W w) -> const gui::Control& { return w.btnCounter; }, "Start", nullptr},
        NameCase{"SaveButton", [](W w) -> const gui::Control& { return w.btnSave; }, "Save", nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

using WindowAccessibilityTest = WindowTest;

TEST_F(WindowAccessibilityTest, NoControlIsLeftWithoutAName) {
  // Every control a user works, found in the window itself (so that one
  // added later is held to it too): a name with a letter in it, or a label.
  const TfrmCPUSpeed& w = Create();
  const QRegularExpression letter("[A-Za-z]");
  int controls = 0;
  // A combo box's own parts (its line edit, its list and the list's scroll
  // bars) are announced as parts of it.
  for (const QWidget* widget : ControlsIn<QComboBox>(gui::WidgetOf(w), [](const QWidget* widget) {
         return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
                qobject_cast<const QComboBox*>(widget) != nullptr ||
                qobject_cast<const QLineEdit*>(widget) != nullptr ||
                Accessible(widget)->role() == QAccessible::Chart;
       })) {
    ++controls;
    const std::string name = NameOf(widget);
    EXPECT_TRUE(QString::fromStdString(name).contains(letter) || !LabelsOf(widget).empty())
        << widget->metaObject()->className() << " announced as \"" << name << "\"";
  }
  EXPECT_GE(controls, 20);
}

TEST_F(WindowAccessibilityTest, NamesChangeNoCaptionOrText) {
  TfrmCPUSpeed& w = Create();
  EXPECT_EQ(w.edTicks.Text(), "Ticks");
  EXPECT_EQ(w.cboLogPeriod.Text(), "1");
  EXPECT_EQ(w.cboViaRatio.Text(), "");
  EXPECT_EQ(w.Label6.Caption(), "Sample time (0.1-10s):");
  EXPECT_EQ(w.Label7.Caption(), "Update Period (s):");
  EXPECT_EQ(w.lblClockRatio.Caption(), "Set VIA CPU Clock Ratio (needs ZedUvari in directory):");
  EXPECT_EQ(w.btnScrollLeft.Caption(), "<");
  EXPECT_EQ(w.btnScrollRight.Caption(), ">");
  EXPECT_EQ(w.btnCoreClockInfo.Caption(), "?");
  EXPECT_EQ(qobject_cast<QPushButton*>(gui::WidgetOf(w.btnScrollLeft))->text().toStdString(), "<");
  EXPECT_EQ(qobject_cast<QLineEdit*>(gui::WidgetOf(w.edTicks))->text().toStdString(), "Ticks");
  EXPECT_EQ(qobject_cast<QComboBox*>(gui::WidgetOf(w.cboLogPeriod))->currentText().toStdString(), "1");
}

TEST_F(WindowAccessibilityTest, TheChartDescribesItsLatestSample) {
  TfrmCPUSpeed& w = Create();  // estimate 600 MHz: the ceiling is 660
  w.tmrSpeedUpdate.SetEnabled(false);
  w.Show();
  QueuePrimingTick();
  Tick();
  QueueTimedTick(617'283'945.5L);
  Tick();
  w.chartClockSpeed.Repaint();
  const QWidget* plot = gui::WidgetOf(w.chartClockSpeed);
  EXPECT_EQ(
      Accessible(plot)->text(QAccessible::Description).toStdString(),
      "CPU Clock Speed: latest 617 MHz at 0. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 660.");

  QueueTimedTick(631'000'000.0L);
  Tick();
  w.chartClockSpeed.Repaint();
  EXPECT_EQ(
      Accessible(plot)->text(QAccessible::Description).toStdString(),
      "CPU Clock Speed: latest 631 MHz at 1. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 660.");
}

// --- The core-clock window ------------------------------------------------------

struct CoreClockNameCase {
  const char* name;
  std::function<const gui::Control&(const corewatch::CoreClockWindow&)> control;
  const char* accessible_name;
};

void PrintTo(const CoreClockNameCase& c, std::ostream* os) { *os << c.name; }

class CoreClockControlNameTest : public CoreClockWindowFixture,
                                 public ::testing::WithParamInterface<CoreClockNameCase> {};

TEST_P(CoreClockControlNameTest, SaysWhatItIs) {
  window->Open();
  const CoreClockNameCase& c = GetParam();
  const QWidget* widget = gui::WidgetOf(c.control(*window));
  EXPECT_EQ(NameOf(widget), c.accessible_name);
  EXPECT_EQ(LabelsOf(widget), std::vector<std::string>{});
}

using K = const corewatch::CoreClockWindow&;
INSTANTIATE_TEST_SUITE_P(
    CoreClockWindow, CoreClockControlNameTest,
    ::testing::Values(
        CoreClockNameCase{"Chart", [](K w) -> const gui::Control& { return w.chartCoreClock; },
                          "Core clock chart"},
        CoreClockNameCase{"Table", [](K w) -> const gui::Control& { return w.tblCpus; },
                          "Core clock of each CPU"},
        CoreClockNameCase{"Explanation", [](K w) -> const gui::Control& { return w.memExplanation; },
                          "About the core clock"},
        // Buttons are named by their captions, without the access key's mark.
        CoreClockNameCase{"Bands", [](K w) -> const gui::Control& { return w.ckbxUncertaintyBands; },
                          "Bands show each figure's uncertainty"},
        CoreClockNameCase{"Pause", [](K w) -> const gui::Control& { return w.btnPause; }, "Pause"},
        CoreClockNameCase{"Save", [](K w) -> const gui::Control& { return w.btnSave; }, "Save..."},
        CoreClockNameCase{"Close", [](K w) -> const gui::Control& { return w.btnClose; }, "Close"},
        CoreClockNameCase{"LoadTest", [](K w) -> const gui::Control& { return w.btnLoadTest; },
                          "Load test..."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

using CoreClockWindowAccessibilityTest = CoreClockWindowFixture;

TEST_F(CoreClockWindowAccessibilityTest, NoControlIsLeftWithoutAName) {
  // Every control a user works or reads, found in the window itself (so that
  // one added later is held to it too): a name with a letter in it.
  window->Open();
  const QRegularExpression letter("[A-Za-z]");
  int controls = 0;
  // The parts of a table or a text (headers, scroll bars, the viewport) are
  // announced as parts of it.
  for (const QWidget* widget :
       ControlsIn<QAbstractScrollArea>(gui::WidgetOf(*window), [](const QWidget* widget) {
         return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
                qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
                Accessible(widget)->role() == QAccessible::Chart;
       })) {
    ++controls;
    const std::string name = NameOf(widget);
    EXPECT_TRUE(QString::fromStdString(name).contains(letter))
        << widget->metaObject()->className() << " announced as \"" << name << "\"";
  }
  EXPECT_EQ(controls, 8);
}

TEST_F(CoreClockWindowAccessibilityTest, ThePauseButtonIsNamedByItsCaptionAndTheTableDescribesItsRows) {
  window->Open();
  const QWidget* pause = gui::WidgetOf(window->btnPause);
  UserClicks(window->btnPause);
  EXPECT_EQ(NameOf(pause), "Resume");
  UserClicks(window->btnPause);
  EXPECT_EQ(NameOf(pause), "Pause");
  EXPECT_EQ(
      Accessible(gui::WidgetOf(window->tblCpus))->text(QAccessible::Description).toStdString(),
      "One row per CPU: its latest core clock, the figure's uncertainty, the method, the state of its "
      "latest probe, the work per second, the share of time it was away, the kernel's own figure, and "
      "how much the clock moved over the last 60 seconds (10th to 90th percentile, lowest to highest).");
  // The explanation is read as the text it is.
  EXPECT_EQ(
      qobject_cast<const QPlainTextEdit*>(gui::WidgetOf(window->memExplanation))->toPlainText().toStdString(),
      corewatch::CoreClockWindow::Explanation());
}

TEST_F(CoreClockWindowAccessibilityTest, TheChartNamesEachCpusLatestFigureAndTheRangeInView) {
  window->Open();
  const QWidget* plot = gui::WidgetOf(window->chartCoreClock);
  EXPECT_EQ(Accessible(plot)->role(), QAccessible::Chart);
  // The bands of the figures' uncertainty, which reach above the figures.
  window->ckbxUncertaintyBands.SetChecked(true);
  CounterRate(1, 2.1e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 1, 3.2e9), MeasuredProbe(1, 1, 2.8e9)}));
  CounterRate(2, 2.1e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 2, 3.3e9), MeasuredProbe(1, 2, 2.9e9)}));
  window->chartCoreClock.Repaint();
  // The MHz in view reach from the counter rate (2100) to the top of CPU 0's band (0.4 % above
  // 3300, 3313.2), and 6 % of that range beyond either end.
  EXPECT_EQ(Accessible(plot)->text(QAccessible::Description).toStdString(),
            "Core clock by CPU: Counter rate latest 2100 MHz at 2, CPU 0 (band: the figure's 95 % "
            "uncertainty) latest 3300 MHz at 2, CPU 1 (band: the figure's 95 % uncertainty) latest "
            "2900 MHz at 2. In view: Seconds since the start 0 to 300, MHz 2027.21 to 3385.99.");

  // Past the page: the view has moved on, CPU 1's latest probe gave no
  // figure, so its latest figure stays the one before (out of view now). The
  // MHz: from 2000 to the top of CPU 0's newest band (3413.6), with the margin.
  CounterRate(310, 2.0e9);
  ASSERT_TRUE(Sample({MeasuredProbe(0, 310, 3.4e9), DisagreeingProbe(1, 310)}));
  window->chartCoreClock.Repaint();
  EXPECT_EQ(Accessible(plot)->text(QAccessible::Description).toStdString(),
            "Core clock by CPU: Counter rate latest 2000 MHz at 310, CPU 0 (band: the figure's 95 % "
            "uncertainty) latest 3400 MHz at 310, CPU 1 (band: the figure's 95 % uncertainty) latest "
            "2900 MHz at 2. In view: Seconds since the start 150 to 450, MHz 1915.18 to 3498.42.");
}

}  // namespace
}  // namespace tarvo::testing
