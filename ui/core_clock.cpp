// The core clock beside the read-out: at each real-time sample the latest
// figure of the next CPU in turn, with its uncertainty, method and the share of
// time the CPU was away, and an explanation of why it differs from the
// counter rate.
#include <cmath>
#include <optional>
#include <string>

#include "coreclock/notation.h"
#include "coreclock/report.h"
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

// Two lines: a figure with its uncertainty, then its CPU, method and the time
// that CPU was away; or, when the CPU in turn gave none, the last figure and
// what that CPU's probe found.
std::string CoreClockCaption(const std::optional<coreclock::CoreClockResult>& figure,
                             const coreclock::CoreClockResult& shown) {
  const text::FormatSettings& settings = text::CurrentFormatSettings();
  if (!figure) return "Core clock: no figure yet\n" + Trouble(shown);
  const std::string first =
      "Core clock " + coreclock::ClockText(*figure->hz, figure->uncertainty, settings) + "\n";
  if (!shown.hz) return first + Trouble(shown);
  return first + "CPU " + std::to_string(figure->cpu) + ", " + ShortMethod(figure->method) + ", away " +
         coreclock::Percent(figure->stall_share, settings, 1) + " %";
}

std::string Line(const coreclock::CoreClockResult& r) {
  const text::FormatSettings& settings = text::CurrentFormatSettings();
  std::string line = "CPU " + std::to_string(r.cpu) + ": ";
  if (r.status != coreclock::CpuStatus::Measured) return line + "not reachable from this program";
  if (r.hz) {
    line += coreclock::ClockText(*r.hz, r.uncertainty, settings) + " (" + coreclock::MethodName(r.method) +
            "), away " + coreclock::Percent(r.stall_share, settings, 1) +
            " % of the time: " + coreclock::Mhz(*coreclock::WorkHz(r), settings, 0) +
            " MHz of work per second";
    // The cycle counter's figure stands without the chains, but not unchallenged.
    if (r.method == coreclock::Method::HardwareCounter && !r.agreement)
      line += ", not confirmed by the chains";
  } else {
    line += "no figure: " + coreclock::WhyNoFigure(r) + " (addition chain " +
            coreclock::Mhz(r.addition.hz, settings, 0) + " MHz, multiplication chain " +
            coreclock::Mhz(r.multiplication.hz, settings, 0) + " MHz)";
  }
  if (r.kernel_hz) line += "; the kernel says " + coreclock::Mhz(*r.kernel_hz, settings, 0) + " MHz";
  return line;
}

}  // namespace

void TfrmCPUSpeed::UpdateCoreClock() {
  if (!services_.core_clock) services_.core_clock = coreclock::MakeBackgroundFeed();
  services_.core_clock->Request();
  const std::vector<coreclock::CoreClockResult> latest = services_.core_clock->Latest();
  if (latest.empty()) return;
  // The CPU after the one shown last, in turn.
  const coreclock::CoreClockResult* shown = &latest.front();
  for (const coreclock::CoreClockResult& result : latest) {
    if (result.cpu > core_clock_shown_cpu_) {
      shown = &result;
      break;
    }
  }
  core_clock_shown_cpu_ = shown->cpu;
  if (shown->hz) core_clock_figure_ = *shown;
  lblCoreClock.SetCaption(CoreClockCaption(core_clock_figure_, *shown));
}

std::string TfrmCPUSpeed::CoreClockExplanation() const {
  std::string text =
      "The large read-out shows the rate of the processor's time-stamp counter. On the processors of the "
      "last fifteen years that counter ticks at one fixed rate whatever the cores do, so it is not the clock "
      "the cores run at.\n\n"
      "The core clock beside it is what a core really runs at while it runs: it differs from the counter "
      "rate "
      "because of boost (a core runs above its nominal clock while the processor has power and heat to "
      "spare), power saving (idle cores slow down), throttling (heat or power limits), and in a virtual "
      "machine because the host decides when and where the guest's processors run.\n\n"
      "It is measured on each CPU in turn, without privileges: long chains of dependent multiplications "
      "(three cycles each) are timed with the time-stamp counter, and a chain of additions checks them. "
      "Where the kernel offers a hardware cycle counter, its count is the figure and the chains check it. "
      "The ± is a 95 % interval: how exactly the figure was measured and how much this CPU's clock has "
      "wandered lately.\n\n"
      "\"Away\" is the share of the time the CPU was not running the measurement at all: interrupts, and in "
      "a virtual machine the host running something else. The work per second a program gets from the CPU "
      "is the core clock less that share.";
  const std::vector<coreclock::CoreClockResult> latest =
      services_.core_clock ? services_.core_clock->Latest() : std::vector<coreclock::CoreClockResult>{};
  if (!latest.empty()) {
    text += "\n\nLatest figures:";
    for (const coreclock::CoreClockResult& r : latest) text += "\n" + Line(r);
  }
  return text;
}

void TfrmCPUSpeed::btnCoreClockInfoClick() { gui::ShowMessage(CoreClockExplanation()); }

}  // namespace tarvo
