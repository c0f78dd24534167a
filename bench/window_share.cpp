// What the running window costs the machine: the real program's window on a
// real display (a virtual one will do: xvfb-run), sampling at one sample a
// second as a user leaves it, for SECONDS after a warm-up; the processor time
// of the window's thread and of the rest of the process (the core clock's
// probing thread), as shares of one core.
//
//   xvfb-run -a build/bench/window_share [SECONDS [open|idle|floor]]
//
// With "open" the core-clock window is open the whole time (its probes at the
// watching rate, its chart and table drawn at each of its samples); with
// "idle" sampling is paused ("Realtime CPU Clock" cleared): what the window
// costs while it only waits, the core clock's probing included. With "floor"
// it is not the program's window but the least a window of the same controls
// can cost at that rate: a bare form of the same size whose one label, of the
// read-out's size, colours and font, gets a new number once a second.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/window_share compare ROUNDS SECONDS [OTHER]
//
// The window beside that floor: each round starts both as programs of their
// own at the same time (side by side on the display, so that neither hides
// the other), each measuring itself for SECONDS, so that whatever else loads
// the machine loads both alike; then each one's shares and the ratio of the
// window's to the floor's, per round and as the median over the rounds with
// the lowest and highest beside it. On Windows (and under Wine) the same, on
// the native controls. OTHER, another build of this program, adds its window
// beside them, so that a change can be weighed against the build before it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/os/process.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

namespace {

// Seconds of processor time: the calling thread's and the whole process's.
#ifdef _WIN32
// Under Wine these move in the Linux kernel's 10 ms ticks (whole, not
// sampled): rounds of a few minutes make a millisecond a second plain.
double FileTimeSeconds(const FILETIME& t) {
  const auto ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<double>(ticks) * 1e-7;  // 100 ns units
}
double ThreadSeconds() {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}
double ProcessSeconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}
std::string OwnPath() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}
#else
double ClockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
double ThreadSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
std::string OwnPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
#endif

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One measured span: wall time, the window's thread, the whole process.
struct Share {
  double wall = 0;
  double thread = 0;
  double process = 0;
  double ThreadPercent() const { return thread / wall * 100; }
  double ProcessPercent() const { return process / wall * 100; }
  double OthersPercent() const { return (process - thread) / wall * 100; }
};

// The floor: a bare window of the program's size, colour and font, with one
// label of the read-out's geometry, colours and font that shows a new number
// of the read-out's length once a second. It stands right of where the
// program's window is centred on a 1280 x 1024 screen.
class FloorForm : public tarvo::gui::Form {
 public:
  FloorForm() {
    SetCaption("Floor");
    SetBounds(860, 40, 392, 558);
    SetColor(tarvo::gui::clBtnFace);
    SetFont(tarvo::gui::Font{"MS Sans Serif", tarvo::gui::clWindowText, 11});
    readout.SetBounds(0, 0, 384, 21);
    readout.SetAlign(tarvo::gui::Align::Top);
    readout.SetAutoSize(false);
    readout.SetCaption("Calibrating...");
    readout.SetColor(tarvo::gui::clBlack);
    readout.SetFont(tarvo::gui::Font{"Courier New", tarvo::gui::clYellow, 19});
    update.SetInterval(1000);
    update.OnTimer = [this] {
      ++count_;
      const long double hz = 2'111'000'000.0L + static_cast<long double>(count_ % 997) * 12'345.67L;
      readout.SetCaption(tarvo::text::FormatNumber(hz) + " Hz");
    };
  }
  ~FloorForm() override { Destroy(); }

  tarvo::gui::Label readout{*this};
  tarvo::gui::Timer update;

 private:
  std::int64_t count_ = 0;
};

// Runs the window (or the floor) on the display for `seconds` after a
// warm-up; the measured span in `share`. Returns the exit status.
int MeasureWindow(char** argv, double seconds, const std::string& mode, Share& share) {
  int app_argc = 1;
  tarvo::gui::Application application(app_argc, argv);
  if (application.Headless()) {
    std::fprintf(stderr, "window_share needs a display (for example: xvfb-run -a %s)\n", argv[0]);
    return 2;
  }
  std::unique_ptr<tarvo::TfrmCPUSpeed> form;
  std::unique_ptr<FloorForm> floor;
  if (mode == "floor") {
    floor = std::make_unique<FloorForm>();
    application.CreateForm(*floor);
  } else {
    form = std::make_unique<tarvo::TfrmCPUSpeed>();
    application.CreateForm(*form);
    if (mode == "open") form->ShowCoreClockWindow();
    if (mode == "idle") form->ckbxAuto.SetChecked(false);
  }

  // A warm-up (the start-up estimate, the first probes of every CPU, the
  // first pages drawn), then the measured span.
  constexpr double kWarmUp = 8.0;
  Share start_share;
  tarvo::gui::Timer start;
  start.SetInterval(static_cast<std::uint32_t>(kWarmUp * 1000));
  start.OnTimer = [&] {
    start.SetEnabled(false);
    start_share = {WallSeconds(), ThreadSeconds(), ProcessSeconds()};
  };
  tarvo::gui::Timer stop;
  stop.SetInterval(static_cast<std::uint32_t>((kWarmUp + seconds) * 1000));
  stop.OnTimer = [&] {
    stop.SetEnabled(false);
    share = {WallSeconds() - start_share.wall, ThreadSeconds() - start_share.thread,
             ProcessSeconds() - start_share.process};
    application.Terminate();
  };
  const int status = application.Run();
  if (form) form->Destroy();
  return status == tarvo::gui::Application::kNoDisplayStatus ? 2 : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Spread(const std::vector<double>& values, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, Median(values), *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
  return text;
}

bool ReadShare(const std::filesystem::path& file, Share& share) {
  std::ifstream in(file);
  return static_cast<bool>(in >> share.wall >> share.thread >> share.process) && share.wall > 0;
}

// The window and the floor side by side, `rounds` times; with `other` (another
// build of this program) that build's window beside them as well.
int Compare(int rounds, double seconds, const std::string& other) {
  const std::string self = OwnPath();
  const auto folder = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(static_cast<long long>(WallSeconds() * 1000) % 100'000'000);
  struct Run {
    std::string program, mode, name;
    std::vector<double> thread, process;
  };
  std::vector<Run> runs = {{self, "main", "window", {}, {}}, {self, "floor", "floor", {}, {}}};
  if (!other.empty()) runs.push_back({other, "main", "other", {}, {}});
  std::vector<double> ratio_thread, ratio_process, other_thread, other_process;
  std::printf("%d rounds of %.0f s, the window and the floor%s side by side, at one sample a second\n",
              rounds, seconds, other.empty() ? "" : " and the other build's window");
  std::printf("round   window: thread  process   floor: thread  process   window/floor: thread  process%s\n",
              other.empty() ? "" : "   other/floor: thread  process");
  for (int round = 1; round <= rounds; ++round) {
    std::vector<Share> shares(runs.size());
    std::vector<std::filesystem::path> files;
    std::vector<std::thread> started;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      files.push_back(folder / ("window_share_" + tag + "_" + std::to_string(i) + ".txt"));
      std::filesystem::remove(files[i]);
      const std::string command = "\"" + runs[i].program + "\" " + std::to_string(seconds) + " " +
                                  runs[i].mode + " \"" + files[i].string() + "\"";
      started.emplace_back([command] { tarvo::os::StartProgramAndWait(command, 1); });
    }
    for (std::thread& run : started) run.join();
    bool ok = true;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ok = ReadShare(files[i], shares[i]) && ok;
      std::filesystem::remove(files[i]);
      runs[i].thread.push_back(shares[i].ThreadPercent());
      runs[i].process.push_back(shares[i].ProcessPercent());
    }
    if (!ok) {
      std::fprintf(stderr, "round %d: a run gave no figures\n", round);
      return 1;
    }
    const Share& w = shares[0];
    const Share& f = shares[1];
    ratio_thread.push_back(w.ThreadPercent() / f.ThreadPercent());
    ratio_process.push_back(w.ProcessPercent() / f.ProcessPercent());
    std::printf("%5d   %13.3f %% %6.3f %%   %12.3f %% %6.3f %%   %19.2f %8.2f", round, w.ThreadPercent(),
                w.ProcessPercent(), f.ThreadPercent(), f.ProcessPercent(), ratio_thread.back(),
                ratio_process.back());
    if (!other.empty()) {
      const Share& o = shares[2];
      other_thread.push_back(o.ThreadPercent() / f.ThreadPercent());
      other_process.push_back(o.ProcessPercent() / f.ProcessPercent());
      std::printf("   %18.2f %8.2f", other_thread.back(), other_process.back());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("median (lowest-highest) over %d rounds, %% of one core:\n", rounds);
  for (const Run& run : runs) {
    std::printf("  %-7s thread %s, process %s\n", (run.name + ":").c_str(),
                Spread(run.thread, "%.3f (%.3f-%.3f)").c_str(),
                Spread(run.process, "%.3f (%.3f-%.3f)").c_str());
  }
  std::printf("  window/floor: thread %s, process %s\n", Spread(ratio_thread, "%.2f (%.2f-%.2f)").c_str(),
              Spread(ratio_process, "%.2f (%.2f-%.2f)").c_str());
  if (!other.empty()) {
    std::printf("  other/floor:  thread %s, process %s\n", Spread(other_thread, "%.2f (%.2f-%.2f)").c_str(),
                Spread(other_process, "%.2f (%.2f-%.2f)").c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "compare") {
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double seconds = argc > 3 ? std::max(5.0, std::atof(argv[3])) : 60.0;
    return Compare(rounds, seconds, argc > 4 ? argv[4] : "");
  }
  const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 60.0;
  const std::string mode = argc > 2 ? argv[2] : "main";
  Share share;
  const int status = MeasureWindow(argv, seconds, mode, share);
  if (status != 0) return status;
  if (argc > 3) {
    // A round of "compare": the figures for the program that started this one.
    std::ofstream out(argv[3]);
    char line[128];
    std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", share.wall, share.thread, share.process);
    out << line;
    return out ? 0 : 1;
  }
  std::printf("%.1f s at one sample a second, %s:\n", share.wall,
              mode == "floor"  ? "the floor (one label, nothing else)"
              : mode == "open" ? "core-clock window open"
              : mode == "idle" ? "core-clock window closed, sampling paused"
                               : "core-clock window closed");
  std::printf("  window's thread %7.2f ms = %.3f %% of one core\n", share.thread * 1e3,
              share.ThreadPercent());
  std::printf("  other threads   %7.2f ms = %.3f %% of one core\n", (share.process - share.thread) * 1e3,
              share.OthersPercent());
  std::printf("  the process     %7.2f ms = %.3f %% of one core\n", share.process * 1e3,
              share.ProcessPercent());
  std::fflush(stdout);
  return 0;
}
