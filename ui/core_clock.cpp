// The core clock beside the read-out: at each real-time sample the latest
// figure of the next CPU in turn, with its uncertainty, method and the share of
// time the CPU was away; its history since the start, and the core-clock
// window that shows it ("?" or Ctrl+K).
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coreclock/notation.h"
#include "coreclock/report.h"
#include "platform/gui/dialogs.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

namespace {

// What a probe of a CPU found when it gave no figure.
std::string Trouble(const coreclock::CoreClockResult& r) {
  const std::string cpu = "CPU " + std::to_string(r.cpu);
  if (r.status != coreclock::CpuStatus::Probed) return cpu + ": not reachable";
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
  return first + cpu + ", " + coreclock::WordsOf(figure->method).short_name + ", away " +
         coreclock::Percent(figure->stall_share, settings, 1) + " %";
}

}  // namespace

void TfrmCPUSpeed::UpdateCoreClock() {
  core_clock_->Sample();
  // The latest result of the CPU after the one shown last, in turn, from the
  // history (which holds each CPU's latest without copying them all).
  const corewatch::CoreClockWatch& history = core_clock_->History();
  const std::vector<int> cpus = history.Cpus();
  if (cpus.empty()) return;
  const auto next = std::upper_bound(cpus.begin(), cpus.end(), core_clock_shown_cpu_);
  const int cpu = next != cpus.end() ? *next : cpus.front();
  const coreclock::CoreClockResult* shown = history.Latest(cpu);
  if (shown == nullptr) return;
  core_clock_shown_cpu_ = cpu;
  if (shown->hz) core_clock_figure_ = *shown;
  lblCoreClock.SetCaption(CoreClockCaption(core_clock_figure_, *shown));
}

void TfrmCPUSpeed::RecordCounterRate(double hz) { core_clock_->AddCounterRate(hz); }

void TfrmCPUSpeed::ShowCoreClockWindow() {
  if (!frmCoreClock) {
    corewatch::CoreClockWindowServices services;
    services.session = core_clock_.get();
    frmCoreClock = std::make_unique<corewatch::CoreClockWindow>(std::move(services));
  }
  frmCoreClock->Open();
}

void TfrmCPUSpeed::btnCoreClockInfoClick() { ShowCoreClockWindow(); }

}  // namespace tarvo
