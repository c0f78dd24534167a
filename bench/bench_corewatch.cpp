// The core-clock window on Qt, one sample at a time: with 1, 2, 8 and 64 CPUs
// and 10^3, 10^5 and 10^6 probes taken into the history before (all CPUs
// together; the history thins them into its budget), what one more sample
// costs the window's thread: a result of each CPU and the counter rate into
// the history, the window's Refresh (the chart and the table), and the
// repaint, handled through the event loop until the chart is drawn, as the
// running program does it. The chart follows the newest probes, as it does
// for a user who just watches.
//
// Samples are told apart after the fact: those whose new points only append
// and that repaint the lines' strip alone (the steady state), those that draw
// the whole chart (the view moves on by half its width, or the left axis
// widens for a new extreme), and those at which the trails thin (every line
// copied again whole: Assign, and a whole drawing). BM_Sample runs the samples
// in a row as they come and reports each kind's mean and how many there were;
// BM_ThinningSample times only samples at which the trails thin, found ahead
// with a second history fed the same results, and counts how many samples
// lie between two of them.
//
// Memory: what the history and the chart hold after the samples (the
// history's own figure, CoreClockWatch::BytesHeld; the bytes of the model's
// points and of the plot's copies, QCustomPlot keeping one of each line's
// points), what the allocator grew by when the history was filled, when the
// model took its first copy and when the window was drawn (less what a window
// on one sample takes to be drawn: its image, the plot's layers), and what
// the heap and the resident set grew by in all until after the samples. The
// last lines print it side by side and check that the history and the
// chart's copies of it stay within 16 MB whatever the history's length.
//
// Run with QT_QPA_PLATFORM=offscreen (or without a display).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/paint_watch.h"
#include "bench/qt_bench_main.h"
#include "coreclock/feed.h"
#include "corewatch/session.h"
#include "corewatch/watch.h"
#include "platform/chart/chart_view_qt.h"
#include "platform/gui/application.h"
#include "ui/core_clock_window.h"

namespace {

using tarvo::bench::PaintWatch;
using tarvo::bench::ThreadSeconds;
using tarvo::coreclock::CoreClockResult;
using tarvo::corewatch::CoreClockWatch;
using tarvo::corewatch::CoreClockWindow;

tarvo::gui::Application* g_application = nullptr;

constexpr double kStartUnixTime = 1'750'000'000.0;
constexpr double kCounterHz = 2.096e9;
constexpr double kMemoryLimit = 16e6;  // bytes

// Bytes the allocator has handed out, mapped blocks included.
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The process's resident set, in bytes.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0;
  double resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// When sample `sample` is taken: one second apart.
double TimeOf(std::int64_t sample) { return kStartUnixTime + static_cast<double>(sample); }

// CPU `cpu`'s probe at sample `sample`: a figure that moves within 50 MHz
// about a level of its own, as a busy machine's would, a few tenths of a per
// cent of uncertainty and a little time away. The CPUs are probed one after
// another within the second.
CoreClockResult ResultOf(int cpu, std::int64_t sample) {
  CoreClockResult result;
  result.cpu = cpu;
  result.status = tarvo::coreclock::CpuStatus::Probed;
  const double mhz = 3000.0 + static_cast<double>(cpu % 7) * 40.0 +
                     static_cast<double>((sample * 37 + static_cast<std::int64_t>(cpu)) % 50);
  result.hz = mhz * 1e6;
  result.uncertainty = 0.004 + 0.001 * static_cast<double>((sample + cpu) % 3);
  result.stall_share = 0.01 * static_cast<double>((sample + cpu) % 5);
  result.method = tarvo::coreclock::Method::MultiplicationChain;
  result.agreement = true;
  result.multiplication.hz = *result.hz;
  result.multiplication.windows = 16;
  result.probed_unix_time = TimeOf(sample) + 0.0005 * static_cast<double>(cpu);
  return result;
}

// A feed that probes nothing: each Request scripts the next sample's results,
// one per CPU (ResultOf).
class ScriptedFeed final : public tarvo::coreclock::CoreClockFeed {
 public:
  explicit ScriptedFeed(int cpus) : cpus_(cpus) {}

  // The sample that the next Request scripts.
  std::int64_t NextSample() const { return next_; }

  void Request() override {
    for (int cpu = 0; cpu < cpus_; ++cpu) pending_.push_back(ResultOf(cpu, next_));
    ++next_;
  }
  std::vector<CoreClockResult> TakeNew() override { return std::exchange(pending_, {}); }
  void SetRate(tarvo::coreclock::ProbeRate /*rate*/) override {}

 private:
  int cpus_;
  std::int64_t next_ = 0;
  std::vector<CoreClockResult> pending_;
};

// Sample `sample` straight into a history, as the rig takes it in.
void TakeInto(CoreClockWatch& history, int cpus, std::int64_t sample) {
  history.AddCounterRate(TimeOf(sample), kCounterHz);
  for (int cpu = 0; cpu < cpus; ++cpu) history.Add(ResultOf(cpu, sample));
}

// The revision of every line of a history: the counter rate's, then each CPU's.
std::vector<std::uint64_t> Revisions(const CoreClockWatch& history) {
  std::vector<std::uint64_t> revisions{history.CounterTrail().Revision()};
  for (const int cpu : history.Cpus()) revisions.push_back(history.TrailOf(cpu)->Revision());
  return revisions;
}

// How many lines thinned between two looks at the revisions.
int LinesThinned(const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after) {
  int thinned = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= before.size() || after[i] != before[i]) ++thinned;
  }
  return thinned;
}

// The points the chart model holds, in bytes: x and y of each point, and the
// low and high of a point with a band (the vectors' spare room not counted).
double ModelPayload(const tarvo::chart::Chart& model) {
  double bytes = 0;
  for (std::size_t i = 0; i < model.SeriesCount(); ++i) {
    const tarvo::chart::LineSeries& series = model.SeriesAt(i);
    const double per_point = 8.0 * (1.0 + (series.Kind() == tarvo::chart::SeriesKind::Timed ? 1.0 : 0.0) +
                                    (series.HasBand() ? 2.0 : 0.0));
    bytes += per_point * static_cast<double>(series.Count());
  }
  return bytes;
}

// The points of the plot's copies, in bytes.
double PlotPayload(QCustomPlot& plot) {
  double bytes = 0;
  for (int i = 0; i < plot.graphCount(); ++i)
    bytes += static_cast<double>(plot.graph(i)->dataCount()) * sizeof(QCPGraphData);
  return bytes;
}

std::size_t ModelPoints(const tarvo::chart::Chart& model) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < model.SeriesCount(); ++i) points += model.SeriesAt(i).Count();
  return points;
}

// The main window's history with `probes` probes taken in (a sample of all
// CPUs a second), and the core-clock window opened on it and drawn.
class Rig {
 public:
  Rig(int cpus, std::int64_t probes) : cpus_(cpus) {
    malloc_trim(0);  // what earlier runs freed does not hide this one's growth
    heap_at_start_ = HeapInUse();
    resident_at_start_ = ResidentBytes();
    feed_ = std::make_shared<ScriptedFeed>(cpus);
    session_ = std::make_unique<tarvo::corewatch::CoreClockSession>(
        tarvo::corewatch::CoreClockSessionServices{feed_, [] { return kStartUnixTime; }});
    history_ = &session_->History();
    const std::int64_t samples = std::max<std::int64_t>(probes / cpus, 1);
    for (std::int64_t i = 0; i < samples; ++i) TakeIn();
    heap_history_ = HeapInUse() - heap_at_start_;

    tarvo::corewatch::CoreClockWindowServices services;
    services.session = session_.get();
    window_ = std::make_unique<CoreClockWindow>(std::move(services));
    plot_ = tarvo::chart::PlotOf(window_->chartCoreClock);
    watch_ = std::make_unique<PaintWatch>(plot_);
    // The model's copy first (the window is not shown yet, so nothing is
    // drawn), then the window opened and drawn with the plot's copies.
    const double before_model = HeapInUse();
    window_->Refresh();
    heap_model_ = HeapInUse() - before_model;
    model_at_open_ = ModelPayload(window_->chartCoreClock.Model());
    const double before_drawing = HeapInUse();
    window_->Open();
    window_->tmrSample.SetEnabled(false);  // the samples come from the benchmark alone
    drawn_at_open_ = watch_->DrainUntilPainted(*g_application, 50);
    heap_drawing_ = HeapInUse() - before_drawing;
  }
  ~Rig() {
    watch_.reset();
    window_.reset();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // A sample taken into the history alone (as while the window is closed).
  void TakeIn() {
    history_->AddCounterRate(TimeOf(feed_->NextSample()), kCounterHz);
    feed_->Request();
    Collect();
  }
  // The processor time of a sample's parts: the results into the history,
  // the window's Refresh, and the events handled until the chart is drawn.
  struct Parts {
    double history = 0;
    double refresh = 0;
    double drawing = 0;
  };
  // A sample with the window open: the main window's counter rate, then what
  // the window's timer does (tmrSampleTimer: the feed asked, its results
  // taken into the history, Refresh), then the events until the chart is
  // drawn. False when it was not drawn.
  bool Sample(Parts* parts = nullptr) {
    const double start = ThreadSeconds();
    history_->AddCounterRate(TimeOf(feed_->NextSample()), kCounterHz);
    feed_->Request();
    Collect();
    const double taken_in = ThreadSeconds();
    window_->Refresh();
    const double refreshed = ThreadSeconds();
    const bool drawn = watch_->DrainUntilPainted(*g_application);
    if (parts != nullptr) *parts = {taken_in - start, refreshed - taken_in, ThreadSeconds() - refreshed};
    return drawn;
  }
  // The chart and the table up to date with the history, and drawn.
  void CatchUp() {
    window_->Refresh();
    watch_->DrainUntilPainted(*g_application);
  }

  int Cpus() const { return cpus_; }
  std::int64_t NextSample() const { return feed_->NextSample(); }
  const CoreClockWatch& History() const { return *history_; }
  CoreClockWindow& Window() { return *window_; }
  const PaintWatch& Watch() const { return *watch_; }
  bool DrawnAtOpen() const { return drawn_at_open_; }
  // What the allocator grew by when the window was opened and drawn.
  double HeapOfDrawing() const { return heap_drawing_; }

  // The memory figures, as counters of `state`.
  void CountMemory(benchmark::State& state) {
    const tarvo::chart::Chart& model = window_->chartCoreClock.Model();
    state.counters["history_B"] = static_cast<double>(history_->BytesHeld());
    state.counters["model_B"] = ModelPayload(model);
    state.counters["plot_B"] = PlotPayload(*plot_);
    state.counters["heap_history_B"] = heap_history_;
    state.counters["heap_model_B"] = heap_model_;
    state.counters["model_at_open_B"] = model_at_open_;
    state.counters["heap_drawing_B"] = heap_drawing_;
    state.counters["heap_growth_B"] = HeapInUse() - heap_at_start_;
    state.counters["rss_growth_B"] = ResidentBytes() - resident_at_start_;
    state.counters["probes_kept"] = static_cast<double>(history_->ProbesKept());
    state.counters["points_held"] = static_cast<double>(ModelPoints(model));
    state.counters["points_in_view"] = static_cast<double>(window_->chartCoreClock.PointsDrawn());
  }

 private:
  void Collect() { session_->Collect(); }

  int cpus_;
  std::shared_ptr<ScriptedFeed> feed_;
  std::unique_ptr<tarvo::corewatch::CoreClockSession> session_;
  CoreClockWatch* history_ = nullptr;
  std::unique_ptr<CoreClockWindow> window_;
  QCustomPlot* plot_ = nullptr;
  std::unique_ptr<PaintWatch> watch_;
  bool drawn_at_open_ = false;
  double heap_at_start_ = 0;
  double resident_at_start_ = 0;
  double heap_history_ = 0;
  double heap_model_ = 0;
  double heap_drawing_ = 0;
  double model_at_open_ = 0;
};

// The processor time of some samples of one kind.
struct Tally {
  double seconds = 0;
  int samples = 0;
  void Add(double spent) {
    seconds += spent;
    ++samples;
  }
  double MeanMicroseconds() const { return samples > 0 ? seconds / samples * 1e6 : 0.0; }
};

// Ten minutes of watching, a sample a second, as they come.
constexpr int kSamples = 600;

void BM_Sample(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), state.range(1));
  if (!rig.DrawnAtOpen()) state.SkipWithError("the window was not drawn when opened");
  Tally light, whole, thinning;
  Tally light_history, light_refresh, light_drawing;  // the parts of the light ones
  int undrawn = 0;
  for (auto _ : state) {
    const std::vector<std::uint64_t> before = Revisions(rig.History());
    Rig::Parts parts;
    const bool drawn = rig.Sample(&parts);
    const double spent = parts.history + parts.refresh + parts.drawing;
    if (LinesThinned(before, Revisions(rig.History())) > 0) {
      thinning.Add(spent);
    } else if (!drawn) {
      ++undrawn;
    } else if (rig.Watch().LastWasWhole()) {
      whole.Add(spent);
    } else {
      light.Add(spent);
      light_history.Add(parts.history);
      light_refresh.Add(parts.refresh);
      light_drawing.Add(parts.drawing);
    }
  }
  if (!rig.Window().Following()) state.SkipWithError("the chart stopped following the newest probes");
  state.counters["light_history_us"] = light_history.MeanMicroseconds();
  state.counters["light_refresh_us"] = light_refresh.MeanMicroseconds();
  state.counters["light_drawing_us"] = light_drawing.MeanMicroseconds();
  state.counters["light_us"] = light.MeanMicroseconds();
  state.counters["light_n"] = light.samples;
  state.counters["whole_us"] = whole.MeanMicroseconds();
  state.counters["whole_n"] = whole.samples;
  state.counters["thin_us"] = thinning.MeanMicroseconds();
  state.counters["thin_n"] = thinning.samples;
  state.counters["undrawn_n"] = undrawn;
  rig.CountMemory(state);
}

// Only the samples at which the trails thin. A second history, fed the same
// results one sample ahead, says which sample that is; the samples before it
// go into the history alone, and the chart catches up with them before the
// timing.
void BM_ThinningSample(benchmark::State& state) {
  const int cpus = static_cast<int>(state.range(0));
  Rig rig(cpus, state.range(1));
  CoreClockWatch ahead(kStartUnixTime);
  for (std::int64_t i = 0; i < rig.NextSample(); ++i) TakeInto(ahead, cpus, i);
  double gaps = 0;
  int gap_count = 0;
  int lines = 0;
  int mistaken = 0;
  bool first = true;
  Tally history, refresh, drawing;
  for (auto _ : state) {
    state.PauseTiming();
    std::int64_t gap = 1;
    for (;;) {
      const std::vector<std::uint64_t> before = Revisions(ahead);
      TakeInto(ahead, cpus, rig.NextSample());
      if (LinesThinned(before, Revisions(ahead)) > 0) break;
      rig.TakeIn();
      ++gap;
    }
    rig.CatchUp();
    const std::vector<std::uint64_t> before = Revisions(rig.History());
    state.ResumeTiming();
    Rig::Parts parts;
    rig.Sample(&parts);
    state.PauseTiming();
    history.Add(parts.history);
    refresh.Add(parts.refresh);
    drawing.Add(parts.drawing);
    const int thinned = LinesThinned(before, Revisions(rig.History()));
    if (thinned == 0) ++mistaken;
    lines = thinned;
    if (!first) {
      gaps += static_cast<double>(gap);
      ++gap_count;
    }
    first = false;
    state.ResumeTiming();
  }
  if (mistaken > 0) state.SkipWithError("a sample timed as thinning did not thin");
  state.counters["thin_every"] = gap_count > 0 ? gaps / gap_count : 0.0;
  state.counters["lines_thinned"] = lines;
  state.counters["history_us"] = history.MeanMicroseconds();
  state.counters["refresh_us"] = refresh.MeanMicroseconds();
  state.counters["drawing_us"] = drawing.MeanMicroseconds();
  state.counters["lines"] = static_cast<double>(rig.History().Cpus().size() + 1);
  state.counters["points_held"] = static_cast<double>(ModelPoints(rig.Window().chartCoreClock.Model()));
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t cpus : {1, 2, 8, 64}) {
    for (const std::int64_t probes : {1'000, 100'000, 1'000'000}) benchmark->Args({cpus, probes});
  }
}

// A history of 10^3 probes is far below the budget: it first thins when it
// holds about half of it, so the thinning is timed with 10^5 and 10^6.
void ThinningSizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t cpus : {1, 2, 8, 64}) {
    for (const std::int64_t probes : {100'000, 1'000'000}) benchmark->Args({cpus, probes});
  }
}

// Three runs of each, the median reported: the machine is shared.
BENCHMARK(BM_Sample)
    ->Apply(Sizes)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kSamples)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ThinningSample)
    ->Apply(ThinningSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(8)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Keeps each run's processor time and counters for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double cpu_us = 0;
    std::map<std::string, double> counters;
    double Counter(const std::string& name) const {
      const auto found = counters.find(name);
      return found == counters.end() ? 0.0 : found->second;
    }
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      Result& result = results_[run.run_name.str()];
      result.cpu_us = run.GetAdjustedCPUTime();
      for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
    }
  }

  // The run whose name begins with `prefix`.
  const Result* Find(const std::string& prefix) const {
    for (const auto& [name, result] : results_) {
      if (name.rfind(prefix, 0) == 0) return &result;
    }
    return nullptr;
  }

 private:
  std::map<std::string, Result> results_;
};

std::string Args(int cpus, int probes) {
  return "/" + std::to_string(cpus) + "/" + std::to_string(probes) + "/iterations:";
}

double Megabytes(double bytes) { return bytes / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  tarvo::bench::BenchApplication application("bench_corewatch", &argc, argv);
  g_application = &application.Get();
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf(
      "\none sample (a result of every CPU, Refresh, repaint through the event loop), processor time of "
      "the window's thread, us; %d samples in a row\n",
      kSamples);
  std::printf("%5s %9s %8s %14s %23s %14s %8s\n", "cpus", "probes", "mean", "light (n)",
              "light: hist/refr/draw", "whole (n)", "in view");
  for (const int cpus : {1, 2, 8, 64}) {
    for (const int probes : {1'000, 100'000, 1'000'000}) {
      const auto* run = reporter.Find("BM_Sample" + Args(cpus, probes) + std::to_string(kSamples));
      if (run == nullptr) continue;
      char light[32], parts[48], whole[32];
      std::snprintf(light, sizeof light, "%.0f (%.0f)", run->Counter("light_us"), run->Counter("light_n"));
      std::snprintf(parts, sizeof parts, "%.0f / %.0f / %.0f", run->Counter("light_history_us"),
                    run->Counter("light_refresh_us"), run->Counter("light_drawing_us"));
      std::snprintf(whole, sizeof whole, "%.0f (%.0f)", run->Counter("whole_us"), run->Counter("whole_n"));
      std::printf("%5d %9d %8.0f %14s %23s %14s %8.0f\n", cpus, probes, run->cpu_us, light, parts, whole,
                  run->Counter("points_in_view"));
      if (run->Counter("thin_n") > 0) {
        std::printf("%24s(and %.0f thinning samples, %.0f us each)\n", "", run->Counter("thin_n"),
                    run->Counter("thin_us"));
      }
      if (run->Counter("undrawn_n") > 0) {
        std::printf("%24s(%.0f samples not drawn within the passes allowed)\n", "",
                    run->Counter("undrawn_n"));
      }
    }
  }
  std::printf(
      "(mean: every sample of the run; light: the lines' strip redrawn alone, and its parts: the results "
      "into the history, Refresh, the events until drawn; whole: the whole chart drawn)\n");

  std::printf("\na sample at which the trails thin (every line copied whole), processor time, us\n");
  std::printf("%5s %9s %9s %23s %14s %12s %12s\n", "cpus", "probes", "thinning", "hist/refr/draw",
              "lines thinned", "every (s)", "points held");
  for (const int cpus : {1, 2, 8, 64}) {
    for (const int probes : {1'000, 100'000, 1'000'000}) {
      const auto* thin = reporter.Find("BM_ThinningSample" + Args(cpus, probes) + "8");
      if (thin == nullptr) continue;
      char parts[48], lines[32];
      std::snprintf(parts, sizeof parts, "%.0f / %.0f / %.0f", thin->Counter("history_us"),
                    thin->Counter("refresh_us"), thin->Counter("drawing_us"));
      std::snprintf(lines, sizeof lines, "%.0f of %.0f", thin->Counter("lines_thinned"),
                    thin->Counter("lines"));
      std::printf("%5d %9d %9.0f %23s %14s %12.0f %12.0f\n", cpus, probes, thin->cpu_us, parts, lines,
                  thin->Counter("thin_every"), thin->Counter("points_held"));
    }
  }

  // What a drawn window takes whatever its history (the window's image, the
  // plot's layers, the bands' image): a window opened on one sample.
  std::map<int, double> fixed_drawing;
  for (const int cpus : {1, 2, 8, 64}) {
    if (reporter.Find("BM_Sample/" + std::to_string(cpus) + "/") == nullptr) continue;
    const Rig empty(cpus, cpus);
    fixed_drawing[cpus] = empty.HeapOfDrawing();
  }
  std::printf(
      "\nmemory, MB: held after the samples (the history's BytesHeld, the model's points, the plot's "
      "points); the heap's growth when the history was filled (history), when the model took its first copy "
      "(model; its ratio to the bytes of the points it copied) and when the window was drawn, less the "
      "drawing of a window on one sample (plot: the plot's copies); the heap's and the resident set's growth "
      "from before the history until after the samples (all: the drawing's fixed part included)\n");
  std::printf("%5s %9s %8s %8s %8s %8s | %8s %8s %6s %8s %8s | %8s %8s %11s\n", "cpus", "probes", "history",
              "model", "plot", "sum", "history", "model", "ratio", "plot", "sum", "all", "resident",
              "probes kept");
  bool within = true;
  for (const int cpus : {1, 2, 8, 64}) {
    for (const int probes : {1'000, 100'000, 1'000'000}) {
      const auto* run = reporter.Find("BM_Sample" + Args(cpus, probes) + std::to_string(kSamples));
      if (run == nullptr) continue;
      const double held = run->Counter("history_B") + run->Counter("model_B") + run->Counter("plot_B");
      const double plot_heap = run->Counter("heap_drawing_B") - fixed_drawing[cpus];
      const double grown = run->Counter("heap_history_B") + run->Counter("heap_model_B") + plot_heap;
      within = within && held <= kMemoryLimit && grown <= kMemoryLimit;
      const double model_at_open = run->Counter("model_at_open_B");
      const double ratio = model_at_open > 0 ? run->Counter("heap_model_B") / model_at_open : 0.0;
      std::printf("%5d %9d %8.2f %8.2f %8.2f %8.2f | %8.2f %8.2f %6.2f %8.2f %8.2f | %8.2f %8.2f %11.0f\n",
                  cpus, probes, Megabytes(run->Counter("history_B")), Megabytes(run->Counter("model_B")),
                  Megabytes(run->Counter("plot_B")), Megabytes(held),
                  Megabytes(run->Counter("heap_history_B")), Megabytes(run->Counter("heap_model_B")), ratio,
                  Megabytes(plot_heap), Megabytes(grown), Megabytes(run->Counter("heap_growth_B")),
                  Megabytes(run->Counter("rss_growth_B")), run->Counter("probes_kept"));
    }
  }
  for (const auto& [cpus, bytes] : fixed_drawing) {
    std::printf("the drawing of a window on one sample, %d CPUs: %.2f MB\n", cpus, Megabytes(bytes));
  }
  std::printf(
      "memory check (the history and the chart's copies within %.0f MB, held and as the heap grew): %s\n",
      Megabytes(kMemoryLimit), within ? "within" : "EXCEEDED");
  benchmark::Shutdown();
  return within ? 0 : 1;
}
