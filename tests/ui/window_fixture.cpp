/*
 * Builds the real window on a scripted machine and supplies the readings it will take. The Queue
 * methods append to the source's separate queues and advance perf_now, cycles_now and wall_now, so
 * each interval begins where the last one ended. Readings must therefore be queued before the
 * window asks for them and in the order it takes them. Create queues the start-up estimate, then
 * constructs the form and runs its creation, and TearDown destroys the form while the fixture is
 * still alive.
 */
#include "tests/ui/window_fixture.h"

#include <cmath>
#include <memory>

namespace tarvo::testing {

namespace {

// A function-local static is made on first use, so it does not depend on the order in which other
// files' statics are set up.
std::unique_ptr<gui::Application>& ApplicationSlot() {
  static std::unique_ptr<gui::Application> application;
  return application;
}

// The application goes before the program ends: the toolkit's own statics
// (the input devices that key events create, for one) must still be there
// when it does.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ApplicationSlot().reset(); }
};
::testing::Environment* const kApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

// argc and argv are static because a toolkit such as Qt keeps referring to them for as long as the
// application lives. The title is set again on every call, so each test starts with the same one.
gui::Application& TestApplication() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  auto& application = ApplicationSlot();
  if (!application) application = std::make_unique<gui::Application>(argc, argv);
  application->SetTitle("TARVO CPU Speed");
  return *application;
}

void WindowTest::SetUp() {
  TestApplication();
  text::SetFormatSettings(EnglishSettings());
  source.perf_frequency = kPerfFrequency;
  source.SetVendor("GenuineIntel");
  source.last_perf = perf_now;
  source.last_cycles = cycles_now;
}

void WindowTest::TearDown() {
  // A test that never called Create has no form to destroy.
  if (form) {
    form->Destroy();
    form.reset();
  }
  text::SetFormatSettings(text::FormatSettings::Default());
}

TfrmCPUSpeed& WindowTest::Create(std::vector<std::string> arguments, double estimate_mhz) {
  WindowServices services;
  services.source = &source;
  // The callbacks capture the fixture, which is valid because TearDown resets the form before the
  // fixture's members go.
  services.busy = [this](std::int32_t n) { busy_work.push_back(n); };
  services.arguments = std::move(arguments);
  services.process_messages = [this] { ++process_messages_calls; };
  services.terminate = [this] { ++terminate_calls; };
  services.headless = [this] { return headless; };
  coreclock::ScheduleSettings unlimited;
  unlimited.burst_seconds = 1e9;
  core_feed = std::make_shared<FakeFeed>(coreclock::MakeInlineFeed(core.Services(), unlimited));
  services.core_clock = core_feed;
  // Must come before CreateForm, whose creation handler takes these readings. Zero queues nothing,
  // for start-ups that time no interval.
  if (estimate_mhz > 0) QueueEstimate(estimate_mhz);
  form = std::make_unique<TfrmCPUSpeed>(std::move(services));
  TestApplication().CreateForm(*form);
  return *form;
}

// With the default second, 600 MHz becomes 600,000,000 cycles over 10,000,000 counter ticks.
void WindowTest::QueueEstimate(double mhz, double seconds) {
  QueueEnclosedInterval(static_cast<std::int64_t>(std::llround(mhz * 1e6 * seconds)),
                        static_cast<std::int64_t>(std::llround(seconds * kPerfFrequency)));
}

void WindowTest::QueueEnclosedInterval(std::int64_t cycles, std::int64_t perf_ticks) {
  source.cycles.push_back(cycles_now);
  source.perf_counts.push_back(perf_now);
  perf_now += perf_ticks;
  cycles_now += cycles;
  source.perf_counts.push_back(perf_now);
  source.cycles.push_back(cycles_now);
}

void WindowTest::QueueCalibration(double mhz) {
  constexpr double kReferenceSeconds = 0.125;
  constexpr double kMillisecondsPerDay = 86'400'000.0;
  // At 600 MHz the span is 1,250,000 ticks and 75,000,000 cycles.
  const auto span = static_cast<std::int64_t>(std::llround(kReferenceSeconds * kPerfFrequency));
  const auto cycles = static_cast<std::int64_t>(std::llround(mhz * 1e6 * kReferenceSeconds));
  source.cycles.push_back(cycles_now);
  source.perf_counts.push_back(perf_now);
  source.wall_clock.push_back(wall_now);
  // The wall clock counts in days, so milliseconds are divided by the length of a day.
  wall_now += 101.5 / kMillisecondsPerDay;
  source.wall_clock.push_back(wall_now);
  perf_now += span;
  cycles_now += cycles;
  source.perf_counts.push_back(perf_now);
  source.cycles.push_back(cycles_now);
  // The overhead: two readings 40 cycles apart.
  source.cycles.push_back(cycles_now + 10);
  source.cycles.push_back(cycles_now + 50);
  // Moves on to the second overhead reading, so the cycle counter never runs backwards.
  cycles_now += 50;
}

void WindowTest::QueuePrimingTick() {
  source.cycles.push_back(cycles_now);
  source.perf_counts.push_back(perf_now);
}

// Each value is queued twice, to close this interval and to open the next without a gap. A priming
// tick must come first to give the starting point.
void WindowTest::QueueTimedTick(long double hz, double seconds) {
  const auto span = static_cast<std::int64_t>(std::llround(seconds * kPerfFrequency));
  perf_now += span;
  cycles_now += static_cast<std::int64_t>(std::llround(static_cast<double>(hz) * seconds));
  source.perf_counts.push_back(perf_now);
  source.cycles.push_back(cycles_now);
  source.cycles.push_back(cycles_now);
  source.perf_counts.push_back(perf_now);
}

}  // namespace tarvo::testing
