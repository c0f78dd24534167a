// The real window, built offscreen on a scripted machine. Dialogs are answered
// by a hook, busy-work is recorded instead of run, and Terminate is counted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/text/format.h"
#include "tests/fakes/fake_core_clock.h"
#include "tests/fakes/fake_feed.h"
#include "tests/fakes/fake_source.h"
#include "tests/fakes/locale_settings.h"
#include "ui/cpu_speed_form.h"

namespace tarvo::testing {

// One toolkit application for the whole test program.
gui::Application& TestApplication();

class WindowTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kPerfFrequency = 10'000'000;

  void SetUp() override;
  void TearDown() override;

  // Build the window and run its creation handler as the application does.
  // The start-up estimate measures `estimate_mhz`.
  TfrmCPUSpeed& Create(std::vector<std::string> arguments = {}, double estimate_mhz = 600.0);

  // Queue the readings of one timed sampler tick that measures `hz` over
  // `seconds` (the stop, the counter, then the counter and start that open
  // the next interval).
  void QueueTimedTick(long double hz, double seconds = 1.0);
  // Queue the readings of a priming tick (counter, then start).
  void QueuePrimingTick();
  // Queue a reading pair for the start-up estimate.
  void QueueEstimate(double mhz, double seconds = 1.0);
  // Queue the readings of an interval whose counter readings enclose the
  // stopwatch's (counter, start, stop, counter), as the start-up estimate and
  // the one-shot measurement take them.
  void QueueEnclosedInterval(std::int64_t cycles, std::int64_t perf_ticks);
  // Queue the readings of one calibration of 100 ms that measures exactly
  // `mhz` MHz: the first counter reading, the reference start, the wall clock
  // at the start and 101.5 ms later (one pass of the spin), the reference stop
  // 0.125 s after the start (a span that divides without rounding, so halves
  // stay halves), the second counter reading and the two overhead readings.
  void QueueCalibration(double mhz);

  // Run one sampler tick as the timer would.
  void Tick() { form->tmrSpeedUpdateTimer(); }

  FakeSource source;
  // The core clock beside the read-out runs on a scripted machine of its own,
  // inline and without a budget, so it never touches the window's readings.
  FakeSource core_source;
  FakeMachine core_machine;
  FakeCore core{core_source, core_machine};
  // The window's core-clock feed (made by Create): the inline feed on `core`,
  // with the rates and requests the window asks of it recorded.
  std::shared_ptr<FakeFeed> core_feed;
  std::unique_ptr<gui::DialogHook> dialogs = std::make_unique<gui::DialogHook>();
  std::vector<std::int32_t> busy_work;
  int terminate_calls = 0;
  // What the window is told: no person can see it (the unattended mode).
  bool headless = false;
  int process_messages_calls = 0;
  std::unique_ptr<TfrmCPUSpeed> form;

  std::int64_t perf_now = 5'000'000;
  std::int64_t cycles_now = 1'000'000'000;
  double wall_now = 45000.0;
};

}  // namespace tarvo::testing
