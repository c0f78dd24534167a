// The program's one window: the read-out and chart of the real-time sampler,
// the one-shot measurement and manual cycle counter, the logger and its text
// exports, the VIA clock-ratio control and the command-line mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cycle_counter.h"
#include "common/stopwatch.h"
#include "coreclock/feed.h"
#include "corewatch/session.h"
#include "corewatch/watch.h"
#include "cpuid/cpuid.h"
#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/os/hardware_source.h"
#include "ui/core_clock_window.h"

namespace tarvo {

// What the window needs from outside, so that tests can script it.
struct WindowServices {
  os::HardwareSource* source = &os::RealSource();
  BusyWork busy = DefaultBusyWork();
  // The command-line arguments after the program's name.
  std::vector<std::string> arguments;
  std::string application_title = "TARVO CPU Speed";
  // Default to the running Application's ProcessMessages, Terminate and
  // Headless (no person can see the window).
  std::function<void()> process_messages;
  std::function<void()> terminate;
  std::function<bool()> headless;
  // The core clock shown beside the read-out; none makes a feed that probes
  // the machine on a thread of its own.
  std::shared_ptr<coreclock::CoreClockFeed> core_clock;
  // Seconds since 1970 (UTC) for the core clock's history; none reads the
  // system clock.
  std::function<double()> unix_time;
};

// Which panels are shown: bit 0 graph, bit 1 "Get CPU Speed", bit 2 VIA.
enum TPanelFlag : std::uint8_t { pfGraph = 1, pfGetCpuSpeed = 2, pfVia = 4 };
using TPanelFlags = std::uint8_t;

class TfrmCPUSpeed : public gui::Form {
 public:
  static constexpr std::int32_t kLogEntries = 1'000'001;

  explicit TfrmCPUSpeed(WindowServices services = {});
  ~TfrmCPUSpeed() override;

  // Non-zero when the command-line mode failed to do its whole job (a system
  // log file not written; unattended, a registry value not written); the main
  // block ends the program with it.
  int ExitStatus() const { return exit_status_; }

  // --- Controls, in the order of the form definition -----------------------
  gui::Label lblClockspeed{*this};
  gui::Panel pnlGraphOptions{*this};
  gui::Label Label6{pnlGraphOptions};
  gui::Label lblUpdatePeriod{pnlGraphOptions};
  gui::CheckBox ckbxAuto{pnlGraphOptions};
  gui::TrackBar tbTime{pnlGraphOptions};
  gui::Button btnSave{pnlGraphOptions};
  gui::Button btnSaveGraph{pnlGraphOptions};
  gui::Button Button1{pnlGraphOptions};
  chart::ChartView chartClockSpeed{*this};
  gui::Button btnScrollLeft{chartClockSpeed};
  gui::Button btnScrollRight{chartClockSpeed};
  chart::LineSeries* Series1 = &chartClockSpeed.Series();
  gui::StatusBar StatusBar1{*this};
  gui::Panel pnlGetCpuSpeed{*this};
  gui::Label Label1{pnlGetCpuSpeed};
  gui::Label Label3{pnlGetCpuSpeed};
  gui::Label Label4{pnlGetCpuSpeed};
  gui::Label Label5{pnlGetCpuSpeed};
  gui::Button btnGetCPUSpeed{pnlGetCpuSpeed};
  gui::Button btnCounter{pnlGetCpuSpeed};
  gui::Edit edTicks{pnlGetCpuSpeed};
  gui::Panel pnlVia{*this};
  gui::Label lblClockRatio{pnlVia};
  gui::ComboBox cboViaRatio{pnlVia};
  gui::Button btnSetClockRatio{pnlVia};
  gui::Panel pnlLogCpuSpeed{*this};
  gui::Label Label7{pnlLogCpuSpeed};
  gui::Label Label8{pnlLogCpuSpeed};
  gui::Bevel Bevel1{pnlLogCpuSpeed};
  gui::Button btnLogCpuSpeed{pnlLogCpuSpeed};
  gui::ComboBox cboLogPeriod{pnlLogCpuSpeed};
  gui::Button btnSaveLogFile{pnlLogCpuSpeed};
  gui::CheckBox cboxGraph{pnlLogCpuSpeed};
  gui::CheckBox cboxGetCpuSpeed{pnlLogCpuSpeed};
  gui::CheckBox cboxVIA{pnlLogCpuSpeed};
  gui::Timer tmrSpeedUpdate;
  gui::SaveDialog SaveDialog1;
  gui::Timer TimerLog;

  // --- The core clock: a control of its own in the read-out's black band,
  // right of the counter rate, and a button that explains it (made last, so
  // they lie over the band and change no other control).
  gui::Label lblCoreClock{*this};
  gui::Button btnCoreClockInfo{*this};

  // --- Event handlers --------------------------------------------------------
  void FormCreate();
  void FormDestroy();
  void cboxGraphClick();
  void cboxGetCpuSpeedClick();
  void cboxVIAClick();
  void Button1Click();
  void tbTimeChange();
  void tmrSpeedUpdateTimer();
  void ckbxAutoClick();
  void btnScrollLeftClick();
  void btnScrollRightClick();
  void btnGetCPUSpeedClick();
  void btnCounterClick();
  void btnLogCpuSpeedClick();
  void TimerLogTimer();
  void btnSaveLogFileClick();
  void btnSaveClick();
  void cboViaRatioChange();
  void btnSetClockRatioClick();
  void btnCoreClockInfoClick();

  // --- Operations --------------------------------------------------------------
  void InitMeasurement();
  void ConfigureForVendor();
  void ShowPanels(TPanelFlags flags);
  void SetStatusText(const std::string& text);
  void SetStatusInfo(const std::string& text);
  void ShowGraph(bool show);
  TCpuVendor DetectCpuVendor();
  std::int32_t ReadTransmetaMHz();
  void SetProgramPriority(std::uint8_t level);

  std::int64_t EstimateMaxSpeed();
  void InitChart();
  void UpdateSamplePeriod();
  void AdvanceSample();

  std::int64_t MeasureOnce(std::int64_t& ticks, double& seconds);
  void ShowOneShotSpeed();

  void StartLogging();
  void StopLogging();
  void LogSample();
  void SaveLogData();
  void SaveGraphData();

  bool CanChangeRatio();
  void EnableRatioControls();
  void DisableRatioControls();
  std::int32_t ChangeClockRatio(const std::string& ratio_text);
  void ProcessCommandLine();

  // Shows the newest core-clock figure and asks for the next (one CPU per
  // real-time sample, in turn); the probing never runs on this thread unless
  // the feed was made to.
  void UpdateCoreClock();
  // Opens the core-clock window (made at its first opening) and raises it.
  void ShowCoreClockWindow();
  // The counter rate of a real-time sample, into the same history.
  void RecordCounterRate(double hz);
  // The history of every CPU's core clock since the start, and the window
  // that shows it (none before it was first opened).
  corewatch::CoreClockWatch& CoreRecentFigures() { return core_clock_->History(); }
  corewatch::CoreClockSession& CoreClock() { return *core_clock_; }
  std::unique_ptr<corewatch::CoreClockWindow> frmCoreClock;

  // --- Private state (public for tests) -------------------------------------
  std::int64_t FCounterStart = 0;
  std::int64_t FLastTsc = 0;
  std::int64_t FNowTsc = 0;
  chart::LineSeries* FSeries = nullptr;
  std::unique_ptr<TCpuidLevel0> FCpuidLevel0;
  bool FIsVia = false;
  bool FIsTransmeta = false;
  std::unique_ptr<TCpuidTransmetaPerformanceData> FTransmetaData;
  std::unique_ptr<TStopWatch> FSpeedWatch;
  std::unique_ptr<TStopWatch> FLogWatch;
  std::int32_t FSampleCount = 0;
  std::int32_t FChartMaxMHz = 0;
  TPanelFlags FPanelFlags = 0;
  TCpuVendor FVendor = cvIntel;
  std::array<std::int64_t, kLogEntries> FLog{};
  std::int32_t FLogIndex = 0;
  std::int64_t FLogLastTsc = 0;
  std::int64_t FLogNowTsc = 0;

 private:
  void DefineForm();
  // What each control is called to assistive technology, where its caption
  // alone does not say it (accessibility.cpp).
  void NameControls();
  void CeilingTest(double mhz);
  // Left axis 0 to the ceiling (manual), a page of 60 samples, the bottom
  // label step.
  void ApplyCeiling(double bottom_increment);
  // What "<" and ">" do: the first page on an automatic axis, else a scroll.
  void ScrollBottomAxis(double offset, bool check_limits);
  void ProcessMessages();
  // Writes one of the two data files through the save dialog; the date line's
  // tail and the number of rows are asked for once the dialog has closed.
  void SaveData(const std::string& default_name, const std::string& title_line,
                const std::function<std::string()>& date_line_tail, const std::function<std::size_t()>& count,
                const std::function<std::string(std::size_t)>& row);

  WindowServices services_;
  os::HardwareSource& source_;
  // The core clock's feed, history and probing rates.
  std::unique_ptr<corewatch::CoreClockSession> core_clock_;
  // The newest core-clock result that gave a figure.
  std::optional<coreclock::CoreClockResult> core_clock_figure_;
  // The CPU the label showed last; the next sample shows the next one.
  int core_clock_shown_cpu_ = -1;
  int exit_status_ = 0;
  // Whether the last ratio change wrote the registry value.
  bool mhz_written_ = true;
};

}  // namespace tarvo
