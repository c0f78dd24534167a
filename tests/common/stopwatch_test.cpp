/*
 * Drives TStopWatch with a scripted FakeSource, so the readings that matter are known in advance
 * and results can be worked out by hand. The source hands out queued readings in order and
 * journals the clock reads and priority changes; the recording busy-work writes into the same
 * journal, which lets a test compare the order of steps as one list. The tests set and read the
 * watch's fields directly, and cover intervals in each mode, calibration against a reference
 * interval, mode changes, and calibrations that fail and must leave the priorities and the old
 * calibration as they were.
 */
#include "common/stopwatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/date_time.h"
#include "tests/fakes/fake_source.h"

namespace tarvo {
namespace {

using testing::FakeSource;

// A wall-clock reading `ms` milliseconds after a fixed moment of an afternoon.
double Wall(std::int64_t ms) {
  // The date-time value counts in days, so milliseconds are added as a fraction of a day.
  return os::EncodeDateTime(2023, 3, 15, 14, 7, 31, 250) + static_cast<double>(ms) / os::kMillisecondsPerDay;
}

// Queues the calibration's wall clock: the start reading, then one reading per
// pass that moves on by `step_ms`, for `looks` passes.
void ScriptWallClock(FakeSource& source, int step_ms, int looks) {
  source.wall_clock.push_back(Wall(0));
  // The pass number is widened before the multiplication, so the product is formed in 64 bits.
  // With a step of 1 and 2 looks the queue holds the readings for 0, 1 and 2 ms.
  for (int pass = 1; pass <= looks; ++pass) source.wall_clock.push_back(Wall(std::int64_t{pass} * step_ms));
}

// Busy-work that costs nothing and writes "busy <n>" into the source's journal,
// so the journal shows it in order with the readings.
BusyWork Recorder(FakeSource& source) {
  // The source is captured by reference and must outlive every watch that holds this busy-work.
  return [&source](std::int32_t n) { source.journal.push_back("busy " + std::to_string(n)); };
}

std::string ClassEntry(os::PriorityClass priority) {
  return "class " + std::to_string(static_cast<std::uint32_t>(priority));
}
std::string ThreadEntry(os::ThreadPriority priority) {
  return "thread " + std::to_string(static_cast<int>(priority));
}

// The fixture is built anew for each test, so queues and journal entries never carry over from one
// test to the next.
class StopWatchTest : public ::testing::Test {
 protected:
  StopWatchTest() {
    source.perf_frequency = 10'000'000;
    // These levels are neither Normal nor the ones a calibration raises to, so a restore that
    // wrote fixed values would be noticed.
    source.priority_class = os::PriorityClass::High;
    source.thread_priority = os::ThreadPriority::AboveNormal;
    // Every wall-clock look moves on by one millisecond unless a test scripts it.
    source.last_wall = Wall(0);
    source.wall_step = 1.0 / os::kMillisecondsPerDay;
  }

  // The calibration keeps the saved levels, not defaults, and puts the thread back first.
  void ExpectPrioritiesRestored() const {
    EXPECT_EQ(source.priority_class, os::PriorityClass::High);
    EXPECT_EQ(source.thread_priority, os::ThreadPriority::AboveNormal);
    // The assertion guards the index below: with fewer than two entries, size() - 2 would wrap to
    // a huge unsigned value.
    ASSERT_GE(source.journal.size(), 2u);
    EXPECT_EQ(source.journal[source.journal.size() - 2], ThreadEntry(os::ThreadPriority::AboveNormal));
    EXPECT_EQ(source.journal.back(), ClassEntry(os::PriorityClass::High));
  }

  FakeSource source;
};

TEST_F(StopWatchTest, NewStopWatchIsIdleAndUncalibrated) {
  // This differs from the fixture's 10 MHz, which shows that the watch takes the frequency from
  // its source while it is constructed.
  source.perf_frequency = 3'579'545;
  TStopWatch watch(source, Recorder(source));
  EXPECT_EQ(watch.FCalibrationMs, 1000);
  EXPECT_EQ(watch.FTscFrequency, -1.0L);
  EXPECT_EQ(watch.FMode, smPerfCounter);
  EXPECT_EQ(watch.FPerfFrequency, 3'579'545);
  EXPECT_TRUE(watch.FHiResAvailable);
  EXPECT_FALSE(watch.FCalibrated);
  // In the counts, the elapsed time and the frequency, -1 means that there is no value yet. The
  // overhead starts at 0 instead, because it is subtracted from cycle counts.
  EXPECT_EQ(watch.FStartCount, -1);
  EXPECT_EQ(watch.FStopCount, -1);
  EXPECT_EQ(watch.FElapsed, -1.0L);
  EXPECT_EQ(watch.FTscOverhead, 0);
  EXPECT_TRUE(source.journal.empty()) << "construction must neither read nor calibrate";
}

struct IntervalCase {
  const char* name;
  TStopWatchMode mode;
  std::int64_t start;  // as the source delivers it (a tick count is below 2^32)
  std::int64_t stop;
  long double seconds;
};

class StopWatchIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(StopWatchIntervalTest, StopGivesTheIntervalInSecondsFromTheModesSource) {
  const IntervalCase c = GetParam();
  FakeSource source;
  source.perf_frequency = 10'000'000;
  TStopWatch watch(source, Recorder(source));
  // The mode is set through the field because SetMode would start a calibration for the time-stamp
  // counter while the frequency is still -1.
  watch.FMode = c.mode;
  // Calibration values as a calibration would leave them: 3 GHz and 40 cycles per read.
  watch.FTscFrequency = 3.0e9L;
  watch.FTscOverhead = 40;
  watch.FCalibrated = true;
  // All three sources get the same pair, and the journal tells which one was read. The casts cut
  // the largest performance counts to 32 bits, which does no harm because that mode never reads
  // the ticks.
  source.perf_counts = {c.start, c.stop};
  source.ticks = {static_cast<std::uint32_t>(c.start), static_cast<std::uint32_t>(c.stop)};
  source.cycles = {c.start, c.stop};

  watch.Start();
  EXPECT_EQ(watch.FStartCount, c.start);
  EXPECT_EQ(watch.FStartValue, static_cast<long double>(c.start));
  EXPECT_EQ(watch.FElapsed, -1.0L);
  EXPECT_EQ(watch.FStopCount, -1);

  const long double seconds = watch.Stop();
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(c.seconds), 1e-12);
  EXPECT_EQ(watch.FElapsed, seconds);
  EXPECT_EQ(watch.FStopCount, c.stop);
  const char* const reading = c.mode == smPerfCounter ? "qpc" : c.mode == smTickCount ? "tick" : "tsc";
  EXPECT_EQ(source.journal, (std::vector<std::string>{reading, reading}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StopWatchIntervalTest,
    ::testing::Values(
        // (stop - start) / performance frequency
        IntervalCase{"PerfCounter", smPerfCounter, 5'000, 25'005'000, 2.5L},
        IntervalCase{"PerfCounterLarge", smPerfCounter, 9'000'000'000'000'000'000, 9'000'000'000'036'000'000,
                     3.6L},
        // whole milliseconds / 1000; a reading above 2^31 stays positive (widened without sign)
        IntervalCase{"TickCount", smTickCount, 1'000, 1'017, 0.017L},
        IntervalCase{"TickCountHighHalf", smTickCount, 4'294'967'040, 4'294'967'295, 0.255L},
        // (cycles - overhead) / TSC frequency
        IntervalCase{"TimeStampCounter", smTimeStampCounter, 7'000'000'000, 10'000'000'040, 1.0L},
        IntervalCase{"TimeStampCounterOnlyOverhead", smTimeStampCounter, 100, 140, 0.0L}),
    [](const ::testing::TestParamInfo<IntervalCase>& param_info) {
      // gtest makes this text part of the test's name, so each case needs a unique name of
      // letters, digits or underscores.
      return std::string(param_info.param.name);
    });

TEST_F(StopWatchTest, TwoStopsAfterOneStartMeasureGrowingIntervalsFromTheSameStart) {
  TStopWatch watch(source, Recorder(source));
  // At 10 MHz the two stops lie 10,000 and 30,000 counts after the start, which is 1 ms and 3 ms.
  // Stop leaves the start count alone, so the second one does not measure from the first.
  source.perf_counts = {1'000, 11'000, 31'000};
  watch.Start();
  const long double first = watch.Stop();
  const long double second = watch.Stop();
  EXPECT_EQ(watch.FStartCount, 1'000);
  EXPECT_NEAR(static_cast<double>(first), 0.001, 1e-15);
  EXPECT_NEAR(static_cast<double>(second), 0.003, 1e-15);
  EXPECT_LT(first, second);
}

TEST_F(StopWatchTest, TickCountIntervalsAreWholeMilliseconds) {
  source.ticks = {500, 1'733, 1'733, 1'734};
  TStopWatch watch(source, Recorder(source));
  watch.SetMode(smTickCount);
  // The same watch runs twice: 1,733 - 500 gives 1,233 ms, then 1,734 - 1,733 gives 1 ms. The
  // second Start has to replace the readings of the first run.
  for (const long double expected : {1.233L, 0.001L}) {
    watch.Start();
    const long double seconds = watch.Stop();
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(expected), 1e-15);
    const long double ms = seconds * 1000.0L;
    EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(std::nearbyint(ms)), 1e-9);
  }
}

TEST_F(StopWatchTest, StopWithoutStartGivesNoValueAndReadsNothing) {
  TStopWatch watch(source, Recorder(source));
  EXPECT_EQ(watch.Stop(), -1.0L);
  EXPECT_EQ(watch.FElapsed, -1.0L);
  EXPECT_EQ(watch.FStopCount, -1);
  watch.SetMode(smTickCount);
  EXPECT_EQ(watch.Stop(), -1.0L);
  // The missing start is noticed before any clock is read, and changing to the tick count reads
  // nothing either.
  EXPECT_TRUE(source.journal.empty());
}

TEST_F(StopWatchTest, CalibrationTakesItsStepsInOrder) {
  ScriptWallClock(source, 1, 2);
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(1);
  watch.Calibrate();
  // The first busy-work runs before any reading, so its time falls in neither interval. The wall
  // clock only decides how long to spin; the reference interval itself comes from the two "qpc"
  // readings around it.
  const std::vector<std::string> expected = {
      ClassEntry(os::PriorityClass::Realtime),
      ThreadEntry(os::ThreadPriority::TimeCritical),
      "busy 35",
      "tsc",  // first cycle reading, before the reference interval
      "qpc",
      "now",
      "busy 33",
      "now",  // 1 ms: not past the length
      "busy 33",
      "now",  // 2 ms: past it
      "qpc",
      "tsc",  // second cycle reading, after the reference interval
      "tsc",
      "tsc",  // the read overhead
      ThreadEntry(os::ThreadPriority::AboveNormal),
      ClassEntry(os::PriorityClass::High),
  };
  EXPECT_EQ(source.journal, expected);
}

TEST_F(StopWatchTest, CalibrationDividesCyclesByTheReferenceInterval) {
  ScriptWallClock(source, 1, 2);
  source.perf_counts = {12'345, 12'345 + 10'010'000};  // 1.001 s at 10 MHz
  // The first pair spans 2,002,000,000 cycles, which over 1.001 s makes 2.0e9 per second. The
  // second pair is read back to back and gives the overhead, 42.
  source.cycles = {1'000'000, 1'000'000 + 2'002'000'000, 5'000'000'000, 5'000'000'042};
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(1);
  watch.Calibrate();
  EXPECT_NEAR(static_cast<double>(watch.FElapsed), 1.001, 1e-15);
  // The overhead is not taken off the cycles here: that would lower the result by about 42, far
  // beyond the tolerance.
  EXPECT_NEAR(static_cast<double>(watch.FTscFrequency), 2.0e9, 1e-3);
  EXPECT_EQ(watch.FTscOverhead, 42);
  EXPECT_TRUE(watch.FCalibrated);
  // A calibration keeps its reference readings in the watch's own start and stop counts, so it
  // overwrites a run in progress.
  EXPECT_EQ(watch.FStartCount, 12'345);
  EXPECT_EQ(watch.FStopCount, 12'345 + 10'010'000);
}

TEST_F(StopWatchTest, CalibrationWithoutPerformanceCounterUsesTheTickCount) {
  // This must come before the watch is built, because the constructor stores whether the counter
  // is available.
  source.has_perf_counter = false;
  ScriptWallClock(source, 1, 2);
  source.ticks = {4'294'966'000, 4'294'967'001};  // 1.001 s, high bit set
  source.cycles = {0, 3'003'000'000, 10, 30};
  TStopWatch watch(source, Recorder(source));
  EXPECT_FALSE(watch.FHiResAvailable);
  watch.SetCalibrationTime(1);
  watch.Calibrate();
  EXPECT_EQ(source.Count("qpc"), 0);
  EXPECT_EQ(source.Count("tick"), 2);
  // The reading is widened without sign; taken as a signed 32-bit value it would be -1,296. The
  // two ticks lie 1,001 ms apart, so 3,003,000,000 cycles make 3.0e9 per second.
  EXPECT_EQ(watch.FStartCount, 4'294'966'000);
  EXPECT_NEAR(static_cast<double>(watch.FTscFrequency), 3.0e9, 1e-3);
  EXPECT_EQ(watch.FTscOverhead, 20);
}

struct SpinCase {
  std::int32_t length_ms;
  int step_ms;  // how far the wall clock moves on per pass
  int passes;   // passes of busy-work 33 until a look finds a span past the length
};

class CalibrationSpinTest : public ::testing::TestWithParam<SpinCase> {};

TEST_P(CalibrationSpinTest, EndsAtTheFirstLookPastTheLength) {
  const SpinCase c = GetParam();
  // This suite does not derive from StopWatchTest, so apart from the wall clock the source keeps
  // the fake's own settings.
  FakeSource source;
  ScriptWallClock(source, c.step_ms, c.passes + 3);  // more than enough looks
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(c.length_ms);
  watch.Calibrate();
  EXPECT_EQ(source.Count("busy 33"), c.passes);
  EXPECT_EQ(source.Count("now"), c.passes + 1);
  // The script holds passes + 4 readings, counting the start, and the calibration takes passes + 1
  // of them. Three left over means that it did not look again after the span was exceeded.
  EXPECT_EQ(source.wall_clock.size(), 3u) << "looks left over";
  EXPECT_EQ(source.Count("busy 35"), 1);
}

// The length is compared only after a pass, so even a negative length costs one. With steps of 500
// ms the looks find 500, 1000 and 1500; 1000 is not past the length, so the third pass ends the
// spin.
INSTANTIATE_TEST_SUITE_P(Lengths, CalibrationSpinTest,
                         ::testing::Values(SpinCase{1000, 1, 1001},  // 1000 ms still spins, 1001 ends
                                           SpinCase{100, 1, 101}, SpinCase{1000, 7, 143},  // 994, then 1001
                                           SpinCase{1000, 500, 3}, SpinCase{0, 1, 1},
                                           SpinCase{-1, 0, 1},  // clock standing still: one pass
                                           SpinCase{-1000, 1, 1}));

TEST_F(StopWatchTest, GetTscFrequencyCalibratesOnFirstUseAndWhenForced) {
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(2);
  source.cycle_step = 1'000'000;
  const long double first = watch.GetTscFrequency(false);
  // Each calibration runs the busy-work with 35 exactly once, so this count is the number of
  // calibrations.
  EXPECT_EQ(source.Count("busy 35"), 1);
  EXPECT_GT(first, 0.0L);
  EXPECT_EQ(watch.FTscFrequency, first);

  source.cycle_step = 2'000'000;  // a recalibration would now give another value
  EXPECT_EQ(watch.GetTscFrequency(false), first);
  EXPECT_EQ(source.Count("busy 35"), 1);

  const long double forced = watch.GetTscFrequency(true);
  EXPECT_EQ(source.Count("busy 35"), 2);
  EXPECT_NE(forced, first);
  watch.GetTscFrequency(true);
  EXPECT_EQ(source.Count("busy 35"), 3);
}

TEST_F(StopWatchTest, GetTscFrequencyTestsTheMarkerNotTheFlag) {
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(2);
  watch.FCalibrated = true;  // flag set, frequency still -1.0: calibrates
  watch.GetTscFrequency(false);
  EXPECT_EQ(source.Count("busy 35"), 1);

  TStopWatch other(source, Recorder(source));
  other.FTscFrequency = 1.5e9L;  // a value, flag clear: no calibration
  EXPECT_EQ(other.GetTscFrequency(false), 1.5e9L);
  // Both watches write into the same journal, so an unchanged count of 1 shows that the second one
  // did not calibrate.
  EXPECT_EQ(source.Count("busy 35"), 1);
}

TEST_F(StopWatchTest, TimeStampCounterModeCalibratesOnlyTheFirstTime) {
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(2);
  watch.SetMode(smTimeStampCounter);
  EXPECT_EQ(source.Count("busy 35"), 1);
  EXPECT_TRUE(watch.FCalibrated);
  const long double frequency = watch.FTscFrequency;
  // SetMode resets the readings that the calibration used.
  EXPECT_EQ(watch.FStartCount, -1);
  EXPECT_EQ(watch.FStopCount, -1);
  EXPECT_EQ(watch.FElapsed, -1.0L);
  EXPECT_EQ(watch.FStartValue, -1.0L);

  // The stored frequency has to survive a change to the other modes and back, or the last call
  // would calibrate again.
  watch.SetMode(smPerfCounter);
  watch.SetMode(smTickCount);
  watch.SetMode(smTimeStampCounter);
  EXPECT_EQ(source.Count("busy 35"), 1);
  EXPECT_EQ(watch.FTscFrequency, frequency);
  EXPECT_EQ(watch.FMode, smTimeStampCounter);
}

TEST_F(StopWatchTest, SetModeResetsARunButKeepsTheCalibration) {
  TStopWatch watch(source, Recorder(source));
  watch.FTscFrequency = 2.0e9L;
  watch.FTscOverhead = 17;
  // A full run gives the fields values other than -1, so that the reset below can be seen.
  watch.Start();
  watch.Stop();
  watch.SetMode(smTickCount);
  EXPECT_EQ(watch.FStartCount, -1);
  EXPECT_EQ(watch.FStopCount, -1);
  EXPECT_EQ(watch.FElapsed, -1.0L);
  EXPECT_EQ(watch.FStartValue, -1.0L);
  EXPECT_EQ(watch.FTscFrequency, 2.0e9L);
  EXPECT_EQ(watch.FTscOverhead, 17);
}

TEST_F(StopWatchTest, WithoutPerformanceCounterOnlyThatModeIsRefused) {
  source.has_perf_counter = false;
  TStopWatch watch(source, Recorder(source));
  EXPECT_FALSE(watch.FHiResAvailable);
  watch.SetMode(smTickCount);
  source.ticks = {777};
  watch.Start();

  try {
    watch.SetMode(smPerfCounter);
    ADD_FAILURE() << "no exception";
  } catch (const EHiResNotAvailable& e) {
    EXPECT_EQ(e.Message, "High resolution timer is not available");
    EXPECT_STREQ(e.what(), "High resolution timer is not available");
  }
  // The refusal comes before anything is changed, so the old mode stays and the run started at 777
  // could still be stopped.
  EXPECT_EQ(watch.FMode, smTickCount);
  EXPECT_EQ(watch.FStartCount, 777);

  // The time-stamp counter mode works too, calibrated against the tick count.
  watch.SetCalibrationTime(2);
  watch.SetMode(smTimeStampCounter);
  EXPECT_TRUE(watch.FCalibrated);
  EXPECT_EQ(source.Count("qpc"), 0);
}

// Ways a calibration can end early; the priorities come back in every one.
struct FailureCase {
  const char* name;
  // It runs once the watch exists, so it can change the watch's fields as well as the source.
  void (*arrange)(FakeSource&, TStopWatch&, int& busy_calls_before_throw);
  const char* message;  // of the exception that reaches the caller
};

TEST_F(StopWatchTest, CalibrationFailuresRestorePrioritiesAndKeepTheOldCalibration) {
  // In the first case, call 1 is the busy-work with 35 and calls 2 and 3 belong to the spin. The
  // exception therefore strikes inside the reference interval, with the priorities raised.
  const FailureCase cases[] = {
      {"busy-work throws", [](FakeSource&, TStopWatch&, int& throw_at) { throw_at = 3; }, "busy-work failed"},
      {"perf counter stands still",
       [](FakeSource& s, TStopWatch&, int&) {
         s.perf_counts = {5'000, 5'000};
       },
       "Calibration failed: the reference interval measured zero."},
      {"tick count stands still",
       [](FakeSource& s, TStopWatch& w, int&) {
         s.has_perf_counter = false;
         // The watch stored the availability when it was built, so clearing the source's flag
         // alone would not move it to the tick count.
         w.FHiResAvailable = false;
         s.ticks = {42, 42};
       },
       "Calibration failed: the reference interval measured zero."},
      {"tick count wraps",
       [](FakeSource& s, TStopWatch& w, int&) {
         s.has_perf_counter = false;
         w.FHiResAvailable = false;
         // The 32-bit count passes its end and restarts from 0, so 796 ms lie between these
         // readings. The plain difference is negative, and the calibration raises instead of
         // correcting for the wrap.
         s.ticks = {4'294'967'000, 500};
       },
       "Calibration failed: the reference clock went backwards."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new source drops the last case's queues and journal, but also the fixture's settings, so
    // the levels and the wall clock are set again.
    source = FakeSource();
    source.priority_class = os::PriorityClass::High;
    source.thread_priority = os::ThreadPriority::AboveNormal;
    source.last_wall = Wall(0);
    source.wall_step = 1.0 / os::kMillisecondsPerDay;
    // The call count starts from 1 and never equals -1, so the busy-work throws only when a case
    // sets this. The lambda holds it by reference and sees a value assigned after the watch was
    // made.
    int throw_at = -1;
    int busy_calls = 0;
    TStopWatch watch(source, [&](std::int32_t n) {
      source.journal.push_back("busy " + std::to_string(n));
      if (++busy_calls == throw_at) throw std::runtime_error("busy-work failed");
    });
    watch.SetCalibrationTime(5);
    watch.FTscFrequency = 1.5e9L;  // an earlier calibration
    watch.FTscOverhead = 33;
    watch.FCalibrated = true;
    c.arrange(source, watch, throw_at);

    try {
      watch.Calibrate();
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(watch.FTscFrequency, 1.5e9L);
    EXPECT_EQ(watch.FTscOverhead, 33);
    EXPECT_TRUE(watch.FCalibrated);
    // One raise proves that the failure came after the priorities had changed, so the restore
    // checked next had something to undo.
    EXPECT_EQ(source.Count(ClassEntry(os::PriorityClass::Realtime)), 1) << "was raised";
    ExpectPrioritiesRestored();
  }
}

TEST_F(StopWatchTest, FailedFirstCalibrationLeavesTheStopWatchUncalibrated) {
  // Equal readings make a reference interval of zero, which the calibration started by SetMode
  // rejects.
  source.perf_counts = {9, 9};
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(2);
  EXPECT_THROW(watch.SetMode(smTimeStampCounter), Exception);
  EXPECT_FALSE(watch.FCalibrated);
  EXPECT_EQ(watch.FTscFrequency, -1.0L);
  ExpectPrioritiesRestored();
  // The previous mode stays, with no run in progress: Stop has nothing to measure.
  EXPECT_EQ(watch.FMode, smPerfCounter);
  // The failed calibration had read 9 as its start. That value must be gone, or the Stop below
  // would measure from it.
  EXPECT_EQ(watch.FStartCount, -1);
  EXPECT_EQ(watch.FStopCount, -1);
  EXPECT_EQ(watch.FElapsed, -1.0L);
  EXPECT_EQ(watch.Stop(), -1.0L);
}

TEST_F(StopWatchTest, SuccessfulCalibrationRestoresPriorities) {
  TStopWatch watch(source, Recorder(source));
  watch.SetCalibrationTime(3);
  // The two restore entries have to be the last in the journal, so every reading of the
  // calibration is taken at the raised priorities.
  watch.GetTscFrequency(true);
  ExpectPrioritiesRestored();
}

}  // namespace
}  // namespace tarvo
