// Start-up, vendor panels, the "Hide:" boxes, the status bar and the release of
// what the window owns.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Runs a test body in a fresh empty current folder, and restores the old one.
class ScopedCurrentFolder {
 public:
  // The process id keeps two test programs running at once apart, and the counter keeps folders
  // within one program apart: process 1234 gets "tarvo-ui-1234-0", then "tarvo-ui-1234-1". The old
  // folder is read in the initializer list, before the current folder changes.
  ScopedCurrentFolder() : old_(fs::current_path()) {
    path_ = fs::temp_directory_path() /
            ("tarvo-ui-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~ScopedCurrentFolder() {
    // Leave the folder before deleting it: some systems refuse to remove a current folder, and the
    // process must not be left standing in one that is gone.
    fs::current_path(old_);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program. The worst case is a leftover temporary folder.
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path old_;
  fs::path path_;
};

using StartupTest = WindowTest;

// The scripted estimate counts 600,000,000 cycles in one second, hence the status text; the
// chart's ceiling of 660 is that 600 MHz plus a tenth. The test fires no sampler tick, so every
// value checked is what start-up itself leaves behind.
TEST_F(StartupTest, IntelStartUpShowsTheChartAndReportsVendorAndEstimate) {
  TfrmCPUSpeed& w = Create({}, 600.0);
  EXPECT_EQ(w.Caption(), "TARVO CPU Speed v0.99");
  EXPECT_EQ(w.Height(), 450);
  EXPECT_EQ(w.StatusBar1.PanelText(0), "Intel CPU detected.");
  EXPECT_EQ(w.StatusBar1.PanelText(1), "Max CPU speed: ~600,000,000 Hz");
  EXPECT_EQ(w.lblClockspeed.Caption(), "Calibrating...");
  EXPECT_EQ(w.FChartMaxMHz, 660);
  EXPECT_EQ(w.chartClockSpeed.LeftAxis().Maximum(), 660);
  EXPECT_EQ(w.chartClockSpeed.LeftAxis().Minimum(), 0);
  EXPECT_EQ(w.chartClockSpeed.BottomAxis().Increment(), 10);
  EXPECT_EQ(w.chartClockSpeed.Model().MaxPointsPerPage(), 60);
  EXPECT_EQ(w.FSeries, w.Series1);
  EXPECT_EQ(w.FSampleCount, -1);
  EXPECT_EQ(w.FLastTsc, 0);
  EXPECT_EQ(w.FLogIndex, 0);
  EXPECT_EQ(w.FPanelFlags, pfGraph);
  EXPECT_TRUE(w.chartClockSpeed.Visible());
  EXPECT_TRUE(w.pnlGraphOptions.Visible());
  EXPECT_FALSE(w.pnlVia.Visible());
  EXPECT_FALSE(w.pnlGetCpuSpeed.Visible());
  EXPECT_FALSE(w.cboxVIA.Visible());
  EXPECT_TRUE(w.tmrSpeedUpdate.Enabled());
  EXPECT_EQ(w.tmrSpeedUpdate.Interval(), 1000u);
  EXPECT_FALSE(w.btnCounter.Enabled());
  EXPECT_FALSE(w.btnSaveLogFile.Enabled());
  // Both stopwatches exist, on the performance counter and uncalibrated.
  ASSERT_TRUE(w.FSpeedWatch && w.FLogWatch);
  EXPECT_EQ(w.FSpeedWatch->FMode, smPerfCounter);
  EXPECT_FALSE(w.FSpeedWatch->FCalibrated);
  EXPECT_FALSE(w.FLogWatch->FCalibrated);
  EXPECT_EQ(w.FTransmetaData, nullptr);
  // The estimate ran its busy-work once before and once inside the interval.
  EXPECT_EQ(busy_work, (std::vector<std::int32_t>{38, 38}));
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(terminate_calls, 0);
}

TEST_F(StartupTest, EstimateCountersEncloseTheStopwatchInterval) {
  Create({}, 600.0);
  // Journal from the estimate: counter, start, stop, counter.
  std::vector<std::string> timing;
  // Entries for anything but the two counters are dropped, so unrelated calls in between do not
  // disturb the comparison.
  for (const auto& entry : source.journal) {
    if (entry == "tsc" || entry == "qpc") timing.push_back(entry);
  }
  // Fatal, because the next check forms begin() + 4, which must not run past the end. Later
  // readings are allowed and ignored.
  ASSERT_GE(timing.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(timing.begin(), timing.begin() + 4),
            (std::vector<std::string>{"tsc", "qpc", "qpc", "tsc"}));
}

// One processor maker and what start-up must make of it. via_visible stands for the panel, its
// "Hide:" box and FIsVia together; transmeta also decides how the test scripts the speed estimate.
struct VendorCase {
  const char* vendor_id;
  const char* status;
  TPanelFlags flags;
  bool via_visible;
  bool transmeta;
};

class VendorPanelsTest : public WindowTest, public ::testing::WithParamInterface<VendorCase> {};

TEST_P(VendorPanelsTest, StatusTextAndPanelsFollowTheVendor) {
  const VendorCase& c = GetParam();
  // SetUp has already chosen GenuineIntel, so the vendor is replaced here, before Create, whose
  // start-up reads it.
  source.SetVendor(c.vendor_id);
  if (c.transmeta) source.cpuid[0x80860007] = os::CpuidResult{600, 1200, 100, 50};
  // For Transmeta the speed comes from the cpuid result above, so 0.0 tells Create to queue no
  // timed readings. The other makers get a 600 MHz interval to measure.
  TfrmCPUSpeed& w = Create({}, c.transmeta ? 0.0 : 600.0);
  EXPECT_EQ(w.StatusBar1.PanelText(0), c.status);
  EXPECT_EQ(w.FPanelFlags, c.flags);
  EXPECT_EQ(w.pnlVia.Visible(), c.via_visible);
  EXPECT_EQ(w.cboxVIA.Visible(), c.via_visible);
  EXPECT_TRUE(w.chartClockSpeed.Visible());
  EXPECT_TRUE(w.pnlGraphOptions.Visible());
  EXPECT_FALSE(w.pnlGetCpuSpeed.Visible());
  EXPECT_EQ(w.FTransmetaData != nullptr, c.transmeta);
  EXPECT_EQ(w.FIsTransmeta, c.transmeta);
  EXPECT_EQ(w.FIsVia, c.via_visible);
}

// Each row becomes a test of its own, named by the lambda at the end from the letters and digits
// of the vendor id. A new row needs an id that still differs once other characters are dropped, as
// GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Vendors, VendorPanelsTest,
    ::testing::Values(VendorCase{"GenuineIntel", "Intel CPU detected.", pfGraph, false, false},
                      VendorCase{"AuthenticAMD", "AMD CPU detected.", pfGraph, false, false},
                      VendorCase{"CentaurHauls", "VIA CPU detected.", pfGraph | pfVia, true, false},
                      VendorCase{"GenuineTMx86", "Transmeta CPU detected.", pfGraph, false, true},
                      // Other makers are named by their own id, never as one of the four.
                      VendorCase{"HygonGenuine", "HygonGenuine CPU detected.", pfGraph, false, false},
                      VendorCase{"  Shanghai  ", "Shanghai CPU detected.", pfGraph, false, false},
                      VendorCase{"", "Unknown CPU detected.", pfGraph, false, false}),
    [](const ::testing::TestParamInfo<VendorCase>& param_info) {
      std::string name;
      for (const char* c = param_info.param.vendor_id; *c != '\0'; ++c) {
        // GoogleTest allows no spaces in these names, so "  Shanghai  " becomes "Shanghai". The
        // cast matters because isalnum is undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      // An empty name is not allowed either, so the row with the empty id is called "Empty".
      return name.empty() ? std::string("Empty") : name;
    });

TEST_F(StartupTest, ViaWithTheRatioToolEnablesTheRatioControls) {
  ScopedCurrentFolder folder;
  // The unnamed stream closes at the end of this statement, so the file is complete on disk before
  // Create looks for it. Its content plays no part here, as the test never sets a ratio.
  std::ofstream(folder.Path() / "ZedUvari.exe") << "#!/bin/sh\n";
  source.SetVendor("CentaurHauls");
  TfrmCPUSpeed& w = Create();
  EXPECT_TRUE(w.cboViaRatio.Enabled());
  EXPECT_TRUE(w.btnSetClockRatio.Enabled());
  EXPECT_EQ(w.lblClockRatio.Caption(), "Set VIA CPU Clock Ratio");
  EXPECT_EQ(w.lblClockRatio.FontColor(), gui::clActiveCaption);
}

TEST_F(StartupTest, ViaWithoutTheRatioToolDisablesTheRatioControls) {
  // The fresh folder guarantees that the tool is absent, whatever lies in the folder the tests are
  // started from.
  ScopedCurrentFolder folder;
  source.SetVendor("CentaurHauls");
  TfrmCPUSpeed& w = Create();
  EXPECT_FALSE(w.cboViaRatio.Enabled());
  EXPECT_FALSE(w.btnSetClockRatio.Enabled());
  EXPECT_EQ(w.lblClockRatio.Caption(),
            "DISABLED: Set VIA CPU Clock Ratio\r\n(needs ZedUvari.exe in same directory)");
  EXPECT_EQ(w.lblClockRatio.FontColor(), gui::clInactiveCaption);
}

// The vendor stays Intel from SetUp. The tool alone must not unlock the ratio, and the caption and
// colour must be the design ones, neither the enabled nor the "DISABLED" variant that a VIA
// start-up sets.
TEST_F(StartupTest, OtherVendorsKeepTheDesignRatioControlsEvenWithTheTool) {
  ScopedCurrentFolder folder;
  std::ofstream(folder.Path() / "ZedUvari.exe") << "#!/bin/sh\n";
  TfrmCPUSpeed& w = Create();
  EXPECT_FALSE(w.CanChangeRatio());
  EXPECT_TRUE(w.cboViaRatio.Enabled());
  EXPECT_TRUE(w.btnSetClockRatio.Enabled());
  EXPECT_EQ(w.lblClockRatio.Caption(), "Set VIA CPU Clock Ratio (needs ZedUvari in directory):");
  EXPECT_EQ(w.lblClockRatio.FontColor(), gui::clWindowText);
}

TEST_F(StartupTest, ViaBoxHidesAndShowsTheViaPanelWithoutResizing) {
  ScopedCurrentFolder folder;
  source.SetVendor("CentaurHauls");
  TfrmCPUSpeed& w = Create();
  // Both heights are taken after start-up, so the checks compare changes and do not depend on the
  // design sizes.
  const int height = w.Height();
  const int chart_height = w.chartClockSpeed.Height();
  w.cboxVIA.SetChecked(true);
  EXPECT_FALSE(w.pnlVia.Visible());
  EXPECT_EQ(w.Height(), height);
  // The chart takes over the 24 pixels that the hidden panel gives up, which is why the window's
  // height stays the same.
  EXPECT_EQ(w.chartClockSpeed.Height(), chart_height + 24);
  w.cboxVIA.SetChecked(false);
  EXPECT_TRUE(w.pnlVia.Visible());
  EXPECT_EQ(w.chartClockSpeed.Height(), chart_height);
}

TEST_F(StartupTest, ViaBoxHandlerDoesNothingOnOtherProcessors) {
  TfrmCPUSpeed& w = Create();
  w.cboxVIA.SetChecked(true);
  EXPECT_FALSE(w.pnlVia.Visible());
  // Clearing the box is the telling step: a handler that ignored the vendor would now show a panel
  // that start-up had hidden.
  w.cboxVIA.SetChecked(false);
  EXPECT_FALSE(w.pnlVia.Visible());
  EXPECT_EQ(w.Height(), 450);
}

// The box means "hide", so clearing it shows the panel: 450 + 230 = 680, and ticking it again
// returns to 450.
TEST_F(StartupTest, GetCpuSpeedBoxShowsAndHidesThePanelBy230Pixels) {
  TfrmCPUSpeed& w = Create();
  w.cboxGetCpuSpeed.SetChecked(false);
  EXPECT_TRUE(w.pnlGetCpuSpeed.Visible());
  EXPECT_EQ(w.Height(), 680);
  w.cboxGetCpuSpeed.SetChecked(true);
  EXPECT_FALSE(w.pnlGetCpuSpeed.Visible());
  EXPECT_EQ(w.Height(), 450);
}

// Hiding takes off the chart's current height plus 47, but showing adds a fixed 200 plus 47, so
// the window returns to 450 only if the chart was 200 high. With a chart of 250, for example, it
// goes from 450 to 153 and then to 400.
TEST_F(StartupTest, GraphBoxShrinksByTheChartHeightThenGrowsBy200) {
  TfrmCPUSpeed& w = Create();
  const int chart_height = w.chartClockSpeed.Height();
  ASSERT_GT(chart_height, 0);
  w.cboxGraph.SetChecked(true);
  EXPECT_FALSE(w.chartClockSpeed.Visible());
  EXPECT_FALSE(w.pnlGraphOptions.Visible());
  EXPECT_EQ(w.Height(), 450 - (chart_height + 47));
  w.cboxGraph.SetChecked(false);
  EXPECT_TRUE(w.chartClockSpeed.Visible());
  EXPECT_TRUE(w.pnlGraphOptions.Visible());
  EXPECT_EQ(w.Height(), 450 - (chart_height + 47) + 200 + 47);
  EXPECT_EQ(w.chartClockSpeed.Height(), 200);
}

TEST_F(StartupTest, CaveatShowsItsMessageEveryTimeAndSaveGraphDoesNothing) {
  TfrmCPUSpeed& w = Create();
  w.Button1.Click();
  w.Button1.Click();
  w.btnSaveGraph.Click();
  EXPECT_EQ(dialogs->messages,
            (std::vector<std::string>(
                2, "Interrupt intensive background tasks can sometimes affect calculated CPU speed.")));
  EXPECT_TRUE(dialogs->save_requests.empty());
}

// Start-up stops at the missing timer, so what it would have set later keeps its design value: the
// caption has no version, the status panels hold their placeholder texts and the VIA panel is
// still visible on an Intel processor. The empty busy_work shows that the estimate never ran.
TEST_F(StartupTest, NoPerformanceCounterCutsStartUpShortAndTheWindowStillOpens) {
  source.has_perf_counter = false;
  TfrmCPUSpeed& w = Create({}, 0.0);
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"High resolution timer is not available"});
  EXPECT_EQ(w.Height(), 450);
  EXPECT_EQ(w.Caption(), "TARVO CPU Speed");
  EXPECT_EQ(w.StatusBar1.PanelText(0), "panel 0");
  EXPECT_EQ(w.StatusBar1.PanelText(1), "panel 1");
  EXPECT_EQ(w.lblClockspeed.Caption(), "Calibrating...");
  EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  EXPECT_TRUE(w.pnlVia.Visible());  // design visibility
  EXPECT_TRUE(w.chartClockSpeed.Visible());
  EXPECT_FALSE(w.pnlGetCpuSpeed.Visible());
  EXPECT_TRUE(busy_work.empty());
  EXPECT_EQ(w.FLogWatch, nullptr);
  EXPECT_TRUE(w.HasWindow());
}

TEST_F(StartupTest, FeaturesAfterAFailedStartUpReportInsteadOfCrashing) {
  source.has_perf_counter = false;
  TfrmCPUSpeed& w = Create({}, 0.0);
  // Drops the message from start-up, so the two counted at the end belong to the tick and the
  // logger alone.
  dialogs->messages.clear();
  // Resuming the sampler: its first tick reports the missing timer and stops.
  w.ckbxAuto.SetChecked(false);
  w.ckbxAuto.SetChecked(true);
  w.tmrSpeedUpdate.Fire();
  EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  // The logger has no stopwatch: starting it reports the same.
  w.btnLogCpuSpeed.Click();
  EXPECT_FALSE(w.TimerLog.Enabled());
  EXPECT_EQ(dialogs->messages, (std::vector<std::string>(2, "High resolution timer is not available")));
}

// Here the vendor flag is set while the Transmeta object is still null, so code that checked only
// the flag would follow a null pointer. One message comes from the sampler tick, the other from
// the "Get CPU Speed" button.
TEST_F(StartupTest, TransmetaFeaturesAfterAFailedStartUpReportInsteadOfCrashing) {
  source.has_perf_counter = false;
  source.SetVendor("GenuineTMx86");
  source.cpuid[0x80860007] = os::CpuidResult{600, 1200, 100, 50};
  TfrmCPUSpeed& w = Create({}, 0.0);
  ASSERT_TRUE(w.FIsTransmeta);
  ASSERT_EQ(w.FTransmetaData, nullptr);  // start-up stopped before creating it
  dialogs->messages.clear();
  w.ckbxAuto.SetChecked(false);
  w.ckbxAuto.SetChecked(true);
  w.tmrSpeedUpdate.Fire();
  EXPECT_FALSE(w.tmrSpeedUpdate.Enabled());
  EXPECT_EQ(w.Series1->Count(), 0u);
  w.btnGetCPUSpeed.Click();
  EXPECT_EQ(dialogs->messages, (std::vector<std::string>(2, "High resolution timer is not available")));
}

TEST_F(StartupTest, TransmetaEstimateReadsTheProcessorAtRealtimePriority) {
  source.SetVendor("GenuineTMx86");
  source.cpuid[0x80860007] = os::CpuidResult{600, 1200, 100, 50};
  // Starting from High makes the last check meaningful: ending at Normal shows that the earlier
  // class is not put back.
  source.priority_class = os::PriorityClass::High;
  TfrmCPUSpeed& w = Create({}, 0.0);
  EXPECT_EQ(w.FChartMaxMHz, 660);
  EXPECT_EQ(w.StatusBar1.PanelText(1), "Max CPU speed: ~600,000,000 Hz");
  // One run instead of the two of a timed estimate, since no interval is measured; the 600 MHz
  // comes from the cpuid result.
  EXPECT_EQ(busy_work, std::vector<std::int32_t>{38});
  // Real-time class around the reading, then the normal class, whatever was before.
  EXPECT_EQ(source.Count("class 256"), 1);
  EXPECT_EQ(source.Count("class 32"), 1);
  EXPECT_EQ(source.priority_class, os::PriorityClass::Normal);
}

// A Transmeta processor is used because only there does FTransmetaData exist to be freed. TearDown
// calls Destroy once more after the test, so repeated calls must stay harmless for every window
// test.
TEST_F(StartupTest, DestroyFreesOwnedObjectsOnce) {
  source.SetVendor("GenuineTMx86");
  source.cpuid[0x80860007] = os::CpuidResult{600, 1200, 100, 50};
  TfrmCPUSpeed& w = Create({}, 0.0);
  w.Destroy();
  EXPECT_EQ(w.FSpeedWatch, nullptr);
  EXPECT_EQ(w.FLogWatch, nullptr);
  EXPECT_EQ(w.FTransmetaData, nullptr);
  EXPECT_EQ(w.FCpuidLevel0, nullptr);
  w.Destroy();  // a second call finds nothing to free
}

TEST_F(StartupTest, SecondVendorDetectionReusesLeafZero) {
  TfrmCPUSpeed& w = Create();
  // The count is taken after start-up has detected the vendor once, so an unchanged count proves
  // that the second detection issued no cpuid at all.
  const int calls = source.cpuid_calls;
  EXPECT_EQ(w.DetectCpuVendor(), cvIntel);
  EXPECT_EQ(source.cpuid_calls, calls);
}

}  // namespace
}  // namespace tarvo::testing
