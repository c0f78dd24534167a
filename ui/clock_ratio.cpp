// The VIA clock-ratio control and the command-line mode.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/launcher.h"
#include "common/win_mhz.h"
#include "platform/text/format.h"
#include "sysinfo/log_file.h"
#include "ui/cpu_speed_form.h"

namespace tarvo {

namespace {

constexpr const char* kRatioTool = "ZedUvari.exe";
constexpr std::uint16_t kShowMinimized = 2;  // SW_SHOWMINIMIZED

bool FileExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(name, error);
}

std::int32_t HzToWholeMHz(long double hz) {
  return static_cast<std::int32_t>(text::RoundHalfEven(hz / 1'000'000.0L));
}

}  // namespace

bool TfrmCPUSpeed::CanChangeRatio() { return FIsVia && FileExists(kRatioTool); }

void TfrmCPUSpeed::EnableRatioControls() {
  cboViaRatio.SetEnabled(true);
  btnSetClockRatio.SetEnabled(true);
  lblClockRatio.SetFontColor(gui::clActiveCaption);
  lblClockRatio.SetCaption("Set VIA CPU Clock Ratio");
}

void TfrmCPUSpeed::DisableRatioControls() {
  cboViaRatio.SetEnabled(false);
  btnSetClockRatio.SetEnabled(false);
  lblClockRatio.SetFontColor(gui::clInactiveCaption);
  lblClockRatio.SetCaption("DISABLED: Set VIA CPU Clock Ratio\r\n(needs ZedUvari.exe in same directory)");
}

void TfrmCPUSpeed::cboViaRatioChange() { text::StrToFloat(cboViaRatio.Text()); }

void TfrmCPUSpeed::btnSetClockRatioClick() { ChangeClockRatio(cboViaRatio.Text()); }

std::int32_t TfrmCPUSpeed::ChangeClockRatio(const std::string& ratio_text) {
  tmrSpeedUpdate.SetEnabled(false);
  ExecuteAndWait(std::string(kRatioTool) + " " + ratio_text, kShowMinimized);
  FSpeedWatch->SetCalibrationTime(100);
  const std::int32_t mhz = HzToWholeMHz(FSpeedWatch->GetTscFrequency(true));
  mhz_written_ = SetWinMHz(mhz);
  FLastTsc = 0;
  tmrSpeedUpdate.SetEnabled(true);
  return mhz;
}

void TfrmCPUSpeed::ProcessCommandLine() {
  const auto& args = services_.arguments;
  const auto count = static_cast<int>(args.size());
  // Argument i counts from 1; past the last one it reads as empty text.
  auto arg = [&](int i) {
    return i >= 1 && i <= count ? args[static_cast<std::size_t>(i - 1)] : std::string();
  };

  bool cr_seen = false;
  bool l_seen = false;
  std::string ratio_text;
  std::string log_name;
  for (int i = 1; i <= count; ++i) {
    const std::string keyword = text::LowerCase(arg(i));
    if (keyword == "cr") {
      ++i;
      const std::string value = arg(i);
      text::StrToFloat(value);
      // The text that was checked is the one the tool gets: the conversion
      // ignores blanks and control characters around the number, which the
      // tool's command line would otherwise split at or pass on.
      ratio_text = text::Trim(value);
      cr_seen = true;
    } else if (keyword == "l") {
      ++i;
      log_name = arg(i);
      l_seen = true;
    } else {
      gui::ShowMessage(
          "Commandline parameters: cr nn.n = Set VIA clockratio to nn.n;\r\n"
          "l \"filename\" = log to new file specified by \"filename\"");
      return;
    }
  }
  if (!cr_seen) return;

  FSpeedWatch->SetCalibrationTime(100);
  const std::int32_t start_mhz = HzToWholeMHz(FSpeedWatch->GetTscFrequency(true));
  const std::int32_t end_mhz = ChangeClockRatio(ratio_text);
  // Unattended, the registry's message went to standard error; the status
  // tells a script that the value was not written.
  if (!mhz_written_ && services_.headless()) exit_status_ = 1;
  if (l_seen) {
    const std::string header =
        "Clock ratio has been changed.\r\n" +
        text::Format("Start MHz = %d, end MHz = %d", {std::int64_t{start_mhz}, std::int64_t{end_mhz}});
    std::string failure;
    if (!CreateLogFile(header, log_name, source_, services_.application_title, &failure)) {
      // Nobody may be watching: say so where a script sees it, with the file
      // that was tried and the system's reason, and end with a failure status
      // instead of ending as if the run had worked.
      std::fprintf(stderr, "The system log file was not written: %s\n", failure.c_str());
      exit_status_ = 1;
    }
  }
  services_.terminate();
}

}  // namespace tarvo
