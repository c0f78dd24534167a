/*
 * Checks the command-line mode end to end: arguments go through RunCommandOptions, and the tests
 * compare the returned status, the text on both streams and the work the fakes recorded. The
 * fixture joins a scripted time source, machine and core into the services handed to each call, so
 * figures can be compared with known clock speeds. Tests that need another situation change the
 * services or the core before they run the command. The last test exercises OptionArguments by
 * itself, without the fixture.
 */
#include "app/command_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/fake_core_clock.h"
#include "tests/fakes/locale_settings.h"

namespace tarvo::app {
namespace {

using testing::FakeCore;
using testing::FakeMachine;
using testing::FakeSource;

// The framework builds a new fixture for each test and each parameter, so changes to services or
// core do not carry over.
class CommandOptionsTest : public ::testing::Test {
 protected:
  CommandOptionsTest() {
    services.core_clock = core.Services();
    services.program_name = "CPUSpeed";
    services.version = "0.99";
    // The counter ticks at 2.1 GHz in the scripted time, which the chains and
    // the sleeps move on.
    source.counter_hz = 2.1e9;
    // The calibration length is checked against the scripted time, so the pauses have to count
    // towards it.
    source.sleep_moves_clock = true;
    machine.online = {0, 1};
    machine.affinity = {0, 1};
    // Two different speeds make exchanged CPUs show up, and put the median, 3.25 GHz, on neither
    // of them.
    core.cpu_hz = {{0, 3.5e9}, {1, 3.0e9}};
  }

  // The number that follows `key` in the output, or -1.
  double NumberAfter(const std::string& key) const {
    const std::string text = out.str();
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    // std::stod stops at the first character that cannot belong to the number, so the JSON text
    // behind it needs no trimming. It throws when no number follows the key.
    return std::stod(text.substr(at + key.size()));
  }

  // Empties both texts first, so that several runs in one test can be checked apart. What the
  // fakes have recorded, such as core.runs, keeps adding up. An empty result means the arguments
  // were not taken here, which differs from status 0.
  std::optional<int> Run(const std::vector<std::string>& arguments) {
    out.str("");
    err.str("");
    return RunCommandOptions(arguments, out, err, services);
  }

  // core is constructed from source and machine, so both must stay declared above it.
  FakeSource source;
  FakeMachine machine;
  FakeCore core{source, machine};
  CommandServices services;
  std::ostringstream out;
  std::ostringstream err;
};

// The window's command-line mode keeps every argument that does not begin with "--".
TEST_F(CommandOptionsTest, ArgumentsOfTheWindowAreLeftAlone) {
  // The last case holds a "--" option behind "cr": the first argument already leaves the whole
  // line to the window.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"cr", "5.5"},
                                             {"CR", "5.5", "l", "result"},
                                             {"l"},
                                             {"help"},
                                             {"-measure"},
                                             {"-"},
                                             {"cr", "5", "--json"}}) {
    EXPECT_FALSE(Run(arguments).has_value()) << ::testing::PrintToString(arguments);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
  }
  // Checked once after the loop, as the record covers all the cases together.
  EXPECT_TRUE(core.runs.empty());
}

TEST_F(CommandOptionsTest, VersionAndHelpGoToStandardOutput) {
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out.str(), "CPUSpeed (TARVO CPU Speed) 0.99\n");
  EXPECT_EQ(err.str(), "");

  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(err.str(), "");
  for (const char* expected : {"Usage: CPUSpeed ", "CPUSpeed cr RATIO", "CPUSpeed --measure [--json]",
                               "CPUSpeed --monitor [--period SECONDS] [--count N] [--format text|csv|json] "
                               "[--metrics-file PATH]",
                               "CPUSpeed --help", "CPUSpeed --version"}) {
    EXPECT_NE(out.str().find(expected), std::string::npos) << expected;
  }
}

TEST_F(CommandOptionsTest, TheHeadlessProgramsHelpNamesNoWindow) {
  services.program_name = "cpuspeed-monitor";
  services.window = false;
  EXPECT_EQ(Run({"--help"}), 0);
  const std::string help = out.str();
  // The usage starts directly with --measure, as there is no window form to list first.
  EXPECT_TRUE(help.starts_with("Usage: cpuspeed-monitor --measure [--json]\n")) << help;
  EXPECT_EQ(help.find("open the window"), std::string::npos);
  EXPECT_EQ(help.find(" cr RATIO"), std::string::npos);
  EXPECT_NE(help.find("cpuspeed-monitor is TARVO CPU Speed without its window"), std::string::npos);
  // The seven leading blanks align this form with the text after "Usage: ".
  EXPECT_NE(help.find("       cpuspeed-monitor --version\n"), std::string::npos);
}

// The message is only the part that varies; the test puts the program's name before it and the
// help hint after it.
struct UsageCase {
  std::vector<std::string> arguments;
  std::string message;
};

class UsageErrorTest : public CommandOptionsTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, AWrongCommandLineSaysWhatAndEndsWithStatusTwo) {
  EXPECT_EQ(Run(GetParam().arguments), kUsageStatus);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "CPUSpeed: " + GetParam().message + "\nTry 'CPUSpeed --help' for more information.\n");
  EXPECT_TRUE(core.runs.empty()) << "nothing is measured on a wrong command line";
}

// The word "here" separates two situations: without a mode option, "--json" or "--period" is
// plainly unknown, while after "--version" or "--monitor" the unsuitable option is refused for
// that mode. Values are tried both as a separate argument and attached with "=".
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{{"--frobnicate"}, "unknown option '--frobnicate'"},
        UsageCase{{"--json"}, "unknown option '--json'"},
        UsageCase{{"--measure", "--xml"}, "unknown option '--xml' here"},
        UsageCase{{"--measure", "cr"}, "unexpected argument 'cr'"},
        UsageCase{{"--version", "--json"}, "unknown option '--json' here"},
        UsageCase{{"--help", "now"}, "unexpected argument 'now'"},
        // The monitor's values are checked before anything runs.
        UsageCase{{"--monitor", "--period", "0"},
                  "--period takes a number of seconds from 0.1 to 86400, not '0'"},
        UsageCase{{"--monitor", "--count=0"}, "--count takes a whole number of samples from 1 up, not '0'"},
        UsageCase{{"--monitor", "--format", "xml"}, "--format takes text, csv or json, not 'xml'"},
        UsageCase{{"--monitor", "--metrics-file="},
                  "--metrics-file takes the path of a file, not an empty text"},
        UsageCase{{"--monitor", "--openmetrics-file="},
                  "--openmetrics-file takes the path of a file, not an empty text"},
        UsageCase{
            {"--monitor", "--metrics-file", "a.prom", "--openmetrics-file=a.prom"},
            "--metrics-file and --openmetrics-file are one option (the second is its earlier name): give it "
            "once"},
        UsageCase{{"--monitor", "--count"}, "option --count needs a value"},
        UsageCase{{"--monitor", "--perod", "1"}, "unknown option '--perod' here"},
        UsageCase{{"--period", "1"}, "unknown option '--period'"},
        UsageCase{{"--monitor", "l"}, "unexpected argument 'l'"}));

TEST_F(CommandOptionsTest, MeasureJsonGivesEveryCpuAndTheCounter) {
  EXPECT_EQ(Run({"--measure", "--json"}), 0);
  EXPECT_EQ(err.str(), "");
  const std::string json = out.str();
  // Stops the test on empty output, because front() on an empty string is undefined.
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.substr(json.size() - 2), "}\n");
  EXPECT_EQ(json.find('\n'), json.size() - 1) << "one object on one line";
  // The key includes the status, so a CPU that was not measured gives -1 and fails. The tolerance
  // of 1,000 Hz is about 0.3 millionths of 3.5 GHz.
  EXPECT_NEAR(NumberAfter("{\"cpu\":0,\"status\":\"measured\",\"hz\":"), 3.5e9, 1e3) << json;
  EXPECT_NEAR(NumberAfter("{\"cpu\":1,\"status\":\"measured\",\"hz\":"), 3.0e9, 1e3) << json;
  // With two CPUs the median is the mean of both: (3.5 + 3.0) / 2 = 3.25 GHz.
  EXPECT_NEAR(NumberAfter("\"median_hz\":"), 3.25e9, 1e3) << json;
  EXPECT_NEAR(NumberAfter("\"counter\":{\"hz\":"), 2.1e9, 1e3) << json;
  // At least 500 ms: here the rounds' nine pauses of 50 ms and their probes' time.
  EXPECT_GE(NumberAfter("\"calibration_ms\":"), 500) << json;
  EXPECT_LE(NumberAfter("\"calibration_ms\":"), 510) << json;
  // The scripted windows do not scatter: each figure is known to the clock's step.
  EXPECT_LT(NumberAfter("{\"cpu\":0,\"status\":\"measured\",\"hz\":3500000000,\"uncertainty\":"), 1e-5)
      << json;
  EXPECT_NE(json.find("\"stall_share\":0,"), std::string::npos) << json;
  // The clock's movement over the run's ten rounds, and the deprecated forecast beside it.
  EXPECT_NE(
      json.find("\"figures\":10,\"lowest_hz\":3500000000,\"p10_hz\":3500000000,\"median_hz\":3500000000"),
      std::string::npos)
      << json;
  // The scripted speed is constant, yet the forecast must still state an uncertainty above zero.
  EXPECT_GT(NumberAfter("\"wander_uncertainty\":"), 0.001) << json;
}

TEST_F(CommandOptionsTest, OptionsMayComeInAnyOrderAndTextIsTheDefault) {
  EXPECT_EQ(Run({"--json", "--measure"}), 0);
  EXPECT_EQ(out.str().front(), '{');

  EXPECT_EQ(Run({"--measure"}), 0);
  // The expected text ends at the sign, which leaves the uncertainty's own digits open.
  EXPECT_NE(out.str().find(testing::Narrow("  CPU 0: 3,500.0 MHz ± ")), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(testing::Narrow("  CPU 1: 3,000.0 MHz ± ")), std::string::npos);
}

TEST_F(CommandOptionsTest, MeasureEndsWithStatusOneWhenNoCpuGaveAFigure) {
  core.multiplication_cycles = 4;  // the chains disagree on every CPU
  // Status 1 marks a correct command line that could not deliver its result, as opposed to
  // kUsageStatus for a wrong one.
  EXPECT_EQ(Run({"--measure"}), 1);
  EXPECT_NE(out.str().find("Core clock:         no CPU gave a figure"), std::string::npos) << out.str();
}

TEST_F(CommandOptionsTest, MeasureSleepsWhileItCalibratesAndNeverRaisesItsPriority) {
  EXPECT_EQ(Run({"--measure", "--json"}), 0);
  std::uint32_t slept = 0;
  for (const std::uint32_t milliseconds : source.sleeps) slept += milliseconds;
  // The rounds' pauses and the rest of the 500 ms asleep; the probes' chains
  // are all the processor time it takes: ten rounds of both CPUs here.
  EXPECT_GE(slept, 490u);
  // The final priority class alone would not reveal a change made and undone during the run.
  EXPECT_EQ(source.Count("class 256"), 0);
  EXPECT_EQ(source.priority_class, os::PriorityClass::Normal);
  // The cycles of one probe's chains add up to 688,128, or about 229 microseconds at 3.0 GHz.
  // Dividing by the slower CPU's speed keeps the limit valid for both. Twenty probes with a fifth
  // to spare allow about 5.5 ms of processor time.
  const double one_probe = (16 * 24'576.0 + 16 * 3'072.0 + 8 * 24'576.0 + 2 * 24'576.0) / 3.0e9;
  EXPECT_LT(machine.processor_seconds, 20 * one_probe * 1.2);
  // Ten rounds on two CPUs make 20 probes, and the chain counts above, 16 + 16 + 8 + 2, make 42
  // runs in each: 840 in all.
  EXPECT_EQ(core.runs.size(), 20u * 42u);
}

TEST_F(CommandOptionsTest, OutputThatCannotBeWrittenEndsWithStatusOneAndSaysSo) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--measure"}, {"--measure", "--json"}, {"--help"}, {"--version"}}) {
    out.str("");
    err.str("");
    // The flag makes insertions fail without an exception, so the failure is noticed only by
    // looking at the stream's state. Even --help and --version, which otherwise give 0, must then
    // end with 1.
    out.setstate(std::ios::badbit);  // a full disk, a closed standard output
    EXPECT_EQ(RunCommandOptions(arguments, out, err, services), 1) << ::testing::PrintToString(arguments);
    EXPECT_EQ(err.str(), "CPUSpeed: cannot write to standard output\n");
    out.clear();
  }
}

TEST(OptionArgumentsTest, FlagsAndValuesAreTakenAndTheRestIsRefused) {
  OptionArguments options({"--period", "0.5", "--json", "--count=3", "--json", "--format", "csv"});
  EXPECT_TRUE(options.Flag("--json"));
  // "--json" was given twice, and the first call took both: this one finds none, and the final
  // ExpectNoMore() would throw if one were left.
  EXPECT_FALSE(options.Flag("--json"));
  EXPECT_EQ(options.Value("--period"), "0.5");
  EXPECT_EQ(options.Value("--count"), "3");
  EXPECT_EQ(options.Value("--missing"), std::nullopt);
  // "--format" and its value have not been taken yet, so they count as leftovers until the next
  // call asks for them.
  EXPECT_THROW(options.ExpectNoMore(), UsageError);
  EXPECT_EQ(options.Value("--format"), "csv");
  EXPECT_NO_THROW(options.ExpectNoMore());

  OptionArguments dangling({"--period"});
  // An option that is present but lacks its value raises, whereas an absent one, like "--missing"
  // above, gives nullopt.
  EXPECT_THROW(dangling.Value("--period"), UsageError);
}

}  // namespace
}  // namespace tarvo::app
