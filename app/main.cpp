// TARVO CPU Speed: the program's main block.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/text/format.h"
#include "ui/cpu_speed_form.h"

int main(int argc, char** argv) {
  const bool has_arguments = argc > 1;
  bool headless = false;
  if (!tarvo::gui::Application::DisplayAvailable()) {
    if (!has_arguments) {
      std::fputs(
          "TARVO CPU Speed needs a display, and none was found (DISPLAY and WAYLAND_DISPLAY are not set): "
          "start it from a desktop session, or under a virtual display with xvfb-run -a ./run.sh\n",
          stderr);
      return 2;
    }
    // The command-line mode works unattended: run the same start-up on an
    // invisible window, with messages on standard error.
    headless = true;
  }

  tarvo::gui::Application application(argc, argv, headless);
  // After the toolkit, which sets the process locale itself.
  tarvo::text::InitFromProcessLocale();
  application.SetTitle("TARVO CPU Speed");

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
