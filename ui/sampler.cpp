// The real-time sampler and its chart: the start-up estimate, the timed and
// Transmeta ticks, the 60-sample pages and the rising ceiling.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/counter_interval.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

using text::FormatNumber;
using text::RoundHalfEven;

namespace {

// The chart's ceiling for a speed in MHz: 10 % above it, in whole MHz. A
// sample from a zero-length interval (infinite) must not wrap the ceiling
// round to a negative number, so the result is held within 32 bits.
std::int32_t CeilingFor(long double mhz) {
  const std::int64_t ceiling = RoundHalfEven(mhz * 1.1L);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ceiling, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int64_t TfrmCPUSpeed::EstimateMaxSpeed() {
  if (FIsTransmeta) {
    SetProgramPriority(2);
    services_.busy(38);
    const std::int32_t mhz = ReadTransmetaMHz();
    SetProgramPriority(0);
    FChartMaxMHz = CeilingFor(mhz);
    return static_cast<std::int64_t>(mhz) * 1'000'000;
  }
  services_.busy(38);
  FSpeedWatch->SetMode(smPerfCounter);
  const std::int64_t c0 = source_.ReadCycles();
  FSpeedWatch->Start();
  services_.busy(38);
  const double s = static_cast<double>(FSpeedWatch->Stop());
  const std::int64_t c1 = source_.ReadCycles();
  const std::int64_t hz = RoundHalfEven(static_cast<long double>(c1 - c0) / static_cast<long double>(s));
  FChartMaxMHz = CeilingFor(static_cast<long double>(hz) / 1'000'000.0L);
  return hz;
}

void TfrmCPUSpeed::InitChart() {
  if (FSeries == nullptr) FSeries = Series1;
  FSeries->Clear();
  ApplyCeiling(10);
}

void TfrmCPUSpeed::UpdateSamplePeriod() {
  const int p = tbTime.Position();
  tmrSpeedUpdate.SetInterval(static_cast<std::uint32_t>(p) * 100U);
  const std::string t = text::FloatToStr(static_cast<long double>(p) / 10.0L);
  chartClockSpeed.BottomAxis().SetTitle("Sample number x " + t + " second(s)");
  lblUpdatePeriod.SetCaption(t + "s");
}

void TfrmCPUSpeed::tbTimeChange() { UpdateSamplePeriod(); }

void TfrmCPUSpeed::tmrSpeedUpdateTimer() {
  if (!ckbxAuto.Checked()) return;
  UpdateCoreClock();

  if (!FSpeedWatch || !FSpeedWatch->FHiResAvailable || (FIsTransmeta && !FTransmetaData)) {
    // Start-up failed for want of the performance counter: nothing can be
    // measured. Say so once and stop the timer.
    tmrSpeedUpdate.SetEnabled(false);
    throw EHiResNotAvailable();
  }

  if (FIsTransmeta) {
    const double value = ReadTransmetaMHz();
    FSeries->Add(value);
    lblClockspeed.SetCaption(FormatNumber(value) + " MHz");
    AdvanceSample();
    CeilingTest(value);
    return;
  }

  if (FLastTsc == 0) {
    lblClockspeed.SetCaption("Updating...");
    StartCounterInterval(source_, *FSpeedWatch, FLastTsc);
    return;
  }

  const CounterSpan span = StopCounterInterval(source_, *FSpeedWatch, FLastTsc, FNowTsc);
  const double s = static_cast<double>(span.seconds);
  const double value = static_cast<double>(span.cycles) / s;
  lblClockspeed.SetCaption(FormatNumber(value) + " Hz");
  RecordCounterRate(value);
  FSeries->Add(static_cast<double>(RoundHalfEven(value / 1'000'000.0)));
  AdvanceSample();
  StartCounterInterval(source_, *FSpeedWatch, FLastTsc);
  CeilingTest(value / 1'000'000.0);
}

void TfrmCPUSpeed::CeilingTest(double mhz) {
  if (mhz > FChartMaxMHz) {
    FChartMaxMHz = CeilingFor(mhz);
    ApplyCeiling(5);
  }
}

void TfrmCPUSpeed::ApplyCeiling(double bottom_increment) {
  chart::Axis& left = chartClockSpeed.LeftAxis();
  left.SetMaximum(FChartMaxMHz);
  left.SetMinimum(0);
  // The ends count only on a manual axis: after an unzoom the axis is
  // automatic, and the new ceiling must show all the same.
  left.SetAutomatic(false);
  chartClockSpeed.Model().SetMaxPointsPerPage(60);
  chartClockSpeed.BottomAxis().SetIncrement(bottom_increment);
}

void TfrmCPUSpeed::AdvanceSample() {
  ++FSampleCount;
  if (FSampleCount % 60 == 0 && FSampleCount != 0) {
    ProcessMessages();
    chartClockSpeed.BottomAxis().Scroll(60, false);
    ProcessMessages();
  }
}

void TfrmCPUSpeed::ckbxAutoClick() {
  FLastTsc = 0;
  btnCounter.SetEnabled(!ckbxAuto.Checked());
  tmrSpeedUpdate.SetEnabled(ckbxAuto.Checked());
}

void TfrmCPUSpeed::btnScrollLeftClick() { ScrollBottomAxis(-30, true); }

void TfrmCPUSpeed::btnScrollRightClick() { ScrollBottomAxis(30, false); }

void TfrmCPUSpeed::ScrollBottomAxis(double offset, bool check_limits) {
  chart::Axis& bottom = chartClockSpeed.BottomAxis();
  if (bottom.Automatic()) {
    // An automatic axis (after an unzoom) first goes back to the first page.
    bottom.SetAutomatic(false);
    bottom.SetMinMax(0, 60);
  } else {
    bottom.Scroll(offset, check_limits);
  }
}

}  // namespace tarvo
