// The names and descriptions that assistive technology announces for the
// window's controls. Captions and texts stay as they are: a control whose
// caption says what it is keeps it as its name; the others (the track bar,
// the combo boxes, the edit box, the chart and its scroll buttons, the core
// clock's "?" button, the panels and the status bar) get a name of their own
// here. A combo box is named on Linux by the label that names it (the toolkit
// announces its text as its name there), elsewhere by its own name: it gets
// both.
#include "ui/cpu_speed_form.h"

namespace tarvo {

void TfrmCPUSpeed::NameControls() {
  pnlGraphOptions.SetAccessibleName("Graph options");
  tbTime.SetAccessibleName("Sample time");
  Label6.SetFocusControl(&tbTime);
  tbTime.SetAccessibleDescription("Tenths of a second between samples, 1 to 100");

  chartClockSpeed.SetAccessibleName("CPU clock speed chart");
  btnScrollLeft.SetAccessibleName("Scroll chart left");
  btnScrollRight.SetAccessibleName("Scroll chart right");

  StatusBar1.SetAccessibleName("Status");

  pnlGetCpuSpeed.SetAccessibleName("Get CPU Speed");
  edTicks.SetAccessibleName("Tick count");

  pnlVia.SetAccessibleName("VIA CPU clock ratio");
  cboViaRatio.SetAccessibleName("VIA CPU clock ratio");
  lblClockRatio.SetFocusControl(&cboViaRatio);

  // The core clock's label reads as it is; its "?" button says what it explains.
  btnCoreClockInfo.SetAccessibleName("About the core clock");

  pnlLogCpuSpeed.SetAccessibleName("Logging");
  cboLogPeriod.SetAccessibleName("Update period (s)");
  Label7.SetFocusControl(&cboLogPeriod);
}

}  // namespace tarvo
