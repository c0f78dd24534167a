#include "monitor/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvo::monitor {
namespace {

std::vector<std::string> Split(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

struct Accepted {
  std::string arguments;
  double period;
  std::optional<std::uint64_t> count;
  LineFormat format;
  std::string metrics;
};

class AcceptedTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTest, GivesTheOptions) {
  const Accepted& c = GetParam();
  const ParsedOptions parsed = ParseMonitorOptions(Split(c.arguments));
  ASSERT_TRUE(parsed.options.has_value()) << c.arguments << ": " << parsed.error;
  EXPECT_TRUE(parsed.error.empty());
  EXPECT_DOUBLE_EQ(parsed.options->period_seconds, c.period);
  EXPECT_EQ(parsed.options->count, c.count);
  EXPECT_EQ(parsed.options->format, c.format);
  EXPECT_EQ(parsed.options->openmetrics_file, c.metrics);
}

INSTANTIATE_TEST_SUITE_P(
    Options, AcceptedTest,
    ::testing::Values(
        Accepted{"--monitor", 1.0, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --period 15", 15.0, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --period=0.5 --count=3", 0.5, 3u, LineFormat::Text, ""},
        Accepted{"--period 2.5 --monitor", 2.5, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --period 0.1", 0.1, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --period 86400", 86400.0, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --period 1e1", 10.0, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --count 18446744073709551615", 1.0, 18446744073709551615u, LineFormat::Text, ""},
        Accepted{"--monitor --format csv", 1.0, std::nullopt, LineFormat::Csv, ""},
        Accepted{"--monitor --format json", 1.0, std::nullopt, LineFormat::Json, ""},
        Accepted{"--monitor --format text", 1.0, std::nullopt, LineFormat::Text, ""},
        Accepted{"--monitor --openmetrics-file /run/x/cpu.prom", 1.0, std::nullopt, LineFormat::Text,
                 "/run/x/cpu.prom"},
        Accepted{"--monitor --openmetrics-file=a=b.prom", 1.0, std::nullopt, LineFormat::Text, "a=b.prom"},
        Accepted{"--monitor --openmetrics-file --odd-name.prom", 1.0, std::nullopt, LineFormat::Text,
                 "--odd-name.prom"}));

struct Refused {
  std::vector<std::string> arguments;
  std::string message;  // the whole message
};

class RefusedTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTest, SaysWhatIsWrong) {
  const Refused& c = GetParam();
  const ParsedOptions parsed = ParseMonitorOptions(c.arguments);
  EXPECT_FALSE(parsed.options.has_value());
  EXPECT_EQ(parsed.error, c.message);
}

const std::string kPeriodRange = "--period takes a number of seconds from 0.1 to 86400, not ";
const std::string kCountRange = "--count takes a whole number of samples from 1 up, not ";

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedTest,
    ::testing::Values(
        Refused{{"--monitor", "--period", "abc"}, kPeriodRange + "'abc'"},
        Refused{{"--monitor", "--period", "0"}, kPeriodRange + "'0'"},
        Refused{{"--monitor", "--period", "0.09"}, kPeriodRange + "'0.09'"},
        Refused{{"--monitor", "--period", "-1"}, kPeriodRange + "'-1'"},
        Refused{{"--monitor", "--period", "86400.5"}, kPeriodRange + "'86400.5'"},
        Refused{{"--monitor", "--period", "inf"}, kPeriodRange + "'inf'"},
        Refused{{"--monitor", "--period", "nan"}, kPeriodRange + "'nan'"},
        Refused{{"--monitor", "--period", "1,5"}, kPeriodRange + "'1,5'"},
        Refused{{"--monitor", "--period", "1s"}, kPeriodRange + "'1s'"},
        Refused{{"--monitor", "--period", " 1"}, kPeriodRange + "' 1'"},
        Refused{{"--monitor", "--period="}, kPeriodRange + "''"},
        Refused{{"--monitor", "--count", "0"}, kCountRange + "'0'"},
        Refused{{"--monitor", "--count", "-3"}, kCountRange + "'-3'"},
        Refused{{"--monitor", "--count", "+3"}, kCountRange + "'+3'"},
        Refused{{"--monitor", "--count", "2.5"}, kCountRange + "'2.5'"},
        Refused{{"--monitor", "--count", "18446744073709551616"}, kCountRange + "'18446744073709551616'"},
        Refused{{"--monitor", "--format", "xml"}, "--format takes text, csv or json, not 'xml'"},
        Refused{{"--monitor", "--format", "CSV"}, "--format takes text, csv or json, not 'CSV'"},
        Refused{{"--monitor", "--openmetrics-file", ""},
                "--openmetrics-file takes the path of a file, not an empty text"},
        Refused{{"--monitor", "--period"}, "--period needs a value"},
        Refused{{"--monitor", "--count"}, "--count needs a value"},
        Refused{{"--monitor", "--openmetrics-file"}, "--openmetrics-file needs a value"},
        Refused{{"--monitor", "--period", "1", "--period", "2"}, "--period is given twice"},
        Refused{{"--monitor", "--count=1", "--count", "2"}, "--count is given twice"},
        Refused{{"--monitor", "--monitor"}, "--monitor is given twice"},
        Refused{{"--monitor", "--perod", "1"}, "unknown argument '--perod' for --monitor"},
        Refused{{"--monitor", "cr", "6"}, "unknown argument 'cr' for --monitor"},
        Refused{{"--monitor=yes"}, "unknown argument '--monitor=yes' for --monitor"},
        Refused{{"--period", "1"}, "--period, --count, --format and --openmetrics-file need --monitor"}));

TEST(WantsMonitorTest, LooksForTheWholeWord) {
  EXPECT_TRUE(WantsMonitor({"--monitor"}));
  EXPECT_TRUE(WantsMonitor({"--period", "1", "--monitor"}));
  EXPECT_FALSE(WantsMonitor({"--monitoring"}));
  EXPECT_FALSE(WantsMonitor({"cr", "6", "l"}));
  EXPECT_FALSE(WantsMonitor({}));
}

}  // namespace
}  // namespace tarvo::monitor
