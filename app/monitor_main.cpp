// cpuspeed-monitor: TARVO CPU Speed without its window, for servers and
// scripts. It offers the window program's own "--" options that need no
// display (--measure, --monitor, --help, --version), with the same output and
// exit statuses, and links only the libraries that use no GUI toolkit, so a
// machine without a desktop can run it (the monitor's service does).
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_options.h"
#include "app/console.h"
#include "app/stop_requests.h"

int main(int argc, char** argv) {
  tarvo::app::HoldStopRequestsForTheMonitor(argc, argv);
  const std::string invoked = argc > 0 ? argv[0] : "cpuspeed-monitor";
  const std::string name = std::filesystem::path(invoked).filename().string();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // "/?" alone, where the system asks for help so, is --help.
  if (arguments.size() == 1 && tarvo::app::IsSystemHelpRequest(arguments.front())) arguments = {"--help"};
  if (!arguments.empty() && arguments.front().starts_with("--")) tarvo::app::UseConsoleText();

  tarvo::app::CommandServices services;
  services.window = false;
  services.version = TARVO_VERSION;
  services.program_name = name;
  if (const std::optional<int> status =
          tarvo::app::RunCommandOptions(arguments, std::cout, std::cerr, services)) {
    return *status;
  }
  // No window here: every way of starting it is a wrong command line.
  std::cerr << name << ": "
            << (arguments.empty() ? std::string("an option is needed")
                                  : "unexpected argument '" + arguments.front() + "'")
            << "\nTry '" << name << " --help' for more information.\n";
  return tarvo::app::kUsageStatus;
}
