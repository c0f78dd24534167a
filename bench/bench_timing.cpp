// Costs of the timing primitives: a cycle reading as the program takes it
// (through the machine binding, os::HardwareSource::ReadCycles, a virtual call)
// and ReadTSC, each against a bare RDTSC; a stopwatch Start+Stop on the machine
// itself; and the busy-work at the arguments the program uses, with its call count.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/cycle_counter.h"
#include "common/stopwatch.h"
#include "platform/os/hardware_source.h"

namespace {

// The path of every cycle reading in the sampler, the logger, the one-shot
// measurement and the stopwatch: a call through the HardwareSource reference
// that they hold. The reference is laundered so that the compiler cannot see
// which class it is and inline the call away, just as it cannot in the program.
void BM_MachineBinding(benchmark::State& state) {
  tarvo::os::HardwareSource* source = &tarvo::os::RealSource();
  benchmark::DoNotOptimize(source);
  for (auto _ : state) benchmark::DoNotOptimize(source->ReadCycles());
}
BENCHMARK(BM_MachineBinding);

void BM_ReadTSC(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tarvo::ReadTSC());
}
BENCHMARK(BM_ReadTSC);

// The reference: the compiler's own RDTSC intrinsic, inline at the call site.
void BM_BareRdtsc(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(__rdtsc());
}
BENCHMARK(BM_BareRdtsc);

void BM_StopWatchStartStop(benchmark::State& state) {
  tarvo::TStopWatch watch;  // performance-counter mode on the machine itself
  for (auto _ : state) {
    watch.Start();
    benchmark::DoNotOptimize(watch.Stop());
  }
}
BENCHMARK(BM_StopWatchStartStop);

std::uint64_t FibonacciNumber(int n) {
  std::uint64_t a = 1;
  std::uint64_t b = 1;
  for (int i = 3; i <= n; ++i) {
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  return b;
}

// Each iteration must make the full 2*F(n) - 1 calls; the run fails otherwise.
void BM_Fibonacci(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::uint64_t expected_calls = 2 * FibonacciNumber(n) - 1;
  std::uint64_t calls = 0;
  for (auto _ : state) {
    const std::uint64_t before = tarvo::FibonacciCallCount();
    benchmark::DoNotOptimize(tarvo::Fibonacci(n));
    calls = tarvo::FibonacciCallCount() - before;
    if (calls != expected_calls) {
      state.SkipWithError("Fibonacci did not make the full recursion");
      break;
    }
  }
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(calls) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Fibonacci)->Arg(33)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Fibonacci)->Arg(35)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Fibonacci)->Arg(38)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the table as usual and keeps each run's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        times_ns_[run.run_name.function_name] = run.GetAdjustedRealTime() * TimeUnitToNs(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::map<std::string, double>& times_ns() const { return times_ns_; }

 private:
  static double TimeUnitToNs(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1.0;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kSecond:
        return 1e9;
    }
    return 1.0;
  }

  std::map<std::string, double> times_ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& times = reporter.times_ns();
  const auto bare = times.find("BM_BareRdtsc");
  if (bare == times.end() || bare->second <= 0.0) return 0;
  for (const auto& [name, label] :
       {std::pair<const char*, const char*>{"BM_MachineBinding", "machine binding"},
        std::pair<const char*, const char*>{"BM_ReadTSC", "ReadTSC"}}) {
    const auto measured = times.find(name);
    if (measured == times.end()) continue;
    std::printf("%s %.2f ns per reading, bare RDTSC %.2f ns: ratio %.3f\n", label, measured->second,
                bare->second, measured->second / bare->second);
  }
  return 0;
}
