// The logger's cost: one log sample (and the heap allocations it makes, which
// should be none), and the time to save a full log of 1,000,001 entries.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "ui/cpu_speed_form.h"

namespace {
// Atomic because operator new can run on several threads at once; BM_LogSample uses only
// differences of it, so allocations made at startup don't matter.
std::atomic<long long> g_allocations{0};
}  // namespace

// Replaces the global operator new for the whole program, so allocations made inside linked
// libraries through it count too; direct malloc calls do not.
void* operator new(std::size_t size) {
  ++g_allocations;
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

tarvo::gui::Application* g_application = nullptr;

// Dereferences g_application, so main must set it first. Callers call Destroy on the form when
// done.
std::unique_ptr<tarvo::TfrmCPUSpeed> MakeWindow() {
  tarvo::WindowServices services;
  services.busy = [](std::int32_t) {};
  auto form = std::make_unique<tarvo::TfrmCPUSpeed>(std::move(services));
  g_application->CreateForm(*form);
  form->ckbxAuto.SetChecked(false);  // the sampler stays out of the way
  return form;
}

void BM_LogSample(benchmark::State& state) {
  auto form = MakeWindow();
  form->cboLogPeriod.SetText("0.01");
  form->StartLogging();
  form->LogSample();  // the first tick only reads
  long long allocations = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    // Rewinds before the log fills, with timing paused, so the run can have any number of
    // iterations: with 1,000,001 entries the index goes back to 0 at 999,999.
    if (form->FLogIndex >= tarvo::TfrmCPUSpeed::kLogEntries - 2) {
      state.PauseTiming();
      form->FLogIndex = 0;
      state.ResumeTiming();
    }
    // Reading the counter right around the call keeps the benchmark library's own allocations
    // between iterations out of the sum.
    const long long before = g_allocations.load();
    form->LogSample();
    allocations += g_allocations.load() - before;
    ++ticks;
  }
  state.counters["allocations_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
  std::printf("LogSample: %lld allocations in %lld ticks\n", allocations, static_cast<long long>(ticks));
  form->StopLogging();
  form->Destroy();
}
BENCHMARK(BM_LogSample)->Unit(benchmark::kNanosecond);

void SaveFullLog() {
  auto form = MakeWindow();
  // The values cycle through 1000 to 1499: entry 499 holds 1499 and entry 500 holds 1000 again.
  for (std::int32_t i = 0; i < tarvo::TfrmCPUSpeed::kLogEntries; ++i) {
    form->FLog[static_cast<std::size_t>(i)] = 1000 + i % 500;
  }
  form->FLogIndex = tarvo::TfrmCPUSpeed::kLogEntries - 1;
  const auto path = std::filesystem::temp_directory_path() / "tarvo-bench-full-log.txt";
  tarvo::gui::DialogHook hook;
  hook.AnswerSave(path.string());
  const auto start = std::chrono::steady_clock::now();
  form->SaveLogData();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("Saving a full log of 1,000,001 entries: %.3f s, %ju bytes\n", seconds,
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
  form->Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  // The application gets its own argument list, leaving the real one for benchmark::Initialize to
  // parse.
  static int app_argc = 1;
  static char name[] = "bench_logger";
  static char* app_argv[] = {name, nullptr};
  tarvo::gui::Application application(app_argc, app_argv, !tarvo::gui::Application::DisplayAvailable());
  g_application = &application;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Called directly rather than registered, so it runs once whatever benchmark filter is given.
  SaveFullLog();
  benchmark::Shutdown();
  return 0;
}
