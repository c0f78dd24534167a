#include "ui/core_clock_window.h"

#include <algorithm>
#include <vector>

#include "platform/os/whole_file.h"
#include "platform/text/exception.h"
#include "platform/text/format.h"

namespace tarvo::corewatch {

namespace {

constexpr double kMegahertz = 1e6;
constexpr gui::Color kCounterColor = 0x00404040;  // dark grey, dashed, under the CPUs' lines
constexpr const char* kDefaultFileName = "core_clock.csv";
// The share of the MHz axis's range left free above and below what is drawn,
// so that the counter rate's dashed line, a band's edge or the kernel's dotted
// figure lies inside the plot instead of on its frame, where it cannot be told
// from it.
constexpr double kValueMargin = 0.06;

// The low edge of a figure's band. A clock that wanders wildly (a CPU held
// at half its clock for a moment) can have an uncertainty above 100 %; its
// band ends at 0 MHz instead of reaching below it.
double BandLow(double mhz, double uncertainty) { return std::max(0.0, mhz * (1.0 - uncertainty)); }

// The table's column widths, in the order of TableColumns().
constexpr int kColumnWidths[] = {52, 84, 84, 132, 104, 104, 56, 96, 116, 140};

// A CPU's line in the legend names what its band shows.
std::string LineTitle(int cpu, bool uncertainty_bands) {
  return "CPU " + std::to_string(cpu) +
         (uncertainty_bands ? " (band: the figure's 95 % uncertainty)" : " (band: 10-90 % of the last 60 s)");
}

}  // namespace

std::string CoreClockWindow::Explanation() {
  return "The large read-out of the main window shows the rate of the processor's time-stamp counter. On the "
         "processors of the last fifteen years that counter ticks at one fixed rate whatever the cores do, "
         "so "
         "it is not the clock the cores run at: it is the dashed line here.\n\n"
         "The core clock is what a core really runs at while it runs. It differs from the counter rate "
         "because of boost (a core runs above its nominal clock while the processor has power and heat to "
         "spare), power saving (idle cores slow down), throttling (heat or power limits), and in a virtual "
         "machine because the host decides when and where the guest's processors run. It is measured on "
         "each CPU in turn, without privileges: long chains of dependent multiplications (three cycles each) "
         "are timed with the time-stamp counter, and a chain of additions checks them. Where the kernel "
         "offers a hardware cycle counter, its count is the figure and the chains check it.\n\n"
         "The figure after the " +
         text::PlusMinusSign() +
         " is its uncertainty: a 95 % interval for how precisely its probe measured the clock, from the "
         "probe's own windows. How much the clock moves is another matter: the \"10-90 %\" and "
         "\"Lowest-highest\" columns give the range of the CPU's figures over the last 60 seconds, and the "
         "band around each line shows that 10-90 % range, since a figure's own uncertainty (a tenth of a "
         "percent or so) is thinner than the line; the box under the chart switches the bands to the "
         "figures' uncertainty, and the legend names what the bands show.\n\n"
         "\"Away\" is the share of the time the CPU was not running the measurement at all: interrupts, and "
         "in a virtual machine the host running something else. \"Work per second\" is the core clock less "
         "that share: the work a program gets from the CPU each second. Where the kernel has a figure of its "
         "own for a CPU (its frequency driver's), it is drawn dotted in that CPU's colour.\n\n"
         "Keys: with the chart focused, + and - zoom, 0 or Home shows everything, the arrows pan. Pause "
         "keeps the view still (the history goes on); Resume follows the newest figures again. Save writes "
         "every probe kept as a CSV file.";
}

CoreClockWindow::CoreClockWindow(CoreClockWindowServices services) : services_(std::move(services)) {
  DefineForm();
  NameControls();
}

CoreClockWindow::~CoreClockWindow() { Destroy(); }

void CoreClockWindow::DefineForm() {
  SetCaption("Core clock");
  SetBounds(0, 0, 760, 670);

  // From the top: the chart, the table, the explanation and the buttons.
  chartCoreClock.SetBounds(8, 8, 736, 360);
  tblCpus.SetBounds(8, 374, 736, 150);
  std::vector<gui::Table::Column> columns;
  const std::vector<std::string> titles = TableColumns();
  for (std::size_t i = 0; i < titles.size(); ++i) columns.push_back({titles[i], kColumnWidths[i]});
  tblCpus.SetColumns(columns);
  memExplanation.SetBounds(8, 530, 736, 72);
  memExplanation.SetText(Explanation());
  ckbxUncertaintyBands.SetBounds(8, 614, 320, 17);
  ckbxUncertaintyBands.SetCaption("&Bands show each figure's uncertainty");
  btnPause.SetBounds(488, 610, 80, 25);
  btnPause.SetCaption("&Pause");
  btnSave.SetBounds(576, 610, 80, 25);
  btnSave.SetCaption("&Save...");
  btnClose.SetBounds(664, 610, 80, 25);
  btnClose.SetCaption("&Close");
  btnLoadTest.SetBounds(384, 610, 96, 25);
  btnLoadTest.SetCaption("&Load test...");
  CenterOnScreen();

  chart::Chart& model = chartCoreClock.Model();
  model.SetTitle("Core clock by CPU");
  model.SetMaxPointsPerPage(0);  // no page: an unzoomed chart shows the whole run
  model.BottomAxis().SetTitle("Seconds since the start");
  model.LeftAxis().SetTitle("MHz");
  model.LeftAxis().SetMargin(kValueMargin);
  chart::LineSeries& counter = model.Series();
  counter.SetKind(chart::SeriesKind::Timed);
  counter.SetTitle("Counter rate");
  chart::SeriesStyle counter_style;
  counter_style.color = kCounterColor;
  counter_style.line = chart::LineStyle::Dash;
  counter.SetStyle(counter_style);
  chart::ChartStyle style = chartCoreClock.Style();
  style.legend = true;
  style.legend_below = true;
  style.axis_title_color = gui::clBlack;
  style.grouped_labels = true;  // "3,750", as the table writes its figures
  chartCoreClock.SetStyle(style);
  counter_line_.series = 0;

  tmrSample.SetEnabled(false);
  tmrSample.SetInterval(1000);
  tmrSample.OnTimer = [this] { tmrSampleTimer(); };
  ckbxUncertaintyBands.OnClick = [this] { ckbxUncertaintyBandsClick(); };
  btnPause.OnClick = [this] { btnPauseClick(); };
  btnSave.OnClick = [this] { btnSaveClick(); };
  btnClose.OnClick = [this] { btnCloseClick(); };
  btnLoadTest.OnClick = [this] { btnLoadTestClick(); };
  AddShortcut("Ctrl+L", [this] { btnLoadTestClick(); });
  tblCpus.OnSelect = [this] { tblCpusSelect(); };
  OnClose = [this] { FormClose(); };
  AddShortcut("Esc", [this] { Close(); });
}

void CoreClockWindow::NameControls() {
  chartCoreClock.SetAccessibleName("Core clock chart");
  tblCpus.SetAccessibleName("Core clock of each CPU");
  tblCpus.SetAccessibleDescription(
      "One row per CPU: its latest core clock, the figure's uncertainty, the method, the state of its "
      "latest probe, the work per second, the share of time it was away, the kernel's own figure, and "
      "how much the clock moved over the last 60 seconds (10th to 90th percentile, lowest to highest).");
  ckbxUncertaintyBands.SetHint(
      "The bands around the lines: each figure's 95 % uncertainty when checked, the 10-90 % range of the "
      "last 60 seconds when not");
  memExplanation.SetAccessibleName("About the core clock");
  btnPause.SetHint("Keep the chart and the table still; the history goes on");
  btnSave.SetHint("Save every probe kept as a CSV file");
  btnLoadTest.SetAccessibleDescription(
      "Open the load test and the counter check: each CPU's core clock under load, and whether the "
      "time-stamp counter can be trusted (Ctrl+L)");
}

void CoreClockWindow::Open() {
  if (services_.session) {
    services_.session->Want(Watcher::CoreClockWindow, coreclock::ProbeRate::Watching);
    services_.session->Collect();
  }
  tmrSample.SetEnabled(true);
  Refresh();
  Show();
}

void CoreClockWindow::btnLoadTestClick() {
  if (!load_test_window_) load_test_window_ = std::make_unique<LoadTestWindow>(services_.load_test);
  load_test_window_->Open();
}

void CoreClockWindow::FormClose() {
  tmrSample.SetEnabled(false);
  if (services_.session) services_.session->Want(Watcher::CoreClockWindow, coreclock::ProbeRate::Background);
}

void CoreClockWindow::tmrSampleTimer() {
  if (services_.session) services_.session->Sample();
  Refresh();
}

void CoreClockWindow::btnPauseClick() {
  paused_ = !paused_;
  btnPause.SetCaption(paused_ ? "&Resume" : "&Pause");
  if (!paused_) {
    // Back to the newest figures, as after opening.
    following_ = true;
    followed_range_.reset();
    chartCoreClock.LeftAxis().SetAutomatic(true);
    Refresh();
  }
}

void CoreClockWindow::btnCloseClick() { Close(); }

void CoreClockWindow::ckbxUncertaintyBandsClick() {
  chart::Chart& model = chartCoreClock.Model();
  for (auto& [cpu, line] : cpu_lines_) {
    model.SeriesAt(line.series).SetTitle(LineTitle(cpu, UncertaintyBands()));
    // Every point again, with the other band.
    line.revision = std::numeric_limits<std::uint64_t>::max();
    line.size = 0;
  }
  if (History() == nullptr) return;
  if (paused_) {
    // Paused, the view stays as it is but for the bands asked for.
    for (auto& [cpu, line] : cpu_lines_) {
      if (const ClockTrail* trail = History()->TrailOf(cpu)) SyncLine(*trail, line, Figure::ClockWithBand);
    }
    return;
  }
  Refresh();
}

void CoreClockWindow::btnSaveClick() {
  dlgSave.SetFilter("CSV files|*.csv");
  dlgSave.SetFileName(kDefaultFileName);
  if (!dlgSave.Execute()) return;
  Save();
}

void CoreClockWindow::Save() {
  std::string name = text::Trim(dlgSave.FileName());
  if (name.empty()) name = kDefaultFileName;
  const std::string csv = History() ? History()->Csv() : std::string();
  if (const std::optional<os::WholeFileFailure> failure = os::ReplaceWholeFile(name, csv)) {
    throw Exception((failure->at_creation ? "Cannot create file \"" : "Cannot write file \"") + name +
                    "\": " + failure->reason);
  }
}

void CoreClockWindow::Refresh() {
  if (paused_ || History() == nullptr) return;
  SyncChart();
  SyncTable();
}

std::pair<double, double> CoreClockWindow::BandOf(const TrailPoint& point, double mhz) const {
  if (UncertaintyBands()) return {BandLow(mhz, point.uncertainty), mhz * (1.0 + point.uncertainty)};
  // The clock's 10-90 % range over the minute up to the point; the figure
  // itself where there is none yet (a first figure).
  if (point.p10_khz == 0 || point.p90_khz == 0) return {mhz, mhz};
  return {point.p10_khz / 1000.0, point.p90_khz / 1000.0};
}

// Copies what a trail added since the last time into its series: the newest
// points alone while the trail only appended, all of them after it thinned.
// Probes without the figure are left out (the table says why).
void CoreClockWindow::SyncLine(const ClockTrail& trail, Line& line, Figure figure) {
  chart::LineSeries& series = chartCoreClock.Model().SeriesAt(line.series);
  const CoreClockWatch& history = *History();
  const bool band = figure == Figure::ClockWithBand;
  // The point's figure in MHz, or none.
  const auto mhz = [figure](const TrailPoint& p) -> std::optional<double> {
    if (figure == Figure::Kernel) {
      if (p.kernel_khz == 0) return std::nullopt;
      return p.kernel_khz / 1000.0;
    }
    if (!p.HasFigure()) return std::nullopt;
    return p.hz / kMegahertz;
  };
  if (trail.Revision() != line.revision || trail.Size() < line.size) {
    chart::SeriesPoints points;
    const std::vector<TrailPoint> kept = trail.Points();
    points.x.reserve(kept.size());
    points.y.reserve(kept.size());
    if (band) {
      points.low.reserve(kept.size());
      points.high.reserve(kept.size());
    }
    for (const TrailPoint& p : kept) {
      const std::optional<double> y = mhz(p);
      if (!y) continue;
      points.x.push_back(history.SecondsOf(p.unix_time));
      points.y.push_back(*y);
      if (band) {
        const auto [low, high] = BandOf(p, *y);
        points.low.push_back(low);
        points.high.push_back(high);
      }
    }
    series.Assign(std::move(points));
  } else if (trail.Size() > line.size) {
    for (const TrailPoint& p : trail.Newest(trail.Size() - line.size)) {
      const std::optional<double> y = mhz(p);
      if (!y) continue;
      const double x = history.SecondsOf(p.unix_time);
      if (band) {
        const auto [low, high] = BandOf(p, *y);
        series.AddXY(x, *y, low, high);
      } else {
        series.AddXY(x, *y);
      }
    }
  }
  line.revision = trail.Revision();
  line.size = trail.Size();
}

void CoreClockWindow::SyncChart() {
  const CoreClockWatch& history = *History();
  chart::Chart& model = chartCoreClock.Model();
  SyncLine(history.CounterTrail(), counter_line_, Figure::Clock);

  std::size_t index = 0;
  double newest = 0;
  if (const TrailPoint* p = history.CounterTrail().Newest()) newest = history.SecondsOf(p->unix_time);
  for (const int cpu : history.Cpus()) {
    const chart::SeriesStyle style = chart::DistinctStyle(index++);
    auto [found, added] = cpu_lines_.try_emplace(cpu);
    Line& line = found->second;
    if (added) {
      chart::LineSeries& series = model.AddSeries(chart::SeriesKind::Timed, true);
      series.SetTitle(LineTitle(cpu, UncertaintyBands()));
      series.SetStyle(style);
      line.series = model.SeriesCount() - 1;
      cpu_styles_[cpu] = style;
      if (highlighted_cpu_ >= 0) ApplyHighlight();
    }
    const ClockTrail& trail = *history.TrailOf(cpu);
    SyncLine(trail, line, Figure::ClockWithBand);
    if (const coreclock::CoreClockResult* latest = history.Latest(cpu); latest && latest->kernel_hz) {
      auto [kernel, made] = kernel_lines_.try_emplace(cpu);
      if (made) {
        chart::LineSeries& series = model.AddSeries(chart::SeriesKind::Timed, false);
        series.SetTitle("CPU " + std::to_string(cpu) + ", the kernel's figure");
        chart::SeriesStyle dotted = style;
        dotted.line = chart::LineStyle::Dot;
        dotted.in_legend = false;  // the explanation says what the dotted lines are
        series.SetStyle(dotted);
        kernel->second.series = model.SeriesCount() - 1;
      }
      SyncLine(trail, kernel->second, Figure::Kernel);
    }
    if (const TrailPoint* p = trail.Newest()) newest = std::max(newest, history.SecondsOf(p->unix_time));
  }
  FollowNewest(newest);
}

// While following, the window sets the bottom axis's range and leaves the left
// axis automatic: a zoom or a pan by the user changes one or the other (a pan
// up or down the left axis alone).
bool CoreClockWindow::ViewMovedByUser() const {
  const chart::Chart& model = chartCoreClock.Model();
  if (!model.LeftAxis().Automatic()) return true;
  const chart::Axis& bottom = model.BottomAxis();
  return followed_range_ && (bottom.Automatic() || bottom.Minimum() != followed_range_->first ||
                             bottom.Maximum() != followed_range_->second);
}

// While following, the view shows the last kSecondsInView seconds: when the
// newest probe reaches the right edge, the view moves on by half its width.
void CoreClockWindow::FollowNewest(double newest_seconds) {
  chart::Axis& bottom = chartCoreClock.BottomAxis();
  // The user zoomed or panned since: the view is theirs until Resume.
  if (following_ && ViewMovedByUser()) following_ = false;
  if (!following_) return;
  double low = followed_range_ ? followed_range_->first : 0.0;
  if (!followed_range_) {
    // Opening, or resuming: the page that holds the newest probe.
    while (newest_seconds > low + kSecondsInView) low += kSecondsInView / 2;
  }
  while (newest_seconds > low + kSecondsInView) low += kSecondsInView / 2;
  followed_range_ = std::make_pair(low, low + kSecondsInView);
  if (bottom.Automatic() || bottom.Minimum() != low || bottom.Maximum() != low + kSecondsInView) {
    bottom.SetMinMax(low, low + kSecondsInView);
  }
}

void CoreClockWindow::tblCpusSelect() {
  const int row = tblCpus.SelectedRow();
  const std::vector<int> cpus = History() ? History()->Cpus() : std::vector<int>{};
  highlighted_cpu_ =
      row >= 0 && row < static_cast<int>(cpus.size()) ? cpus[static_cast<std::size_t>(row)] : -1;
  ApplyHighlight();
}

void CoreClockWindow::ApplyHighlight() {
  chart::Chart& model = chartCoreClock.Model();
  const gui::Color background = chartCoreClock.Style().background;
  for (const auto& [cpu, line] : cpu_lines_) {
    chart::SeriesStyle style = cpu_styles_[cpu];
    if (highlighted_cpu_ >= 0 && cpu != highlighted_cpu_) {
      style.color = chart::Blend(*style.color, background, 0.35);
      style.band_shown = false;
    } else if (cpu == highlighted_cpu_) {
      style.width = 2;
    }
    model.SeriesAt(line.series).SetStyle(style);
  }
}

void CoreClockWindow::SyncTable() {
  const std::vector<CpuRow> rows = History()->Rows(text::CurrentFormatSettings());
  if (static_cast<int>(rows.size()) != tblCpus.RowCount()) {
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size());
    for (const CpuRow& row : rows) cells.push_back(TableCells(row));
    tblCpus.SetRows(cells);
    return;
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> cells = TableCells(rows[r]);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      tblCpus.SetCell(static_cast<int>(r), static_cast<int>(c), cells[c]);
    }
  }
}

}  // namespace tarvo::corewatch
