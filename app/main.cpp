// TARVO CPU Speed: the program's main block.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_options.h"
#include "app/console.h"
#include "app/stop_requests.h"
#include "platform/gui/application.h"
#include "platform/gui/display.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

int main(int argc, char** argv) {
  tarvo::app::HoldStopRequestsForTheMonitor(argc, argv);
  tarvo::app::UseCallersConsole();
  // The "--" options first, before any toolkit object: they need no display.
  {
    tarvo::app::CommandServices services;
    services.version = TARVO_VERSION;
    const std::string invoked = argc > 0 ? argv[0] : "CPUSpeed";
    // The file name alone, after the system's folder separators (on Windows
    // the backslash too).
    services.program_name = std::filesystem::path(invoked).filename().string();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty() && arguments.front().starts_with("--")) tarvo::app::UseConsoleText();
    if (const std::optional<int> status =
            tarvo::app::RunCommandOptions(arguments, std::cout, std::cerr, services)) {
      return *status;
    }
  }

  const bool has_arguments = argc > 1;
  // Decided before the toolkit starts, which cannot do without a display.
  const tarvo::gui::DisplayState display = tarvo::gui::FindDisplay();
  if (!display.visible && !has_arguments) {
    std::fprintf(stderr, "TARVO CPU Speed needs a display, and none was found (%s): %s\n",
                 display.reason.c_str(), display.hint.c_str());
    return 2;
  }
  // Without a display the command-line mode works unattended: the same
  // start-up on an invisible window, with messages on standard error.
  tarvo::gui::Application application(argc, argv, display);
  // After the toolkit, which sets the process locale itself.
  tarvo::text::InitFromProcessLocale();
  application.SetTitle("TARVO CPU Speed");
  application.SetDesktopFileName(TARVO_APP_ID);

  tarvo::WindowServices services;
  services.arguments.assign(argv + 1, argv + argc);
  services.application_title = application.Title();
  auto form = std::make_unique<tarvo::TfrmCPUSpeed>(std::move(services));
  application.CreateForm(*form);
  int status = application.Run();
  form->Destroy();
  if (form->ExitStatus() != 0) status = form->ExitStatus();
  return status;
}
