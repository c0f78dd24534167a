// The program's own options, all beginning with "--". They run without a
// window, before any toolkit object exists, so they need no display. Any other
// first argument ("cr", "l", ...) belongs to the window's command-line mode.
//
// A command is one entry of the table that `Commands` returns: its name, its
// usage line and one line of help, and the routine that runs it with the
// remaining arguments. A new command is one more entry.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "coreclock/measure.h"
#include "coreclock/probe.h"

namespace tarvo::app {

// What the commands need from outside, so that tests can script it.
struct CommandServices {
  coreclock::CoreClockServices core_clock;
  coreclock::MeasureSettings measure;
  std::string program_name = "CPUSpeed";
  std::string version = "0.99";
  // The program has the window (CPUSpeed), or is the headless one
  // (cpuspeed-monitor), whose help names no way of opening a window.
  bool window = true;
};

// A wrong command line: the message is shown with a pointer to --help, and the
// program ends with kUsageStatus.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kUsageStatus = 2;

// The arguments after a command's name, taken one option at a time.
class OptionArguments {
 public:
  explicit OptionArguments(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  // Takes every "--name"; true when there was one.
  bool Flag(const std::string& name);
  // Takes "--name VALUE" or "--name=VALUE" (the last one counts); nothing when
  // absent. A "--name" without its value raises UsageError.
  std::optional<std::string> Value(const std::string& name);
  // Raises UsageError naming the first argument that no option took.
  void ExpectNoMore() const;

 private:
  std::vector<std::string> arguments_;
};

struct CommandContext {
  std::ostream& out;
  std::ostream& err;
  const CommandServices& services;
};

struct Command {
  std::string name;     // "--measure"
  std::string usage;    // "--measure [--json]"
  std::string summary;  // one line for --help
  std::function<int(OptionArguments& options, CommandContext& context)> run;
};

// Every command, in the order --help lists them.
const std::vector<Command>& Commands();

// When the first argument begins with "--", runs that command with the rest and
// returns the program's exit status; otherwise returns nothing and the window
// starts as before.
std::optional<int> RunCommandOptions(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err, const CommandServices& services = {});

}  // namespace tarvo::app
