/*
 * Checks the wording and layout of the measurement reports against handmade results, so no clock
 * is probed here. Measured builds one CPU with a figure, and Sample puts it beside a CPU whose
 * chains disagree and one the process may not run on, then derives the summary from them. The
 * JSON, text and CSV formatters turn these values into strings that are compared whole or searched
 * for fragments. The remaining tests pin the words for each outcome, method and status, which the
 * formatted reports also contain. A change to a value in either builder therefore alters the
 * strings expected in several tests.
 */
#include "coreclock/report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/fakes/locale_settings.h"

namespace tarvo::coreclock {
namespace {

// A CPU with a figure and its details filled in, except for the hardware counter, which stays
// absent and gives "hardware":null. The derived output follows from these inputs: work per second
// is hz x (1 - stall_share), 3.5e9 x 0.95 = 3,325,000,000.
CoreClockResult Measured() {
  CoreClockResult measured;
  measured.cpu = 0;
  measured.status = CpuStatus::Probed;
  measured.hz = 3.5e9;
  // Carries more digits than are printed, so rounding is tested too: the JSON and the CSV row hold
  // 0.004123, the text 0.4 %.
  measured.uncertainty = 0.0041234567;
  measured.stall_share = 0.05;
  measured.spread = 0.0025;
  measured.method = Method::MultiplicationChain;
  measured.agreement = true;
  measured.contention = true;
  // Agrees with the chain figures set below: 3.5e9 / 3.398e9 is 1.03. The ratio is stored
  // separately, so changing a chain's hz means changing this as well.
  measured.chain_ratio = 1.03;
  // Expected in the JSON as 14.781, with the last digit rounded away.
  measured.check_sigmas = 14.7812;
  measured.wander_uncertainty = 0.0213;
  Movement movement;
  // Text gives seconds to one decimal, so 0.45 appears there as 0.5, while the JSON keeps 0.45.
  movement.lookback_seconds = 0.45;
  movement.seconds = 0.45;
  movement.figures = 10;
  movement.lowest_hz = 3.41e9;
  movement.p10_hz = 3.4201e9;
  movement.median_hz = 3.49e9;
  movement.p90_hz = 3.51e9;
  movement.highest_hz = 3.55e9;
  measured.movement = movement;
  measured.addition = {3.398e9, 0.004, 8};
  measured.multiplication = {3.5e9, 0.0025, 16};
  measured.kernel_hz = 3.4e9;
  measured.timing.timebase = "invariant counter";
  measured.timing.resolution = 0.0001;
  measured.probe_seconds = 0.0015;
  measured.probe_processor_seconds = 0.0003;
  // The fraction .5124 is cut to milliseconds in the CSV row, giving 12:03:07.512Z.
  measured.probed_unix_time = 1714564987.5124;
  return measured;
}

// One machine whose CPUs end differently: 0 has a figure, 1 was probed but its chains disagree,
// and 2 was not allowed. Absent values and real ones thus stand side by side in a single report.
MachineMeasurement Sample() {
  MachineMeasurement m;
  m.counter_hz = 2.1e9;
  m.counter_calibration_ms = 251;
  m.kernel_counter = KernelCounterFigure{2.096e9, "kernel log: Detected processor"};
  m.invariance = {true, true};
  m.hardware_counter_available = false;
  // The quotation marks must be escaped in the JSON but appear unchanged in the text.
  m.hardware_counter_note = "none \"here\"";

  // Starts as a copy, so whatever is not overwritten stays. That includes wander_uncertainty at
  // 0.0213, which the JSON must nevertheless give as null because this CPU has no figure to attach
  // it to. The method, spread and probe times are also kept, and those are still printed.
  CoreClockResult disagreeing = Measured();
  disagreeing.cpu = 1;
  disagreeing.hz.reset();
  disagreeing.uncertainty = 0;
  disagreeing.stall_share = 0;
  disagreeing.contention = false;
  disagreeing.agreement = false;
  // Multiplication over addition, 2.625e9 / 3.5e9 = 0.75. Being below 1, it selects the reason
  // "addition faster than multiplication", and the negative check_sigmas goes with it.
  disagreeing.chain_ratio = 0.75;
  disagreeing.check_sigmas = -143.8;
  disagreeing.movement.reset();
  disagreeing.multiplication = {2.625e9, 0.001, 16};
  disagreeing.addition = {3.5e9, 0.001, 8};
  disagreeing.kernel_hz.reset();

  // Only the number and the status are set. The default values must come out as null, apart from
  // the two probe times, which are printed as 0.
  CoreClockResult outside;
  outside.cpu = 2;
  outside.status = CpuStatus::NotAllowed;

  m.cpus = {Measured(), disagreeing, outside};
  // Must follow the assignment of m.cpus, since the summary is computed from that list. Only CPU 0
  // has a figure, so lowest, median and highest are all 3.5e9 and the count is 1.
  m.summary = Summarise(m.cpus);
  m.core_to_counter_ratio = 3.5e9 / 2.1e9;
  return m;
}

// Compares the whole string, so the order of fields, the number formats and the final newline are
// fixed as well. Agreement shows why null matters: false for CPU 1, whose chains were compared,
// but null for CPU 2, which was never probed.
TEST(ReportTest, JsonHoldsEveryFieldWithNullsForWhatIsAbsent) {
  EXPECT_EQ(
      FormatMeasurementJson(Sample(), "0.99"),
      "{\"program\":\"TARVO CPU Speed\",\"version\":\"0.99\","
      "\"counter\":{\"hz\":2100000000,\"calibration_ms\":251,\"kernel_hz\":2096000000,"
      "\"kernel_source\":\"kernel log: Detected processor\",\"invariant\":true},"
      "\"hardware_counter\":{\"available\":false,\"note\":\"none \\\"here\\\"\"},"
      "\"core_clock\":{\"cpus_with_figure\":1,\"lowest_hz\":3500000000,\"median_hz\":3500000000,"
      "\"highest_hz\":3500000000,\"core_to_counter_ratio\":1.6666666666666667},"
      "\"cpus\":["
      "{\"cpu\":0,\"status\":\"measured\",\"hz\":3500000000,\"uncertainty\":0.004123,\"stall_share\":0.05,"
      "\"work_hz\":3325000000,\"method\":\"multiplication_chain\",\"agreement\":true,\"contention\":true,"
      "\"outcome\":\"figure\",\"kernel_hz\":3400000000,"
      "\"movement\":{\"lookback_seconds\":0.45,\"seconds\":0.45,\"figures\":10,\"lowest_hz\":3410000000,"
      "\"p10_hz\":3420100000,\"median_hz\":3490000000,\"p90_hz\":3510000000,\"highest_hz\":3550000000},"
      "\"wander_uncertainty\":0.0213,\"check_sigmas\":14.781,\"spread\":0.0025,\"chain_ratio\":1.03,"
      "\"addition\":{\"hz\":3398000000,\"spread\":0.004,\"windows\":8},"
      "\"multiplication\":{\"hz\":3500000000,\"spread\":0.0025,\"windows\":16},"
      "\"hardware\":null,\"timebase\":\"invariant counter\",\"resolution\":0.0001,"
      "\"probe_seconds\":0.0015,\"probe_processor_seconds\":0.0003},"
      "{\"cpu\":1,\"status\":\"measured\",\"hz\":null,\"uncertainty\":null,\"stall_share\":null,"
      "\"work_hz\":null,\"method\":\"multiplication_chain\",\"agreement\":false,\"contention\":false,"
      "\"outcome\":\"disagreement\",\"kernel_hz\":null,\"movement\":null,\"wander_uncertainty\":null,"
      "\"check_sigmas\":-143.8,\"spread\":0.0025,\"chain_ratio\":0.75,"
      "\"addition\":{\"hz\":3500000000,\"spread\":0.001,\"windows\":8},"
      "\"multiplication\":{\"hz\":2625000000,\"spread\":0.001,\"windows\":16},"
      "\"hardware\":null,\"timebase\":\"invariant counter\",\"resolution\":0.0001,"
      "\"probe_seconds\":0.0015,\"probe_processor_seconds\":0.0003},"
      "{\"cpu\":2,\"status\":\"not_allowed\",\"hz\":null,\"uncertainty\":null,\"stall_share\":null,"
      "\"work_hz\":null,\"method\":null,\"agreement\":null,\"contention\":null,\"outcome\":\"not_allowed\","
      "\"kernel_hz\":null,\"movement\":null,\"wander_uncertainty\":null,\"check_sigmas\":null,"
      "\"spread\":null,\"chain_ratio\":null,\"addition\":null,\"multiplication\":null,"
      "\"hardware\":null,\"timebase\":null,\"resolution\":null,\"probe_seconds\":0,"
      "\"probe_processor_seconds\":0}"
      "]}\n");
}

// Leaves the kernel's counter figure, the invariance and the note at their defaults, which must
// read as null rather than as false or an empty string. Fragments are searched for, so the rest of
// the object is left open.
TEST(ReportTest, JsonWithAHardwareCounterAndNothingKnownOfTheCounter) {
  MachineMeasurement m;
  m.counter_hz = 1e9;
  CoreClockResult cpu;
  cpu.cpu = 0;
  cpu.status = CpuStatus::Probed;
  cpu.hz = 2e9;
  cpu.method = Method::HardwareCounter;
  cpu.hardware = ChainFigure{2e9, 0.001, 16};
  m.cpus = {cpu};
  m.hardware_counter_available = true;
  const std::string json = FormatMeasurementJson(m, "1");
  EXPECT_NE(json.find("\"kernel_hz\":null,\"kernel_source\":null,\"invariant\":null}"), std::string::npos);
  EXPECT_NE(json.find("\"hardware_counter\":{\"available\":true,\"note\":null}"), std::string::npos);
  EXPECT_NE(json.find("\"method\":\"hardware_counter\""), std::string::npos);
  EXPECT_NE(json.find("\"hardware\":{\"hz\":2000000000,\"spread\":0.001,\"windows\":16}"), std::string::npos);
  // No CPU summary was made, so the machine's figures are null.
  EXPECT_NE(json.find("\"core_clock\":{\"cpus_with_figure\":0,\"lowest_hz\":null"), std::string::npos);
}

TEST(ReportTest, TextSaysWhatEachCpuGaveAndWhy) {
  const std::string text = FormatMeasurementText(Sample());
  EXPECT_NE(
      text.find("Counter rate:       2,100.0 MHz (time-stamp counter, against the high-resolution clock "
                "over 251 ms)\n"),
      std::string::npos);
  EXPECT_NE(text.find("Kernel's figure:    2,096.0 MHz (kernel log: Detected processor)\n"),
            std::string::npos);
  EXPECT_NE(text.find("Invariant counter:  yes"), std::string::npos);
  EXPECT_NE(text.find("Hardware counter:   no: none \"here\"; the multiplication chain gives the figure\n"),
            std::string::npos);
  // Contention is what adds the remark about a neighbour. CPU 0 is the only one in the sample with
  // a kernel figure, and it is expected in brackets on that CPU's own line.
  EXPECT_NE(text.find(testing::Narrow(
                "  CPU 0: 3,500.0 MHz ± 0.4 %  multiplication chain, multiplication/addition 1.0300 (a "
                "neighbour on the core slows the additions)\n"
                "         moved: 10-90 % 3,420.1 to 3,510.0 MHz, lowest 3,410.0, median 3,490.0, highest "
                "3,550.0 MHz (10 figures over 0.5 s)\n"
                "         away 5.0 % of the time: work per second 3,325.0 MHz  [kernel's figure "
                "3,400.0 MHz]\n")),
            std::string::npos)
      << text;
  // With no figure to show, the line gives both chains' rates, so a reader can see the
  // disagreement behind the ratio of 0.75.
  EXPECT_NE(
      text.find("  CPU 1: no figure: the chains disagree: addition faster than multiplication (addition "
                "3,500.0 MHz, multiplication 2,625.0 MHz)\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("  CPU 2: not measured: this process may not run on it\n"), std::string::npos);
  EXPECT_NE(text.find("Core clock:         lowest 3,500.0, median 3,500.0, highest 3,500.0 MHz (1 CPUs)\n"),
            std::string::npos);
  EXPECT_NE(text.find("Core clock / counter rate: 1.6667\n"), std::string::npos);
}

// Swaps the two separators and expects the swap throughout the report. The searches cover chosen
// numbers; the loop at the end looks for points left over elsewhere.
TEST(ReportTest, TextFollowsTheSettingsSeparators) {
  text::FormatSettings german = text::FormatSettings::Default();
  german.ThousandSeparator = '.';
  german.DecimalSeparator = ',';
  const std::string text = FormatMeasurementText(Sample(), german);
  // Every number: the figures, the ratios, the movement and its seconds.
  EXPECT_NE(text.find(testing::Narrow("  CPU 0: 3.500,0 MHz ± 0,4 %  multiplication chain, "
                                      "multiplication/addition 1,0300")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("moved: 10-90 % 3.420,1 to 3.510,0 MHz, lowest 3.410,0, median 3.490,0, highest "
                      "3.550,0 MHz (10 figures over 0,5 s)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Core clock / counter rate: 1,6667\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Counter rate:       2.100,0 MHz"), std::string::npos) << text;
  // No number is left in the C notation: no digit, point, digit.
  for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + 1)) {
    // Looks at points between two digits. In 3.410,0 the third character after the point is a
    // digit and the fourth a comma, so it passes; 1.0300 has a fourth digit and fails. The bound
    // on at + 3 is enough, because at + 4 is then at most size(), where a string yields a null
    // character. The casts are needed because isdigit is undefined for negative values, which the
    // bytes of ± can be.
    if (at > 0 && at + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[at - 1])) &&
        std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
      // A thousands separator has three digits after it, and not a fourth.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[at + 3])) &&
                  !std::isdigit(static_cast<unsigned char>(text[at + 4])))
          << text.substr(at > 10 ? at - 10 : 0, 24);
    }
  }
}

TEST(ReportTest, AKernelFigureTheSameForEveryCpuIsSaidOnceAndDifferentOnesOnEachLine) {
  MachineMeasurement m = Sample();
  // Drops the CPU that was not allowed and replaces the disagreeing one, leaving two CPUs with
  // figures. The summary still describes the earlier list, but only the kernel figure's wording is
  // examined here.
  m.cpus.resize(2);
  m.cpus[1] = Measured();
  m.cpus[1].cpu = 1;
  // Windows' power manager gives one figure for all.
  m.cpus[0].kernel_hz = m.cpus[1].kernel_hz = 2.096e9;
  const std::string same = FormatMeasurementText(m);
  EXPECT_NE(
      same.find(
          "Kernel's CPU figure: 2,096.0 MHz for every CPU (the system's current clock, not measured)\n"),
      std::string::npos)
      << same;
  // The bracket and the small k matter: the counter's own "Kernel's figure:" line is still in the
  // text and must not match.
  EXPECT_EQ(same.find("[kernel's figure"), std::string::npos) << same;
  // A frequency driver's figures differ from CPU to CPU: each on its line.
  m.cpus[1].kernel_hz = 3.1e9;
  const std::string each = FormatMeasurementText(m);
  EXPECT_EQ(each.find("Kernel's CPU figure"), std::string::npos) << each;
  EXPECT_NE(each.find("[kernel's figure 2,096.0 MHz]"), std::string::npos) << each;
  EXPECT_NE(each.find("[kernel's figure 3,100.0 MHz]"), std::string::npos) << each;
}

// One state of a CPU and the words expected for it. For a probed CPU without a figure,
// multiplication_windows decides between Failed (0) and Disagreement (16), and chain_ratio then
// picks the reason: 0.75 means addition was faster, 1.5 that it was slower than a neighbour
// explains.
struct WhyCase {
  CpuStatus status;
  bool figure;
  int multiplication_windows;
  double chain_ratio;
  Outcome outcome;
  const char* name;
  const char* why;
};

class OutcomeTest : public ::testing::TestWithParam<WhyCase> {};

// Sets just the fields that tell the states apart. A CPU with a figure must give an empty reason.
TEST_P(OutcomeTest, EveryStateHasOneWordOneNameAndAReason) {
  CoreClockResult result;
  result.status = GetParam().status;
  if (GetParam().figure) result.hz = 3e9;
  result.multiplication.windows = GetParam().multiplication_windows;
  result.chain_ratio = GetParam().chain_ratio;
  EXPECT_EQ(OutcomeOf(result), GetParam().outcome);
  EXPECT_EQ(OutcomeName(OutcomeOf(result)), GetParam().name);
  EXPECT_EQ(WhyNoFigure(result), GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(
    States, OutcomeTest,
    ::testing::Values(WhyCase{CpuStatus::Probed, true, 16, 1.0, Outcome::Figure, "measured", ""},
                      WhyCase{CpuStatus::Probed, false, 16, 0.75, Outcome::Disagreement, "chains disagree",
                              "the chains disagree: addition faster than multiplication"},
                      WhyCase{CpuStatus::Probed, false, 16, 1.5, Outcome::Disagreement, "chains disagree",
                              "the chains disagree: addition slower than a neighbour explains"},
                      WhyCase{CpuStatus::Probed, false, 0, 0.0, Outcome::Failed, "failed",
                              "no window could be timed"},
                      WhyCase{CpuStatus::NotAllowed, false, 0, 0.0, Outcome::NotAllowed, "not allowed",
                              "this process may not run on it"},
                      WhyCase{CpuStatus::PinFailed, false, 0, 0.0, Outcome::Failed, "failed",
                              "the probe could not be moved there"}));

// The words every writer uses, as the files and screens hold them: one row
// per value of each enumeration.
struct WordsCase {
  // The key goes into JSON and CSV, the name into text. The same word can belong to different
  // enumerations: "measured" is the key of CpuStatus::Probed but the name of Outcome::Figure,
  // whose key is "figure".
  Words words;
  const char* key;
  const char* name;
  const char* short_name;
};

TEST(WordsTest, EachValueHasTheKeyNameAndShortNameTheWritersUse) {
  const std::vector<WordsCase> cases = {
      {WordsOf(Method::AdditionChain), "addition_chain", "addition chain", "add. chain"},
      {WordsOf(Method::MultiplicationChain), "multiplication_chain", "multiplication chain", "mul. chain"},
      {WordsOf(Method::HardwareCounter), "hardware_counter", "hardware counter", "cycle counter"},
      {WordsOf(Outcome::Figure), "figure", "measured", "measured"},
      {WordsOf(Outcome::Disagreement), "disagreement", "chains disagree", "chains disagree"},
      {WordsOf(Outcome::NotAllowed), "not_allowed", "not allowed", "not allowed"},
      {WordsOf(Outcome::Failed), "failed", "failed", "failed"},
      {WordsOf(CpuStatus::Probed), "measured", "probed", "probed"},
      {WordsOf(CpuStatus::NotAllowed), "not_allowed", "not allowed", "not allowed"},
      {WordsOf(CpuStatus::PinFailed), "pin_failed", "could not be moved there", "not reached"},
  };
  for (const WordsCase& c : cases) {
    // These members are C strings, so EXPECT_STREQ is needed to compare characters; EXPECT_EQ
    // would compare the two addresses.
    EXPECT_STREQ(c.words.key, c.key);
    EXPECT_STREQ(c.words.name, c.name) << c.key;
    EXPECT_STREQ(c.words.short_name, c.short_name) << c.key;
  }
  // The functions the writers call read the same tables.
  EXPECT_EQ(MethodKey(Method::HardwareCounter), "hardware_counter");
  EXPECT_EQ(MethodName(Method::AdditionChain), "addition chain");
  EXPECT_EQ(OutcomeKey(Outcome::NotAllowed), "not_allowed");
  EXPECT_EQ(OutcomeName(Outcome::Disagreement), "chains disagree");
  EXPECT_EQ(StatusKey(CpuStatus::PinFailed), "pin_failed");
}

// A cast to an enumeration does not check that an enumerator exists, so the lookup needs a
// fallback string for values it has no row for.
TEST(WordsTest, AValueOutsideTheEnumerationReadsAsUnknown) {
  EXPECT_STREQ(WordsOf(static_cast<Method>(200)).key, "unknown");
  EXPECT_STREQ(WordsOf(static_cast<Outcome>(200)).name, "unknown");
  EXPECT_STREQ(WordsOf(static_cast<CpuStatus>(200)).key, "unknown");
}

// The state column holds the outcome's key, not the status's, hence "figure" for a measured CPU.
// Where there is no figure, hz, uncertainty and method are left empty but their commas stay, so
// the columns keep their places.
TEST(ReportTest, AProbeIsOneCsvRow) {
  EXPECT_EQ(ProbeCsvHeader(), "time,cpu,hz,uncertainty,method,state\n");
  EXPECT_EQ(ProbeCsvRow(Measured()),
            "2024-05-01T12:03:07.512Z,0,3500000000,0.004123,multiplication_chain,figure\n");
  CoreClockResult outside;
  outside.cpu = 7;
  outside.status = CpuStatus::NotAllowed;
  // A whole second still prints its milliseconds, as .000, which keeps the time column at one
  // width.
  outside.probed_unix_time = 1714564987.0;
  EXPECT_EQ(ProbeCsvRow(outside), "2024-05-01T12:03:07.000Z,7,,,,not_allowed\n");
}

}  // namespace
}  // namespace tarvo::coreclock
