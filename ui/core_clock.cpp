// The core clock beside the read-out: at each real-time sample the latest
// figure of the next CPU in turn, with its uncertainty, method and the share of
// time the CPU was away; its history since the start, and the core-clock
// window that shows it ("?" or Ctrl+K).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "coreclock/notation.h"
#include "coreclock/report.h"
#include "coreclock/scheduler.h"
#include "platform/gui/dialogs.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

namespace {

std::string ShortMethod(coreclock::Method method) {
  switch (method) {
    case coreclock::Method::AdditionChain:
      return "add. chain";
    case coreclock::Method::MultiplicationChain:
      return "mul. chain";
    case coreclock::Method::HardwareCounter:
      return "cycle counter";
  }
  return "";
}

// What a probe of a CPU found when it gave no figure.
std::string Trouble(const coreclock::CoreClockResult& r) {
  const std::string cpu = "CPU " + std::to_string(r.cpu);
  if (r.status != coreclock::CpuStatus::Measured) return cpu + ": not reachable";
  if (r.chain_ratio > 0) {
    return cpu + ": chains disagree by " +
           coreclock::Percent(std::fabs(r.chain_ratio - 1.0), text::CurrentFormatSettings(), 1) + " %";
  }
  return cpu + ": no figure";
}

// Two lines: a figure with its own uncertainty, then its CPU and the 10-90 %
// range its clock moved over in the last minute (where there are figures
// enough for one: three), or else its method and the time that CPU was away;
// or, when the CPU in turn gave none, the last figure and what that CPU's
// probe found.
std::string CoreClockCaption(const std::optional<coreclock::CoreClockResult>& figure,
                             const coreclock::CoreClockResult& shown) {
  const text::FormatSettings& settings = text::CurrentFormatSettings();
  if (!figure) return "Core clock: no figure yet\n" + Trouble(shown);
  const std::string first =
      "Core clock " + coreclock::ClockText(*figure->hz, figure->uncertainty, settings) + "\n";
  if (!shown.hz) return first + Trouble(shown);
  const std::string cpu = "CPU " + std::to_string(figure->cpu);
  if (figure->movement && figure->movement->figures >= 3) {
    return first + cpu + ": 10-90 % " + coreclock::Mhz(figure->movement->p10_hz, settings, 0) + "-" +
           coreclock::Mhz(figure->movement->p90_hz, settings, 0);
  }
  return first + cpu + ", " + ShortMethod(figure->method) + ", away " +
         coreclock::Percent(figure->stall_share, settings, 1) + " %";
}

// The label shows one CPU a sample, in turn: a probe of one CPU a second is
// all it needs. Half the background share pays for about that (a probe with
// the thread's waking and moving costs 0.3 to 0.4 ms here), so the window
// takes less than the monitor; the core-clock window asks for the watching
// share while it is open. The feed is made when first wanted.
void EnsureLabelFeed(std::shared_ptr<coreclock::CoreClockFeed>& feed) {
  if (feed) return;
  coreclock::ScheduleSettings settings;
  settings.background_share /= 2;
  feed = coreclock::MakeBackgroundFeed({}, settings);
}

}  // namespace

void TfrmCPUSpeed::UpdateCoreClock() {
  EnsureLabelFeed(services_.core_clock);
  services_.core_clock->Request();
  CollectCoreClock();
  // The latest result of the CPU after the one shown last, in turn, from the
  // history (which holds each CPU's latest without copying them all).
  const std::vector<int> cpus = core_clock_history_->Cpus();
  if (cpus.empty()) return;
  const auto next = std::upper_bound(cpus.begin(), cpus.end(), core_clock_shown_cpu_);
  const int cpu = next != cpus.end() ? *next : cpus.front();
  const coreclock::CoreClockResult* shown = core_clock_history_->Latest(cpu);
  if (shown == nullptr) return;
  core_clock_shown_cpu_ = cpu;
  if (shown->hz) core_clock_figure_ = *shown;
  lblCoreClock.SetCaption(CoreClockCaption(core_clock_figure_, *shown));
}

double TfrmCPUSpeed::UnixTimeNow() const {
  if (services_.unix_time) return services_.unix_time();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void TfrmCPUSpeed::CollectCoreClock() {
  if (!services_.core_clock) return;
  for (const coreclock::CoreClockResult& result : services_.core_clock->TakeNew())
    core_clock_history_->Add(result);
}

void TfrmCPUSpeed::RecordCounterRate(double hz) { core_clock_history_->AddCounterRate(UnixTimeNow(), hz); }

void TfrmCPUSpeed::ShowCoreClockWindow() {
  EnsureLabelFeed(services_.core_clock);
  if (!frmCoreClock) {
    corewatch::CoreClockWindowServices services;
    services.feed = services_.core_clock;
    services.history = core_clock_history_.get();
    services.collect = [this] { CollectCoreClock(); };
    frmCoreClock = std::make_unique<corewatch::CoreClockWindow>(std::move(services));
  }
  frmCoreClock->Open();
}

void TfrmCPUSpeed::btnCoreClockInfoClick() { ShowCoreClockWindow(); }

}  // namespace tarvo
