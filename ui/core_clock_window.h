// The "Core clock" window: every CPU's core clock over time in a chart, one
// line each with a band (the clock's 10-90 % range over the last minute, or
// each figure's uncertainty) and the counter rate as a dashed
// line beside them, a table with each CPU's latest state, and what the core
// clock is. Opened from the main window; while it is shown, the probes run at
// the watching rate (every CPU each sample, within 0.5 % of one core) and the
// window samples once a second.
//
// The history is the session's (CoreClockSession, kept for as long as the
// program runs): closing this window loses nothing, and opening it again
// shows everything since the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corewatch/session.h"
#include "corewatch/watch.h"
#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "ui/load_test_window.h"

namespace tarvo::corewatch {

// The seconds of history in view while the chart follows the newest probes.
inline constexpr double kSecondsInView = 300.0;

struct CoreClockWindowServices {
  // The core clock the main window shows too: its feed and its history.
  CoreClockSession* session = nullptr;
  // The load test's and the counter check's machine (LoadTestWindow).
  LoadTestWindowServices load_test;
};

class CoreClockWindow : public gui::Form {
 public:
  explicit CoreClockWindow(CoreClockWindowServices services);
  ~CoreClockWindow() override;

  // Shows and raises the window, and draws what the history holds.
  void Open();
  // Brings the chart and the table up to date with the history; nothing while paused.
  void Refresh();
  bool Paused() const { return paused_; }
  // Whether the chart follows the newest probes (it stops when the user
  // zooms or pans, and starts again on Resume).
  bool Following() const { return following_ && !ViewMovedByUser(); }

  // What the core clock is, for the window's text.
  static std::string Explanation();

  // --- Controls -------------------------------------------------------------
  chart::ChartView chartCoreClock{*this};
  gui::Table tblCpus{*this};
  gui::Memo memExplanation{*this};
  gui::CheckBox ckbxUncertaintyBands{*this};
  gui::Button btnPause{*this};
  gui::Button btnSave{*this};
  gui::Button btnClose{*this};
  gui::Button btnLoadTest{*this};
  gui::Timer tmrSample;
  gui::SaveDialog dlgSave{*this};  // modal to this window, over it

  // --- Event handlers ---------------------------------------------------------
  void btnPauseClick();
  // The bands show each figure's uncertainty (checked) or the clock's 10-90 %
  // range over the last minute (not checked, the default: a figure's own
  // uncertainty is thinner than its line).
  void ckbxUncertaintyBandsClick();
  void btnSaveClick();
  void btnCloseClick();
  // Opens the load test's window (Ctrl+L too), made at the first use.
  void btnLoadTestClick();
  LoadTestWindow* LoadTest() const { return load_test_window_.get(); }
  void tmrSampleTimer();
  void FormClose();
  // A CPU's row selected in the table brings its line to the fore: the
  // others fade and drop their bands; no row, all lines alike.
  void tblCpusSelect();

 private:
  // What the chart holds of one trail: its series, the trail's revision and
  // size when it was last copied, and for a CPU the series of the kernel's
  // figure once there is one.
  struct Line {
    std::size_t series = 0;
    // None yet: the first copy takes all points.
    std::uint64_t revision = std::numeric_limits<std::uint64_t>::max();
    std::size_t size = 0;
  };
  // Which figure of a trail's points a line draws.
  enum class Figure { Clock, ClockWithBand, Kernel };

  // The session's history (none without a session).
  const CoreClockWatch* History() const {
    return services_.session ? &services_.session->History() : nullptr;
  }
  bool UncertaintyBands() const { return ckbxUncertaintyBands.Checked(); }
  // The low and high edge of a point's band, in MHz.
  std::pair<double, double> BandOf(const TrailPoint& point, double mhz) const;
  void DefineForm();
  void NameControls();
  void SyncChart();
  void SyncLine(const ClockTrail& trail, Line& line, Figure figure);
  void FollowNewest(double newest_seconds);
  // Whether the user zoomed or panned the chart since the window last set its view.
  bool ViewMovedByUser() const;
  void SyncTable();
  void ApplyHighlight();
  void Save();

  CoreClockWindowServices services_;
  bool paused_ = false;
  bool following_ = true;
  // The bottom axis's range as this window last set it while following.
  std::optional<std::pair<double, double>> followed_range_;
  Line counter_line_;
  std::map<int, Line> cpu_lines_;
  // The kernel's own figure of a CPU, dotted in its colour, once it has one.
  std::map<int, Line> kernel_lines_;
  // Each CPU's own style, and the CPU brought to the fore (none: -1).
  std::map<int, chart::SeriesStyle> cpu_styles_;
  int highlighted_cpu_ = -1;
  std::unique_ptr<LoadTestWindow> load_test_window_;
};

}  // namespace tarvo::corewatch
