// The window's start-up, its vendor-dependent panels, the "Hide:" boxes, the
// status bar and the release of what it owns.
#include "ui/cpu_speed_form.h"

#include <utility>

#include "platform/gui/application.h"
#include "platform/text/format.h"

namespace tarvo {

// Both initialisers depend on the services: source_ is taken from services_ because the parameter
// has already been moved from. services_.source must not be null, as it is dereferenced here
// without a check.
TfrmCPUSpeed::TfrmCPUSpeed(WindowServices services)
    : services_(std::move(services)), source_(*services_.source) {
  // Each callback left empty gets a default, so ProcessMessages and ProcessCommandLine can call
  // them untested. The defaults look up the application at the time of the call and do nothing, or
  // answer false, when there is none.
  if (!services_.process_messages) {
    services_.process_messages = [] {
      if (auto* app = gui::Application::Instance()) app->ProcessMessages();
    };
  }
  if (!services_.terminate) {
    services_.terminate = [] {
      if (auto* app = gui::Application::Instance()) app->Terminate();
    };
  }
  if (!services_.headless) {
    services_.headless = [] {
      const auto* app = gui::Application::Instance();
      return app != nullptr && app->Headless();
    };
  }
  core_clock_ = std::make_unique<corewatch::CoreClockSession>(
      corewatch::CoreClockSessionServices{services_.core_clock, services_.unix_time});
  DefineForm();
  NameControls();
}

TfrmCPUSpeed::~TfrmCPUSpeed() {
  Destroy();
  frmCoreClock.reset();  // before the controls and the session it shows
}

// InitMeasurement has to come first: ProcessCommandLine measures with FSpeedWatch, and
// ConfigureForVendor chooses the panels by FVendor.
void TfrmCPUSpeed::FormCreate() {
  SetHeight(450);
  InitMeasurement();
  if (!services_.arguments.empty()) ProcessCommandLine();
  const std::int64_t estimate = EstimateMaxSpeed();
  SetStatusInfo("Max CPU speed: ~" + text::FormatNumber(static_cast<long double>(estimate)) + " Hz");
  InitChart();
  SetCaption(Caption() + " " + "v0.99");
  ConfigureForVendor();
  UpdateSamplePeriod();
  tmrSpeedUpdate.SetEnabled(true);
}

void TfrmCPUSpeed::InitMeasurement() {
  FSampleCount = -1;
  FLastTsc = 0;
  // This call also creates FCpuidLevel0, which the vendor name below reads, and sets FIsTransmeta,
  // which decides whether the performance data object is made.
  FVendor = DetectCpuVendor();
  FLogIndex = 0;
  const std::string vendor_name = VendorName(FVendor, FCpuidLevel0->GetVendorId());
  // An existing stopwatch is kept if this runs again; only its mode is set anew.
  if (!FSpeedWatch) FSpeedWatch = std::make_unique<TStopWatch>(source_, services_.busy);
  FSpeedWatch->SetMode(smPerfCounter);
  if (!FLogWatch) FLogWatch = std::make_unique<TStopWatch>(source_, services_.busy);
  FLogWatch->SetMode(smPerfCounter);
  if (FIsTransmeta) FTransmetaData = std::make_unique<TCpuidTransmetaPerformanceData>(source_);
  SetStatusText(vendor_name + " CPU detected.");
}

TCpuVendor TfrmCPUSpeed::DetectCpuVendor() {
  if (!FCpuidLevel0) FCpuidLevel0 = std::make_unique<TCpuidLevel0>(source_);
  const TCpuVendor vendor = ClassifyVendorId(FCpuidLevel0->GetVendorId());
  if (vendor == cvTransmeta) FIsTransmeta = true;
  if (vendor == cvVIA) FIsVia = true;
  return vendor;
}

std::int32_t TfrmCPUSpeed::ReadTransmetaMHz() {
  // Missing only when start-up stopped at the missing performance counter.
  if (!FTransmetaData) throw EHiResNotAvailable();
  FTransmetaData->Query();
  return FTransmetaData->FCurrentMHz;
}

// The qualifier is needed: inside the class the plain name finds this one-argument member and
// hides the namespace's function.
void TfrmCPUSpeed::SetProgramPriority(std::uint8_t level) { tarvo::SetProgramPriority(source_, level); }

void TfrmCPUSpeed::ConfigureForVendor() {
  if (FVendor == cvVIA) {
    FPanelFlags = pfGraph | pfVia;
    cboxVIA.SetVisible(true);
    // The tool's presence is tested only at this moment, so copying it in later does not enable
    // the controls until this runs again.
    if (CanChangeRatio()) {
      EnableRatioControls();
    } else {
      DisableRatioControls();
    }
  } else {
    // Intel, AMD, Transmeta and any other maker: the chart alone.
    FPanelFlags = pfGraph;
  }
  ShowPanels(FPanelFlags);
}

void TfrmCPUSpeed::ShowPanels(TPanelFlags flags) {
  pnlGetCpuSpeed.SetVisible((flags & pfGetCpuSpeed) != 0);
  pnlVia.SetVisible((flags & pfVia) != 0);
  chartClockSpeed.SetVisible((flags & pfGraph) != 0);
  pnlGraphOptions.SetVisible((flags & pfGraph) != 0);
}

void TfrmCPUSpeed::SetStatusText(const std::string& text) { StatusBar1.SetPanelText(0, text); }

void TfrmCPUSpeed::SetStatusInfo(const std::string& text) { StatusBar1.SetPanelText(1, text); }

// The height changes relative to the present one, so each call must be a real change of state.
// With a chart 200 high and options 40 high, showing takes a 450 window to 690 and hiding brings
// it back; showing twice would add 240 twice.
void TfrmCPUSpeed::ShowGraph(bool show) {
  int h = chartClockSpeed.Height();
  // A chart without a height yet counts as 200.
  if (h <= 0) h = 200;
  if (show) {
    SetHeight(Height() + h + pnlGraphOptions.Height());
  } else {
    SetHeight(Height() - (h + pnlGraphOptions.Height()));
  }
  chartClockSpeed.SetVisible(show);
  pnlGraphOptions.SetVisible(show);
}

// The box means "hide", hence the negation.
void TfrmCPUSpeed::cboxGraphClick() { ShowGraph(!cboxGraph.Checked()); }

void TfrmCPUSpeed::cboxGetCpuSpeedClick() {
  constexpr int kPanelHeight = 230;
  if (cboxGetCpuSpeed.Checked()) {
    pnlGetCpuSpeed.SetVisible(false);
    SetHeight(Height() - pnlGetCpuSpeed.Height());
  } else {
    pnlGetCpuSpeed.SetVisible(true);
    SetHeight(Height() + kPanelHeight);
  }
}

void TfrmCPUSpeed::cboxVIAClick() {
  // On other makers' processors the VIA panel stays as ShowPanels left it, hidden.
  if (FIsVia) pnlVia.SetVisible(!cboxVIA.Checked());
}

void TfrmCPUSpeed::Button1Click() {
  gui::ShowMessage("Interrupt intensive background tasks can sometimes affect calculated CPU speed.");
}

// From here on ReadTransmetaMHz throws EHiResNotAvailable, since its data object is gone.
void TfrmCPUSpeed::FormDestroy() {
  FSpeedWatch.reset();
  FLogWatch.reset();
  FTransmetaData.reset();
  FCpuidLevel0.reset();
}

void TfrmCPUSpeed::ProcessMessages() { services_.process_messages(); }

}  // namespace tarvo
