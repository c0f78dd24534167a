// The core clock beside the read-out: the newest figure of one CPU per
// real-time sample, with its method and spread, and an explanation of why it
// differs from the counter rate.
#include <cmath>
#include <optional>
#include <string>

#include "platform/gui/dialogs.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

namespace {

std::string Mhz(double hz) { return text::FormatNumber(static_cast<long double>(hz) / 1e6L) + " MHz"; }

// "0.09 %" with the locale's decimal separator.
std::string Percent(double fraction) {
  const long double hundredths = static_cast<long double>(text::RoundHalfEven(fraction * 10'000.0L));
  return text::FloatToStr(hundredths / 100.0L) + " %";
}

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

// What the newest probe found, when it gave no figure.
std::string Trouble(const coreclock::CoreClockResult& r) {
  const std::string cpu = "CPU " + std::to_string(r.cpu);
  if (r.status != coreclock::CpuStatus::Measured) return cpu + ": not reachable";
  return cpu + ": chains disagree by " + Percent(std::fabs(r.chain_ratio - 1.0));
}

// Two lines: the newest figure with its CPU, then how it was made, or what the
// newest probe found when that gave none.
std::string CoreClockCaption(const std::optional<coreclock::CoreClockResult>& figure,
                             const coreclock::CoreClockResult& newest) {
  if (!figure) return "Core clock: no figure yet\n" + Trouble(newest);
  std::string caption = "Core clock " + Mhz(*figure->hz) + ", CPU " + std::to_string(figure->cpu) + "\n";
  if (newest.hz) return caption + ShortMethod(figure->method) + ", spread " + Percent(figure->spread);
  return caption + Trouble(newest);
}

std::string Line(const coreclock::CoreClockResult& r) {
  std::string line = "CPU " + std::to_string(r.cpu) + ": ";
  if (r.status != coreclock::CpuStatus::Measured) return line + "not reachable from this program";
  if (r.hz) {
    line += Mhz(*r.hz) + " (" + coreclock::MethodName(r.method) + ", spread " + Percent(r.spread) + ")";
    // The cycle counter's figure stands without the chains, but not unchallenged.
    if (r.method == coreclock::Method::HardwareCounter && !r.agreement)
      line += ", not confirmed by the chains";
  } else {
    line += "no figure: addition chain " + Mhz(r.addition.hz) + ", multiplication chain " +
            Mhz(r.multiplication.hz);
  }
  if (r.kernel_hz) line += "; the kernel says " + Mhz(*r.kernel_hz);
  return line;
}

}  // namespace

void TfrmCPUSpeed::UpdateCoreClock() {
  if (!services_.core_clock) services_.core_clock = coreclock::MakeBackgroundFeed();
  services_.core_clock->Request();
  const std::optional<coreclock::CoreClockResult> newest = services_.core_clock->Newest();
  if (!newest) return;
  if (newest->hz) core_clock_figure_ = newest;
  lblCoreClock.SetCaption(CoreClockCaption(core_clock_figure_, *newest));
}

std::string TfrmCPUSpeed::CoreClockExplanation() const {
  std::string text =
      "The large read-out shows the rate of the processor's time-stamp counter. On the processors of the "
      "last fifteen years that counter ticks at one fixed rate whatever the cores do, so it is not the clock "
      "the cores run at.\n\n"
      "The core clock beside it is what the cores really run at: it differs from the counter rate because "
      "of boost (a core runs above its nominal clock while the processor has power and heat to spare), power "
      "saving (idle cores slow down), throttling (heat or power limits), and in a virtual machine because "
      "the "
      "host decides when and where the guest's processors run.\n\n"
      "It is measured on one CPU per sample in turn, without privileges: long chains of dependent additions "
      "(one cycle each) and multiplications (three cycles each) are timed with the high-resolution clock, "
      "and the figure is given only when both agree within 2 %. Where the kernel offers a hardware cycle "
      "counter, its count is the figure and the chains check it. The spread is the range of the best timed "
      "windows.";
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
