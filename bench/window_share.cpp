// What the running window costs the machine: the real program's window on a
// real display (a virtual one will do: xvfb-run), sampling at one sample a
// second as a user leaves it, for SECONDS after a warm-up; the processor time
// of the window's thread and of the rest of the process (the core clock's
// probing thread), as shares of one core.
//
//   xvfb-run -a build/bench/window_share [SECONDS [open|idle]]
//
// With "open" the core-clock window is open the whole time (its probes at the
// watching rate, its chart and table drawn at each of its samples); with
// "idle" sampling is paused ("Realtime CPU Clock" cleared): what the window
// costs while it only waits, the core clock's probing included.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "ui/cpu_speed_form.h"

namespace {

double Seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 60.0;
  const bool open = argc > 2 && std::string(argv[2]) == "open";
  const bool idle = argc > 2 && std::string(argv[2]) == "idle";
  int app_argc = 1;
  tarvo::gui::Application application(app_argc, argv);
  if (application.Headless()) {
    std::fprintf(stderr, "window_share needs a display (for example: xvfb-run -a %s)\n", argv[0]);
    return 2;
  }
  auto form = std::make_unique<tarvo::TfrmCPUSpeed>();
  application.CreateForm(*form);
  if (open) form->ShowCoreClockWindow();
  if (idle) form->ckbxAuto.SetChecked(false);

  // A warm-up (the start-up estimate, the first probes of every CPU, the
  // first pages drawn), then the measured span.
  constexpr double kWarmUp = 8.0;
  double wall0 = 0, main0 = 0, process0 = 0;
  tarvo::gui::Timer start;
  start.SetInterval(static_cast<std::uint32_t>(kWarmUp * 1000));
  start.OnTimer = [&] {
    start.SetEnabled(false);
    wall0 = Seconds(CLOCK_MONOTONIC);
    main0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  };
  tarvo::gui::Timer stop;
  stop.SetInterval(static_cast<std::uint32_t>((kWarmUp + seconds) * 1000));
  stop.OnTimer = [&] {
    stop.SetEnabled(false);
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    const double main_thread = Seconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    const double process = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    std::printf("%.1f s at one sample a second, core-clock window %s%s:\n", wall, open ? "open" : "closed",
                idle ? ", sampling paused" : "");
    std::printf("  window's thread %7.2f ms = %.3f %% of one core\n", main_thread * 1e3, main_thread / wall * 100);
    std::printf("  other threads   %7.2f ms = %.3f %% of one core\n", (process - main_thread) * 1e3,
                (process - main_thread) / wall * 100);
    std::printf("  the process     %7.2f ms = %.3f %% of one core\n", process * 1e3, process / wall * 100);
    std::fflush(stdout);
    application.Terminate();
  };
  const int status = application.Run();
  form->Destroy();
  return status == tarvo::gui::Application::kNoDisplayStatus ? 2 : 0;
}
