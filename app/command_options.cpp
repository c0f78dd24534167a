/*
 * Turns a command line that begins with "--" into one command run and an exit status.
 * RunCommandOptions picks the command from the kCommands table and hands the remaining words to
 * its routine as OptionArguments. The routine first removes the options it knows, then calls
 * ExpectNoMore, so a leftover word stops it before any work starts. Wrong usage travels as a
 * UsageError from wherever it is noticed up to RunCommandOptions, which prints it and returns
 * kUsageStatus.
 */
#include "app/command_options.h"

#include <algorithm>

#include "coreclock/measure.h"
#include "coreclock/report.h"
#include "loadtest/command/command.h"
#include "monitor/command.h"
#include "monitor/monitor.h"
#include "monitor/options.h"
#include "platform/text/exception.h"
#include "platform/text/format.h"

namespace tarvo::app {

namespace {

// A text shorter than the prefix compares unequal, so "-" does not start with "--" and an empty
// text needs no check of its own.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Declared ahead because the kCommands table refers to it, while its body stands after the table.
int Help(OptionArguments& options, CommandContext& context);

// Writes a command's output; false, with the message on the error stream,
// when it could not be written (a full disk, a closed standard output): the
// command then ends with status 1, as the monitor does.
bool Deliver(CommandContext& context, const std::string& text) {
  return monitor::DeliverOutput(context.out, context.err, context.services.program_name, text);
}

int Version(OptionArguments& options, CommandContext& context) {
  options.ExpectNoMore();
  return Deliver(context,
                 context.services.program_name + " (TARVO CPU Speed) " + context.services.version + "\n")
             ? 0
             : 1;
}

// Status 0 needs both a delivered report and at least one CPU with a figure. A failed measurement
// or failed output gives 1.
int Measure(OptionArguments& options, CommandContext& context) {
  const bool json = options.Flag("--json");
  options.ExpectNoMore();
  coreclock::MachineMeasurement measurement;
  try {
    measurement = coreclock::MeasureMachine(context.services.core_clock, context.services.measure);
  } catch (const Exception& error) {
    context.err << context.services.program_name << ": " << error.Message << "\n";
    return 1;
  }
  std::string text;
  if (json) {
    text = coreclock::FormatMeasurementJson(measurement, context.services.version);
  } else {
    // Only the text form uses the locale's format settings, and they must be set up before
    // CurrentFormatSettings reads them. The window's start-up makes the same call in main, but a
    // command returns before reaching it.
    text::InitFromProcessLocale();
    text = coreclock::FormatMeasurementText(measurement, text::CurrentFormatSettings());
  }
  if (!Deliver(context, text)) return 1;
  // The report has already been written here, so a run in which no CPU gave a figure still shows
  // its output but ends with 1.
  return measurement.summary.cpus_with_figure > 0 ? 0 : 1;
}

// The option words are taken here like every command's; the monitor checks their values.
int Monitor(OptionArguments& options, CommandContext& context) {
  monitor::MonitorArguments given;
  given.period = options.Value("--period");
  given.count = options.Value("--count");
  given.format = options.Value("--format");
  given.metrics_file = options.Value("--metrics-file");
  given.openmetrics_file = options.Value("--openmetrics-file");
  given.listen = options.Value("--listen");
  options.ExpectNoMore();
  const monitor::ParsedOptions parsed = monitor::ParseMonitorOptions(given);
  // Rethrown as a UsageError, a bad value ends with status 2 and the pointer to --help, like an
  // unknown option.
  if (!parsed.options) throw UsageError(parsed.error);
  return monitor::RunMonitorCommand(*parsed.options, context.services.core_clock, context.out, context.err,
                                    context.services.program_name, context.services.version);
}

// "--seconds S" of the load test and the counter check, or their default.
double SecondsOption(OptionArguments& options, double default_seconds) {
  const std::optional<std::string> given = options.Value("--seconds");
  if (!given) return default_seconds;
  // The range is checked by ParseSeconds; the message below only repeats it in words, so the two
  // have to be changed together.
  const std::optional<double> seconds = loadtest::ParseSeconds(*given);
  if (!seconds)
    throw UsageError("--seconds needs a number of seconds from 0.05 to 3600, not '" + *given + "'");
  return *seconds;
}

int LoadTest(OptionArguments& options, CommandContext& context) {
  loadtest::LoadTestSettings settings;
  // The freshly built settings supply the default: without "--seconds" the field gets its own
  // value back.
  settings.seconds = SecondsOption(options, settings.seconds);
  const bool json = options.Flag("--json");
  options.ExpectNoMore();
  return loadtest::RunLoadTestCommand(settings, json, context.out, context.err, context.services.program_name,
                                      context.services.version);
}

int CounterCheck(OptionArguments& options, CommandContext& context) {
  loadtest::CounterCheckSettings settings;
  settings.seconds = SecondsOption(options, settings.seconds);
  const bool json = options.Flag("--json");
  options.ExpectNoMore();
  return loadtest::RunCounterCheckCommand(settings, json, context.out, context.err,
                                          context.services.program_name, context.services.version);
}

// The order here is the order of the help text. The table is filled during static initialisation,
// so code in another source file must not call Commands() from its own static initialisers.
const std::vector<Command> kCommands = {
    {"--measure", "--measure [--json]",
     "measure without a window: the counter rate, and the core clock of every CPU with its uncertainty, "
     "method and the share of time it was away; --json writes one JSON object",
     Measure},
    {"--monitor", monitor::kMonitorUsage, monitor::MonitorSummary(), Monitor},
    {"--load-test", loadtest::kLoadTestUsage, loadtest::kLoadTestSummary, LoadTest},
    {"--counter-check", loadtest::kCounterCheckUsage, loadtest::kCounterCheckSummary, CounterCheck},
    {"--help", "--help", "show this help and end", Help},
    {"--version", "--version", "show the version and end", Version},
};

int Help(OptionArguments& options, CommandContext& context) {
  options.ExpectNoMore();
  const std::string& name = context.services.program_name;
  std::string text;
  // "Usage: " may appear once only. Whichever line comes first takes it, and later ones get seven
  // spaces, the same width, to stay aligned.
  const char* lead = "Usage: ";
  if (context.services.window) {
    text = "Usage: " + name + "                 open the window\n" + "       " + name +
           " cr RATIO [l [FILE]]  change a VIA processor's clock ratio and end\n";
    lead = "       ";
  }
  for (const Command& command : Commands()) {
    text += lead + name + " " + command.usage + "\n";
    lead = "       ";
  }
  if (context.services.window) {
    text +=
        "\nTARVO CPU Speed measures the processor's clock: the rate of its time-stamp counter, and the\n"
        "clock the cores really run at.\n\n";
  } else {
    text += "\n" + name +
            " is TARVO CPU Speed without its window: it measures the rate of the processor's\n"
            "time-stamp counter and the clock the cores really run at, once (--measure) or\n"
            "continuously for " +
            monitor::ExporterForHelp() + " (--monitor).\n\n";
  }
  for (const Command& command : Commands())
    text += "  " + command.usage + "\n      " + command.summary + "\n";
  return Deliver(context, text) ? 0 : 1;
}

}  // namespace

bool OptionArguments::Flag(const std::string& name) {
  // std::remove moves the kept words forward and returns their new end, so repeated flags go
  // together. The match is exact: "--json=1" stays behind and ExpectNoMore rejects it.
  const auto end = std::remove(arguments_.begin(), arguments_.end(), name);
  const bool found = end != arguments_.end();
  arguments_.erase(end, arguments_.end());
  return found;
}

std::optional<std::string> OptionArguments::Value(const std::string& name) {
  std::optional<std::string> value;
  // The index advances only past words that are kept, because erasing moves the next one into
  // place i. For "--period", the words "--period 2 --count=5" lose two at i = 0, and the scan goes
  // on at 0 with "--count=5".
  for (std::size_t i = 0; i < arguments_.size();) {
    if (arguments_[i] == name) {
      // Tested before the next word is read. That word is taken as the value whatever it begins
      // with.
      if (i + 1 >= arguments_.size()) throw UsageError("option " + name + " needs a value");
      value = arguments_[i + 1];
      arguments_.erase(arguments_.begin() + static_cast<std::ptrdiff_t>(i),
                       arguments_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else if (StartsWith(arguments_[i], name + "=")) {
      // The 1 skips the equals sign: for "--seconds=2" the text from position 10 is "2".
      // "--seconds=" gives an empty value, which differs from an absent option.
      value = arguments_[i].substr(name.size() + 1);
      arguments_.erase(arguments_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return value;
}

// Call it after the last Flag or Value, since an option not yet taken would be reported as
// unknown.
void OptionArguments::ExpectNoMore() const {
  if (arguments_.empty()) return;
  const std::string& first = arguments_.front();
  throw UsageError(StartsWith(first, "--") ? "unknown option '" + first + "' here"
                                           : "unexpected argument '" + first + "'");
}

const std::vector<Command>& Commands() { return kCommands; }

std::optional<int> RunCommandOptions(const std::vector<std::string>& arguments, std::ostream& out,
                                     std::ostream& err, const CommandServices& services) {
  if (arguments.empty() || !StartsWith(arguments.front(), "--")) return std::nullopt;
  CommandContext context{out, err, services};
  // Only UsageError is handled here; other exceptions pass on to the caller.
  try {
    // The command is the first argument that names one, so "--json --measure" works too.
    const Command* command = nullptr;
    std::vector<std::string> rest;
    for (const std::string& argument : arguments) {
      const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                      [&](const Command& candidate) { return candidate.name == argument; });
      // A second command name is kept as an ordinary argument: "--measure --version" runs Measure,
      // whose ExpectNoMore then rejects "--version".
      if (command == nullptr && found != kCommands.end()) {
        // The pointer stays valid because the table is const and its elements never move.
        command = &*found;
      } else {
        rest.push_back(argument);
      }
    }
    if (command == nullptr) throw UsageError("unknown option '" + arguments.front() + "'");
    OptionArguments options(std::move(rest));
    return command->run(options, context);
  } catch (const UsageError& error) {
    err << services.program_name << ": " << error.what() << "\nTry '" << services.program_name
        << " --help' for more information.\n";
    return kUsageStatus;
  }
}

}  // namespace tarvo::app
