// The one-shot measurement over ten sample periods, and the manual cycle
// counter for checking the clock against a hand-held stopwatch.
#include <string>

#include "common/counter_interval.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

// Divides counted cycles by measured seconds to get Hz; on Transmeta it takes a ready MHz figure
// and sets both outputs to -1. The display code picks the matching unit. The manual counter works
// apart from this, keeping its start count between two clicks.
std::int64_t TfrmCPUSpeed::MeasureOnce(std::int64_t& ticks, double& seconds) {
  if (FIsTransmeta) {
    const std::int32_t mhz = ReadTransmetaMHz();
    ticks = -1;
    seconds = -1.0;
    return mhz;
  }
  FSpeedWatch->SetMode(smPerfCounter);
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
  StartCounterInterval(source_, *FSpeedWatch, t0);
  // At position 5 the sampler's period is 500 ms and this wait 5000 ms, blocking the calling
  // thread.
  source_.Sleep(static_cast<std::uint32_t>(tbTime.Position()) * 1000U);
  const CounterSpan span = StopCounterInterval(source_, *FSpeedWatch, t0, t1);
  seconds = static_cast<double>(span.seconds);
  ticks = span.cycles;
  // Using measured time keeps a late wake-up out of the rate: 15,030,000,000 cycles in 5.01 s give
  // 3,000,000,000 Hz.
  return text::RoundHalfEven(static_cast<long double>(ticks) / static_cast<long double>(seconds));
}

void TfrmCPUSpeed::ShowOneShotSpeed() {
  // The sampler's tick uses the same FSpeedWatch, so it stops first.
  ckbxAuto.SetChecked(false);
  std::int64_t ticks = 0;
  double seconds = 0.0;
  const double value = static_cast<double>(MeasureOnce(ticks, seconds));
  if (FIsTransmeta) {
    gui::ShowMessage("Transmeta Clockspeed = " + text::FormatNumber(value) + " MHz");
  } else {
    gui::ShowMessage("Measured time = " + text::FloatToStr(seconds) + "s, Ticks = " + std::to_string(ticks) +
                     ", Clockspeed = " + text::FormatNumber(value) + " Hz");
  }
}

void TfrmCPUSpeed::btnGetCPUSpeedClick() { ShowOneShotSpeed(); }

void TfrmCPUSpeed::btnCounterClick() {
  // The caption itself holds the toggle's state.
  if (btnCounter.Caption() == "Start") {
    edTicks.SetText("Counting... Press \"Stop\" for tick count.");
    btnCounter.SetCaption("Stop");
    FCounterStart = source_.ReadCycles();
    return;
  }
  // Read before the message box, whose open time must not count.
  const std::int64_t now = source_.ReadCycles();
  const std::int64_t cycles = now - FCounterStart;
  gui::ShowMessage("Elapsed CPU cycles: " + text::Format("%n", {static_cast<long double>(cycles)}));
  edTicks.SetText("Ticks: " + std::to_string(cycles));
  btnCounter.SetCaption("Start");
}

}  // namespace tarvo
