// The window's form: every control with its parent, caption, geometry,
// alignment, visibility, enabled state and handler.
#include <string>
#include <vector>

#include "ui/cpu_speed_form.h"
#include "ui/icon.h"

namespace tarvo {

using gui::Align;

// Gives the main window its design state. The controls already exist as members with their parents
// fixed, so this code only sets captions, bounds, fonts, ranges and starting values on them.
// Handlers are assigned in one block after those values, so ticking a box or placing the slider
// here calls none of them. Each handler is a lambda that captures this and forwards to a method of
// the form, so it may run only while the form lives. Centring comes last, when the size is set.
void TfrmCPUSpeed::DefineForm() {
  SetCaption("TARVO CPU Speed");
  SetBounds(0, 0, 392, 558);
  SetColor(gui::clBtnFace);
  SetFont(gui::Font{"MS Sans Serif", gui::clWindowText, 11});
  // The pixels belong to a static array inside ProgramIcon, so the pointer stays valid after this
  // call. Width and height are the same constant because the image is square.
  SetIcon(kIconSize, kIconSize, ProgramIcon().data());

  lblClockspeed.SetBounds(0, 0, 384, 21);
  lblClockspeed.SetAlign(Align::Top);
  lblClockspeed.SetAutoSize(false);
  lblClockspeed.SetCaption("Calibrating...");
  lblClockspeed.SetColor(gui::clBlack);
  lblClockspeed.SetFont(gui::Font{"Courier New", gui::clYellow, 19});

  pnlGraphOptions.SetBounds(0, 21, 384, 47);
  pnlGraphOptions.SetAlign(Align::Top);

  // Word wrap first: a label that does not wrap takes its text's size as soon
  // as it has a caption, and the wrapping label keeps the size given here.
  Label6.SetBounds(2, 26, 111, 16);
  Label6.SetWordWrap(true);
  Label6.SetCaption("Sample time (0.1-10s):");

  lblUpdatePeriod.SetBounds(361, 26, 18, 13);
  lblUpdatePeriod.SetCaption("1s");

  ckbxAuto.SetBounds(2, 2, 121, 17);
  ckbxAuto.SetCaption("Realtime CPU Clock");
  ckbxAuto.SetChecked(true);  // design state: no handler bound yet, so no click

  tbTime.SetBounds(112, 24, 249, 19);
  // The slider counts tenths of a second: 1 to 100 covers the 0.1-10s in the caption, and position
  // 10 is the "1s" that lblUpdatePeriod starts with. The range is set first so that 10 already
  // lies inside it.
  tbTime.SetRange(1, 100);
  tbTime.SetPosition(10);
  tbTime.SetFrequency(5);
  tbTime.SetThumbLength(15);

  btnSave.SetBounds(130, 2, 35, 18);
  btnSave.SetCaption("&Save");

  btnSaveGraph.SetBounds(169, 2, 65, 18);
  btnSaveGraph.SetCaption("Save Graph");  // has no handler: the button does nothing

  Button1.SetBounds(328, 2, 52, 18);
  Button1.SetCaption("Caveat");

  // The bounds agree with the stack of aligned bands: the top, 68, is 21 + 47 from the two bands
  // above, and 68 + 145 = 213 is where pnlGetCpuSpeed begins. Below it the same sum runs on
  // through 443 and 467 to the status bar at 507, so a changed height moves every figure after it.
  chartClockSpeed.SetBounds(0, 68, 384, 145);
  chartClockSpeed.SetAlign(Align::Client);
  {
    chart::Chart& chart = chartClockSpeed.Model();
    chart.SetTitle("TARVO CPU Clock Speed");
    // A page of 60 points matches the bottom axis, set below from 0 to 60; change the two
    // together.
    chart.SetMaxPointsPerPage(60);
    chart::Axis& left = chart.LeftAxis();
    left.SetTitle("MHz");
    left.SetMinMax(0, 5000);
    chart::Axis& bottom = chart.BottomAxis();
    bottom.SetTitle("Sample number");
    bottom.SetMinMax(0, 60);
    bottom.SetIncrement(5);
    Series1->SetTitle("CPU Clock Speed");
    chartClockSpeed.SetStyle(chart::ChartStyle{});
  }

  // These buttons are children of the chart, so their bounds count from its top left corner and
  // not from the form's. The second starts at 16 while the first is 17 wide, so their edges share
  // one pixel column.
  btnScrollLeft.SetBounds(0, 0, 17, 17);
  btnScrollLeft.SetCaption("<");
  btnScrollRight.SetBounds(16, 0, 17, 17);
  btnScrollRight.SetCaption(">");

  StatusBar1.SetBounds(0, 507, 384, 24);
  StatusBar1.SetAlign(Align::Bottom);
  StatusBar1.AddPanel(150, "panel 0");
  StatusBar1.AddPanel(50, "panel 1");

  pnlGetCpuSpeed.SetBounds(0, 213, 384, 230);
  pnlGetCpuSpeed.SetAlign(Align::Bottom);
  pnlGetCpuSpeed.SetVisible(false);

  // As with Label6, wrapping is switched on before the caption is given, so that this label and
  // the wrapping ones below keep the boxes set here.
  Label1.SetBounds(8, 24, 363, 52);
  Label1.SetWordWrap(true);
  Label1.SetCaption(
      "Note: As with nearly every other program of this type, \"CPU Speed\" uses the system clock and the "
      "CPU counter.  If the input clock signal is not correctly calibrated to 14.318 MHz, the values "
      "generated from this program will be correspondingly in error.");

  Label3.SetBounds(8, 80, 352, 26);
  Label3.SetWordWrap(true);
  Label3.SetCaption(
      "Indications that this might be a problem is if the system clock either gains of loses time.");

  Label4.SetBounds(8, 111, 357, 52);
  Label4.SetWordWrap(true);
  Label4.SetCaption(
      "If the system clock is unreliable, a simple way to get a more certain estimate of true CPU clock "
      "speed is to use the button below along with a handheld stopwatch to measure the CPU count and then "
      "divide by elapsed time in seconds.");

  Label5.SetBounds(3, 170, 252, 26);
  Label5.SetWordWrap(true);
  Label5.SetColor(gui::clBlack);
  Label5.SetFont(gui::Font{"MS Sans Serif", gui::clRed, 11});
  Label5.SetCaption(
      "This button will only be enabled if realtime updating is unchecked! The button is set to default.");

  btnGetCPUSpeed.SetBounds(9, 5, 89, 18);
  btnGetCPUSpeed.SetCaption("Get CPU Speed");

  btnCounter.SetBounds(5, 201, 65, 25);
  btnCounter.SetCaption("Start");
  btnCounter.SetDefault(true);
  // Disabled to agree with ckbxAuto, which starts ticked: Label5 tells the user that this button
  // works only while realtime updating is off.
  btnCounter.SetEnabled(false);

  edTicks.SetBounds(77, 203, 225, 21);
  edTicks.SetText("Ticks");

  pnlVia.SetBounds(0, 443, 384, 24);
  pnlVia.SetAlign(Align::Bottom);

  lblClockRatio.SetBounds(8, 4, 261, 13);
  lblClockRatio.SetCaption("Set VIA CPU Clock Ratio (needs ZedUvari in directory):");

  cboViaRatio.SetBounds(272, 1, 65, 21);
  cboViaRatio.SetItemHeight(13);
  {
    std::vector<std::string> ratios;
    // Counting in half steps keeps the arithmetic in integers: 8 gives "4", 9 gives "4.5" and 31
    // gives "15.5", 24 entries in all. The point is added as text, so it does not follow the
    // system's decimal separator.
    for (int half_steps = 8; half_steps <= 31; ++half_steps) {
      ratios.push_back(std::to_string(half_steps / 2) + (half_steps % 2 ? ".5" : ""));
    }
    cboViaRatio.SetItems(ratios);
    cboViaRatio.SetText("");
  }

  btnSetClockRatio.SetBounds(344, 3, 33, 17);
  btnSetClockRatio.SetCaption("Se&t");

  pnlLogCpuSpeed.SetBounds(0, 467, 384, 40);
  pnlLogCpuSpeed.SetAlign(Align::Bottom);

  Label7.SetBounds(86, 14, 85, 13);
  Label7.SetCaption("Update Period (s):");
  Label8.SetBounds(244, 4, 25, 13);
  Label8.SetCaption("Hide:");
  Bevel1.SetBounds(237, 0, 9, 50);

  btnLogCpuSpeed.SetBounds(4, 3, 77, 17);
  btnLogCpuSpeed.SetCaption("Start Logging");

  cboLogPeriod.SetBounds(174, 10, 57, 21);
  cboLogPeriod.SetItemHeight(13);
  // Periods in seconds, from 0.01 (a hundred entries a second) to 3600 (one an hour). The starting
  // text "1" is one of these items.
  cboLogPeriod.SetItems(
      {"0.01", "0.1", "0.25", "0.5", "1", "2", "3", "4", "5", "10", "30", "60", "120", "3600"});
  cboLogPeriod.SetText("1");

  btnSaveLogFile.SetBounds(4, 21, 77, 17);
  btnSaveLogFile.SetCaption("Save Log File");
  btnSaveLogFile.SetEnabled(false);

  cboxGraph.SetBounds(247, 19, 58, 17);
  cboxGraph.SetCaption("Graph");
  cboxGetCpuSpeed.SetBounds(274, 3, 97, 17);
  cboxGetCpuSpeed.SetCaption("Get Cpu Speed");
  // The box stands under "Hide:", so a tick means that the panel is out of sight. It has to agree
  // with SetVisible(false) on pnlGetCpuSpeed above.
  cboxGetCpuSpeed.SetChecked(true);
  cboxVIA.SetBounds(303, 19, 42, 17);
  cboxVIA.SetCaption("VIA");
  cboxVIA.SetVisible(false);

  // Both timers stay off while the form is built, so no tick comes before its handler is bound
  // below.
  tmrSpeedUpdate.SetEnabled(false);
  TimerLog.SetEnabled(false);

  // The core clock, in the black band right of the read-out's text (which
  // needs at most 17 characters of its font, about 195 pixels).
  constexpr gui::Color kAqua = 0xFFFF00;
  // Fixed size and wrapping come before the bounds, so the caption cannot resize the label. It
  // spans 200 to 363, which leaves two pixels before the button at 365.
  lblCoreClock.SetAutoSize(false);
  lblCoreClock.SetWordWrap(true);
  lblCoreClock.SetBounds(200, 0, 163, 21);
  lblCoreClock.SetColor(gui::clBlack);
  lblCoreClock.SetFont(gui::Font{"MS Sans Serif", kAqua, 9});
  lblCoreClock.SetCaption("Core clock: measuring...");
  btnCoreClockInfo.SetBounds(365, 2, 17, 17);
  btnCoreClockInfo.SetCaption("?");
  btnCoreClockInfo.SetHint("Core clock of every CPU over time (Ctrl+K)");

  // Events, bound once the design state is in place (loading the form raises none).
  OnCreate = [this] { FormCreate(); };
  OnDestroy = [this] { FormDestroy(); };
  ckbxAuto.OnClick = [this] { ckbxAutoClick(); };
  tbTime.OnChange = [this] { tbTimeChange(); };
  btnSave.OnClick = [this] { btnSaveClick(); };
  Button1.OnClick = [this] { Button1Click(); };
  btnScrollLeft.OnClick = [this] { btnScrollLeftClick(); };
  btnScrollRight.OnClick = [this] { btnScrollRightClick(); };
  btnGetCPUSpeed.OnClick = [this] { btnGetCPUSpeedClick(); };
  btnCounter.OnClick = [this] { btnCounterClick(); };
  cboViaRatio.OnChange = [this] { cboViaRatioChange(); };
  btnSetClockRatio.OnClick = [this] { btnSetClockRatioClick(); };
  btnLogCpuSpeed.OnClick = [this] { btnLogCpuSpeedClick(); };
  btnSaveLogFile.OnClick = [this] { btnSaveLogFileClick(); };
  cboxGraph.OnClick = [this] { cboxGraphClick(); };
  cboxGetCpuSpeed.OnClick = [this] { cboxGetCpuSpeedClick(); };
  cboxVIA.OnClick = [this] { cboxVIAClick(); };
  tmrSpeedUpdate.OnTimer = [this] { tmrSpeedUpdateTimer(); };
  TimerLog.OnTimer = [this] { TimerLogTimer(); };
  btnCoreClockInfo.OnClick = [this] { btnCoreClockInfoClick(); };
  // The hint of btnCoreClockInfo names this key in its text, so the two must change together.
  AddShortcut("Ctrl+K", [this] { ShowCoreClockWindow(); });

  CenterOnScreen();
}

}  // namespace tarvo
