// The core-clock window on its own, as the main window makes it, with a real
// session on a scripted feed and a history that starts at a known time: each sample of the
// window's timer takes in the batch of results a test queued for it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "coreclock/core_clock.h"
#include "corewatch/session.h"
#include "corewatch/watch.h"
#include "platform/gui/dialogs.h"
#include "platform/text/format.h"
#include "tests/fakes/core_clock_results.h"
#include "tests/fakes/fake_feed.h"
#include "tests/fakes/fake_load_system.h"
#include "tests/fakes/locale_settings.h"
#include "tests/ui/window_fixture.h"
#include "ui/core_clock_window.h"

namespace tarvo::testing {

// The history's start: the chart's time 0.
inline constexpr double kCoreClockStart = 1714564800.0;  // 2024-05-01T12:00:00Z

// A probe of `cpu` that ended `seconds` after the start and gave `hz`.
inline coreclock::CoreClockResult MeasuredProbe(int cpu, double seconds, double hz,
                                                double uncertainty = 0.004) {
  return MeasuredResult(cpu, kCoreClockStart + seconds, hz, uncertainty);
}

// The same with the clock's movement over the minute before it: its 10th and
// 90th percentile (and lowest and highest 5 % beyond them).
inline coreclock::CoreClockResult MovedProbe(int cpu, double seconds, double hz, double p10_hz,
                                             double p90_hz) {
  coreclock::CoreClockResult result = MeasuredProbe(cpu, seconds, hz, 0.001);
  coreclock::Movement movement;
  movement.lookback_seconds = 60;
  movement.seconds = 59;
  movement.figures = 60;
  movement.lowest_hz = p10_hz * 0.95;
  movement.p10_hz = p10_hz;
  movement.median_hz = hz;
  movement.p90_hz = p90_hz;
  movement.highest_hz = p90_hz * 1.05;
  result.movement = movement;
  return result;
}

// A probe whose check withheld the figure.
inline coreclock::CoreClockResult DisagreeingProbe(int cpu, double seconds) {
  return DisagreeingResult(cpu, kCoreClockStart + seconds);
}

// The window made, not yet opened; a test opens it as the main window does.
class CoreClockWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    text::SetFormatSettings(EnglishSettings());
    corewatch::CoreClockWindowServices services;
    services.session = &session;
    // The load test's window runs on scripted machines.
    services.load_test.load = &load_system;
    services.load_test.counter = &counter_system;
    window = std::make_unique<corewatch::CoreClockWindow>(std::move(services));
  }
  void TearDown() override {
    window.reset();
    text::SetFormatSettings(text::FormatSettings::Default());
  }

  // One sample of the window's timer, as the toolkit delivers it, that
  // probes `batch`; whether the timer ran.
  bool Sample(std::vector<coreclock::CoreClockResult> batch) {
    feed->batches.push_back(std::move(batch));
    return window->tmrSample.Fire();
  }
  // The main window's sample: the counter rate over it.
  void CounterRate(double seconds, double hz) {
    session.History().AddCounterRate(kCoreClockStart + seconds, hz);
  }

  // The table as the window shows it, row by row.
  std::vector<std::vector<std::string>> TableShown() const {
    std::vector<std::vector<std::string>> rows;
    const gui::Table& table = window->tblCpus;
    for (int r = 0; r < table.RowCount(); ++r) {
      std::vector<std::string> row;
      for (std::size_t c = 0; c < table.Columns().size(); ++c) {
        row.push_back(table.Cell(r, static_cast<int>(c)));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // What the chart holds: each series' title and points.
  struct SeriesShown {
    std::string title;
    std::vector<double> x, y;
    bool operator==(const SeriesShown&) const = default;
  };
  std::vector<SeriesShown> ChartShown() const {
    std::vector<SeriesShown> shown;
    const chart::Chart& model = window->chartCoreClock.Model();
    for (std::size_t s = 0; s < model.SeriesCount(); ++s) {
      const chart::LineSeries& series = model.SeriesAt(s);
      SeriesShown line{series.Title(), {}, {}};
      for (std::size_t i = 0; i < series.Count(); ++i) {
        line.x.push_back(series.XValue(i));
        line.y.push_back(series.YValue(i));
      }
      shown.push_back(line);
    }
    return shown;
  }
  // The chart's line of a series by its title (null when there is none).
  const chart::LineSeries* Line(const std::string& title) const {
    const chart::Chart& model = window->chartCoreClock.Model();
    for (std::size_t s = 0; s < model.SeriesCount(); ++s) {
      // A CPU's line is named with what its band shows after its name: "CPU 0 (band: ...)".
      const std::string& held = model.SeriesAt(s).Title();
      if (held == title || held.starts_with(title + " (")) return &model.SeriesAt(s);
    }
    return nullptr;
  }
  std::pair<double, double> BottomRange() const {
    return window->chartCoreClock.Model().BottomAxis().VisibleRange();
  }

  std::shared_ptr<FakeFeed> feed = std::make_shared<FakeFeed>();
  // The session the main window would hold, on the scripted feed, its history starting at kCoreClockStart.
  corewatch::CoreClockSession session{{feed, [] { return kCoreClockStart; }}};
  gui::DialogHook dialogs;
  ScriptedLoadSystem load_system;
  ScriptedCounterSystem counter_system;
  std::unique_ptr<corewatch::CoreClockWindow> window;
};

}  // namespace tarvo::testing
