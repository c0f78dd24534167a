// The chart with several series on the Qt backend: adding one point to each
// of 1, 2, 8 and 64 timed series with bands and repainting, with 10^3, 10^5
// and 10^6 points held per chart (split over the series), a point a second
// per series and the last 300 seconds in view. The held points stay within
// 10 % of the figure: once the series have grown by that much, their oldest
// points are taken away (Assign, outside the timing), as a bounded history
// does.
//
// Each run also measures the memory that the points take (bytes per point
// held, from the allocator's figures before and after filling): the model's
// own, and the plot's copy (QCustomPlot keeps one of each line's points; the
// bands are drawn from the model). And what replacing all points costs
// (Assign and the repaint that takes them again).
//
// The last lines print, side by side, the time per add and repaint for each
// number of series with 10^3, 10^5 and 10^6 points held, and the ratio of
// 10^6 to 10^5 (the same points in view): about 1 when the cost follows the
// points in view and not the points held.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <qcustomplot.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/qt_bench_main.h"
#include "platform/chart/chart_view.h"
#include "platform/chart/chart_view_qt.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"

namespace {

using tarvo::chart::Chart;
using tarvo::chart::ChartView;
using tarvo::chart::LineSeries;
using tarvo::chart::SeriesKind;
using tarvo::chart::SeriesPoints;

tarvo::gui::Application* g_application = nullptr;

constexpr double kSecondsInView = 300.0;

// Bytes the allocator has handed out, mapped blocks included.
double BytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// A core clock's figure of CPU `cpu` at second `t`, and its band.
double Mhz(std::size_t cpu, std::int64_t t) {
  return 3000.0 + static_cast<double>(cpu % 7) * 40.0 +
         static_cast<double>((t * 37 + static_cast<std::int64_t>(cpu)) % 50);
}

void AddPoint(LineSeries& series, std::size_t cpu, std::int64_t t) {
  const double mhz = Mhz(cpu, t);
  series.AddXY(static_cast<double>(t), mhz, mhz - 12.0, mhz + 12.0);
}

// The chart's series: the first turned into a timed one with a band, the
// others added; each CPU's points at 0, 1, 2, ... seconds.
void Fill(Chart& chart, std::size_t series_count, std::int64_t per_series) {
  chart.Series().SetKind(SeriesKind::Timed, true);
  chart.Series().SetStyle(tarvo::chart::DistinctStyle(0));
  for (std::size_t i = 1; i < series_count; ++i) {
    chart.AddSeries(SeriesKind::Timed, true).SetStyle(tarvo::chart::DistinctStyle(i));
  }
  for (std::size_t i = 0; i < series_count; ++i) {
    for (std::int64_t t = 0; t < per_series; ++t) AddPoint(chart.SeriesAt(i), i, t);
  }
}

// The series without their oldest `drop` points.
void DropOldest(LineSeries& series, std::size_t drop) {
  SeriesPoints points;
  const std::size_t count = series.Count();
  for (std::size_t i = drop; i < count; ++i) {
    points.x.push_back(series.XValue(i));
    points.y.push_back(series.YValue(i));
    points.low.push_back(series.LowValue(i));
    points.high.push_back(series.HighValue(i));
  }
  series.Assign(std::move(points));
}

struct Window {
  std::unique_ptr<tarvo::gui::Form> form;
  std::unique_ptr<ChartView> view;
};

Window MakeWindow() {
  Window window;
  window.form = std::make_unique<tarvo::gui::Form>();
  window.form->SetBounds(0, 0, 808, 427);
  window.view = std::make_unique<ChartView>(*window.form);
  window.view->SetAlign(tarvo::gui::Align::Client);
  window.view->LeftAxis().SetMinMax(2900, 3400);
  window.view->LeftAxis().SetTitle("MHz");
  window.view->BottomAxis().SetTitle("Seconds");
  window.form->Show();
  window.view->Repaint();
  g_application->ProcessMessages();
  // Without the focus (the window gave it to its only control): its frame is
  // drawn over every repaint, as the style draws it, which is not what is
  // measured here.
  tarvo::chart::PlotOf(*window.view)->clearFocus();
  g_application->ProcessMessages();
  return window;
}

void ShowLatest(ChartView& view, std::int64_t t) {
  view.BottomAxis().SetMinMax(static_cast<double>(t) - kSecondsInView, static_cast<double>(t));
}

// Bytes per point of a model alone, filled as the benchmark fills it.
double ModelBytesPerPoint(std::size_t series_count, std::int64_t per_series) {
  const double before = BytesInUse();
  double bytes = 0;
  {
    Chart chart;
    Fill(chart, series_count, per_series);
    bytes = BytesInUse() - before;
  }
  return bytes / static_cast<double>(per_series * static_cast<std::int64_t>(series_count));
}

void BM_AddAndRepaint(benchmark::State& state) {
  const auto series_count = static_cast<std::size_t>(state.range(0));
  const std::int64_t held = state.range(1);
  const std::int64_t per_series = held / static_cast<std::int64_t>(series_count);
  const double model_bytes = ModelBytesPerPoint(series_count, per_series);

  Window window = MakeWindow();
  ChartView& view = *window.view;
  const double before = BytesInUse();
  Fill(view.Model(), series_count, per_series);
  std::int64_t t = per_series - 1;
  ShowLatest(view, t);
  view.Repaint();
  const double points = static_cast<double>(per_series * static_cast<std::int64_t>(series_count));
  const double view_bytes = (BytesInUse() - before) / points;

  // Taken away again once each series has grown by a tenth.
  const std::int64_t growth = std::max<std::int64_t>(per_series / 10, 1);
  std::int64_t grown = 0;
  for (auto _ : state) {
    ++t;
    for (std::size_t i = 0; i < series_count; ++i) AddPoint(view.Model().SeriesAt(i), i, t);
    ShowLatest(view, t);
    view.Repaint();
    if (++grown >= growth) {
      state.PauseTiming();
      for (std::size_t i = 0; i < series_count; ++i)
        DropOldest(view.Model().SeriesAt(i), static_cast<std::size_t>(grown));
      view.Repaint();  // the plot takes the points again here, not in the timing
      grown = 0;
      state.ResumeTiming();
    }
  }
  state.counters["points_in_view"] = static_cast<double>(view.PointsDrawn());
  state.counters["model_B_per_pt"] = model_bytes;
  state.counters["plot_B_per_pt"] = view_bytes - model_bytes;
  window.view.reset();
  window.form.reset();
}

// Replacing every point of every series (a history thinned at once) and the
// repaint that takes them again.
void BM_ReplaceAndRepaint(benchmark::State& state) {
  const auto series_count = static_cast<std::size_t>(state.range(0));
  const std::int64_t held = state.range(1);
  const std::int64_t per_series = held / static_cast<std::int64_t>(series_count);
  Window window = MakeWindow();
  ChartView& view = *window.view;
  Fill(view.Model(), series_count, per_series);
  ShowLatest(view, per_series - 1);
  view.Repaint();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<SeriesPoints> replacements(series_count);
    for (std::size_t i = 0; i < series_count; ++i) {
      const LineSeries& series = view.Model().SeriesAt(i);
      for (std::size_t p = 0; p < series.Count(); ++p) {
        replacements[i].x.push_back(series.XValue(p));
        replacements[i].y.push_back(series.YValue(p) + 1.0);
        replacements[i].low.push_back(series.LowValue(p));
        replacements[i].high.push_back(series.HighValue(p) + 2.0);
      }
    }
    state.ResumeTiming();
    for (std::size_t i = 0; i < series_count; ++i)
      view.Model().SeriesAt(i).Assign(std::move(replacements[i]));
    view.Repaint();
  }
  window.view.reset();
  window.form.reset();
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t series : {1, 2, 8, 64}) {
    for (const std::int64_t held : {1'000, 100'000, 1'000'000}) benchmark->Args({series, held});
  }
}

// Three runs of each, the median reported: the machine is shared.
BENCHMARK(BM_AddAndRepaint)
    ->Apply(Sizes)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReplaceAndRepaint)
    ->Args({1, 1'000'000})
    ->Args({64, 1'000'000})
    ->Args({64, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Keeps each run's time and counters for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      Result& result = results[run.benchmark_name()];
      result.time = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
    }
  }
  struct Result {
    double time = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Result> results;

  // The median of the runs whose name begins with `prefix`.
  const Result* Find(const std::string& prefix) const {
    for (const auto& [name, result] : results) {
      if (name.rfind(prefix, 0) == 0 && IsMedian(name)) return &result;
    }
    return nullptr;
  }
  static bool IsMedian(const std::string& name) {
    const std::string suffix = "_median";
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  tarvo::bench::BenchApplication application("bench_chart", &argc, argv);
  g_application = &application.Get();
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf(
      "\nadd a point to each series + repaint, us (points in view); bytes per point of 10^6 held (model, "
      "plot's copy)\n");
  std::printf("%6s %17s %17s %17s %12s %8s %8s\n", "series", "10^3 held", "10^5 held", "10^6 held",
              "10^6 / 10^5", "model B", "plot B");
  for (const int series : {1, 2, 8, 64}) {
    const std::string prefix = "BM_AddAndRepaint/" + std::to_string(series) + "/";
    const auto* small = reporter.Find(prefix + "1000/");
    const auto* medium = reporter.Find(prefix + "100000/");
    const auto* large = reporter.Find(prefix + "1000000/");
    if (small == nullptr || medium == nullptr || large == nullptr) continue;
    const auto cell = [](const RecordingReporter::Result& result) {
      char text[32];
      std::snprintf(text, sizeof text, "%.0f (%.0f)", result.time, result.counters.at("points_in_view"));
      return std::string(text);
    };
    std::printf("%6d %17s %17s %17s %12.2f %8.1f %8.1f\n", series, cell(*small).c_str(),
                cell(*medium).c_str(), cell(*large).c_str(), large->time / medium->time,
                large->counters.at("model_B_per_pt"), large->counters.at("plot_B_per_pt"));
  }
  for (const auto& [name_of_run, result] : reporter.results) {
    if (name_of_run.rfind("BM_ReplaceAndRepaint/", 0) != 0 || !RecordingReporter::IsMedian(name_of_run))
      continue;
    std::printf("replace all points + repaint, %s: %.1f ms\n", name_of_run.c_str() + 21, result.time);
  }
  benchmark::Shutdown();
  return 0;
}
