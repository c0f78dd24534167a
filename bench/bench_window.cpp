// One timed sampler tick plus one repaint of the chart, with 100 points held
// and with 1,000,000 points held. The chart draws only the points in view, so
// the two should cost about the same; the last line prints their ratio.
//
// The repaint two ways, side by side: forced, which draws the whole chart,
// and as the running program has it, through the event loop (the events
// handled until the chart is drawn), where a point added within the axes
// redraws the lines alone and the window takes the strip where the line grew.
//
// Then what the core clock beside the read-out costs the window's thread per
// tick: without it (a feed that does nothing), with the program's feed (the
// probing on a thread of its own), and, for comparison, with the probing done
// inline on the window's thread.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/paint_watch.h"
#include "bench/qt_bench_main.h"
#include "platform/chart/chart_view_qt.h"
#include "platform/gui/application.h"
#include "ui/cpu_speed_form.h"

namespace {

tarvo::gui::Application* g_application = nullptr;

// A core clock that never has a figure and never probes.
class InertFeed final : public tarvo::coreclock::CoreClockFeed {
 public:
  void Request() override {}
  std::vector<tarvo::coreclock::CoreClockResult> TakeNew() override { return {}; }
  void SetRate(tarvo::coreclock::ProbeRate /*rate*/) override {}
};

std::unique_ptr<tarvo::TfrmCPUSpeed> MakeWindow(
    std::int64_t points_held, std::shared_ptr<tarvo::coreclock::CoreClockFeed> core_clock = {}) {
  tarvo::WindowServices services;
  services.busy = [](std::int32_t) {};  // the start-up estimate is not what is measured here
  services.core_clock = core_clock ? std::move(core_clock) : std::make_shared<InertFeed>();
  auto form = std::make_unique<tarvo::TfrmCPUSpeed>(std::move(services));
  g_application->CreateForm(*form);
  form->Show();
  for (std::int64_t i = 0; i < points_held; ++i) form->Series1->Add(1000.0 + static_cast<double>(i % 300));
  // Look at the newest page, as the sampler would after scrolling there.
  form->FSampleCount = static_cast<std::int32_t>(points_held) - 1;
  const double page_start = static_cast<double>((points_held / 60) * 60);
  form->chartClockSpeed.BottomAxis().SetMinMax(page_start, page_start + 60);
  g_application->ProcessMessages();
  form->tmrSpeedUpdate.SetEnabled(false);  // ticks come from the benchmark loop only
  form->tmrSpeedUpdateTimer();             // the priming tick
  return form;
}

void BM_TickAndRepaint(benchmark::State& state) {
  auto form = MakeWindow(state.range(0));
  for (auto _ : state) {
    form->tmrSpeedUpdateTimer();
    form->chartClockSpeed.Repaint();
  }
  state.counters["points_drawn"] = static_cast<double>(form->chartClockSpeed.PointsDrawn());
  form->Destroy();
}
BENCHMARK(BM_TickAndRepaint)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The tick, then the events until the chart is drawn, as the running program
// repaints; the counters say how many drawings were of the lines' strip alone
// (light), how many of the whole chart, and how many were done within the
// tick itself (a new page every 60 samples: the tick handles the events
// around its scroll).
void BM_TickThroughEventLoop(benchmark::State& state) {
  auto form = MakeWindow(state.range(0));
  tarvo::bench::PaintWatch watch(tarvo::chart::PlotOf(form->chartClockSpeed));
  watch.DrainUntilPainted(*g_application);  // whatever is left from the start
  int light = 0;
  int whole = 0;
  int in_tick = 0;
  int undrawn = 0;
  for (auto _ : state) {
    const int paints = watch.Paints();
    form->tmrSpeedUpdateTimer();
    if (watch.Paints() != paints) {
      ++in_tick;
    } else if (!watch.DrainUntilPainted(*g_application)) {
      ++undrawn;
    } else if (watch.LastWasWhole()) {
      ++whole;
    } else {
      ++light;
    }
  }
  state.counters["light_n"] = light;
  state.counters["whole_n"] = whole;
  state.counters["in_tick_n"] = in_tick;
  state.counters["undrawn_n"] = undrawn;
  state.counters["points_drawn"] = static_cast<double>(form->chartClockSpeed.PointsDrawn());
  form->Destroy();
}
BENCHMARK(BM_TickThroughEventLoop)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// 0: no core clock; 1: the program's feed, probing on its own thread within
// its budget; 2: probing inline on the window's thread, one CPU per tick.
void BM_TickWithCoreClock(benchmark::State& state) {
  std::shared_ptr<tarvo::coreclock::CoreClockFeed> feed;
  if (state.range(0) == 1) feed = tarvo::coreclock::MakeBackgroundFeed();
  if (state.range(0) == 2) {
    tarvo::coreclock::ScheduleSettings unlimited;
    unlimited.burst_seconds = 1e9;
    feed = tarvo::coreclock::MakeInlineFeed(tarvo::coreclock::CoreClockServices{}, unlimited);
  }
  auto form = MakeWindow(100, feed);
  for (auto _ : state) form->tmrSpeedUpdateTimer();
  form->Destroy();
}
BENCHMARK(BM_TickWithCoreClock)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps the mean time of each run (and its processor time) so that main can
// print the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
      cpu_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> times;
  std::map<std::string, double> cpu_times;
};

}  // namespace

int main(int argc, char** argv) {
  tarvo::bench::BenchApplication application("bench_window", &argc, argv);
  g_application = &application.Get();
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double small = 0;
  double large = 0;
  for (const auto& [name_of_run, time] : reporter.times) {
    if (name_of_run.rfind("BM_TickAndRepaint/100/", 0) == 0) small = time;
    if (name_of_run.rfind("BM_TickAndRepaint/1000000/", 0) == 0) large = time;
  }
  double without = 0;
  double background = 0;
  double inline_probe = 0;
  for (const auto& [name_of_run, time] : reporter.times) {
    if (name_of_run.rfind("BM_TickWithCoreClock/0/", 0) == 0) without = time;
    if (name_of_run.rfind("BM_TickWithCoreClock/1/", 0) == 0) background = time;
    if (name_of_run.rfind("BM_TickWithCoreClock/2/", 0) == 0) inline_probe = time;
  }
  if (without > 0 && background > 0 && inline_probe > 0) {
    std::printf(
        "tick on the window's thread: %.1f us without the core clock, %.1f us with it (probing on its own "
        "thread), %.1f us probing inline\n",
        without, background, inline_probe);
  }
  if (small > 0 && large > 0) {
    std::printf("tick+repaint: %.1f us with 100 points held, %.1f us with 1,000,000 held; ratio %.2f\n",
                small, large, large / small);
  }
  for (const char* held : {"100", "1000000"}) {
    double forced = 0;
    double through_loop = 0;
    for (const auto& [name_of_run, time] : reporter.cpu_times) {
      if (name_of_run.rfind(std::string("BM_TickAndRepaint/") + held + "/", 0) == 0) forced = time;
      if (name_of_run.rfind(std::string("BM_TickThroughEventLoop/") + held + "/", 0) == 0)
        through_loop = time;
    }
    if (forced > 0 && through_loop > 0) {
      std::printf(
          "tick+repaint with %s points held, processor time: %.1f us drawn whole (forced), %.1f us through "
          "the "
          "event loop; ratio %.2f\n",
          held, forced, through_loop, through_loop / forced);
    }
  }
  benchmark::Shutdown();
  return 0;
}
