/*
 * Feeds option texts to ParseMonitorOptions and compares what comes back: either the options, with
 * an empty error, or no options and a message checked word for word. Given builds the arguments of
 * a row, and a text left out stays absent, which is not the same as an empty one. Three tables
 * drive the parameterized tests: one for accepted values, one for refusals and one for --listen,
 * whose rows hold both outcomes. A last test covers --listen being absent.
 */
#include "monitor/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvo::monitor {
namespace {

using Text = std::optional<std::string>;

// `file` is --metrics-file, `old_file` --openmetrics-file, its earlier name.
MonitorArguments Given(Text period, Text count = {}, Text format = {}, Text file = {}, Text old_file = {},
                       Text listen = {}) {
  // The texts go in by position. The six share one type, so two swapped here would still compile
  // and the rows would test the wrong option.
  return MonitorArguments{std::move(period),   std::move(count),    std::move(format),
                          std::move(file),     std::move(old_file), std::move(listen)};
}

// One row: the arguments and the options they must give. An empty `metrics` stands for no metrics
// file, and a `count` of nullopt for no limit given.
struct Accepted {
  MonitorArguments arguments;
  double period;
  std::optional<std::uint64_t> count;
  LineFormat format;
  std::string metrics;
};

class AcceptedTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTest, GivesTheOptions) {
  const Accepted& c = GetParam();
  const ParsedOptions parsed = ParseMonitorOptions(c.arguments);
  // Fatal, because the lines below read through the optional; the parser's own message shows why a
  // row was refused.
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  EXPECT_TRUE(parsed.error.empty());
  EXPECT_DOUBLE_EQ(parsed.options->period_seconds, c.period);
  EXPECT_EQ(parsed.options->count, c.count);
  EXPECT_EQ(parsed.options->format, c.format);
  EXPECT_EQ(parsed.options->metrics_file, c.metrics);
}

// The first row gives nothing and so fixes the defaults: 1 second, no count, text format, no file.
// Both ends of the period's range, 0.1 and 86400, belong to it. 18446744073709551615 is 2^64 - 1,
// the largest count a std::uint64_t holds. The path "--odd name=.prom" must come through
// unchanged, although it starts like an option and holds a space and an equals sign.
INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedTest,
    ::testing::Values(Accepted{Given({}), 1.0, std::nullopt, LineFormat::Text, ""},
                      Accepted{Given("15"), 15.0, std::nullopt, LineFormat::Text, ""},
                      Accepted{Given("0.5", "3"), 0.5, 3u, LineFormat::Text, ""},
                      Accepted{Given("0.1"), 0.1, std::nullopt, LineFormat::Text, ""},
                      Accepted{Given("86400"), 86400.0, std::nullopt, LineFormat::Text, ""},
                      Accepted{Given("1e1"), 10.0, std::nullopt, LineFormat::Text, ""},
                      Accepted{Given({}, "18446744073709551615"), 1.0, 18446744073709551615u,
                               LineFormat::Text, ""},
                      Accepted{Given({}, {}, "csv"), 1.0, std::nullopt, LineFormat::Csv, ""},
                      Accepted{Given({}, {}, "json"), 1.0, std::nullopt, LineFormat::Json, ""},
                      Accepted{Given({}, {}, "text"), 1.0, std::nullopt, LineFormat::Text, ""},
                      Accepted{Given({}, {}, {}, "/run/x/cpu.prom"), 1.0, std::nullopt, LineFormat::Text,
                               "/run/x/cpu.prom"},
                      Accepted{Given({}, {}, {}, "--odd name=.prom"), 1.0, std::nullopt, LineFormat::Text,
                               "--odd name=.prom"},
                      // The earlier name of the option gives the same.
                      Accepted{Given({}, {}, {}, {}, "/run/x/cpu.prom"), 1.0, std::nullopt, LineFormat::Text,
                               "/run/x/cpu.prom"}));

struct Refused {
  MonitorArguments arguments;
  std::string message;  // the whole message
};

class RefusedTest : public ::testing::TestWithParam<Refused> {};

// Neither check is fatal, as nothing is read through the optional: a failing row reports both a
// value wrongly accepted and a message that differs.
TEST_P(RefusedTest, SaysWhatIsWrong) {
  const ParsedOptions parsed = ParseMonitorOptions(GetParam().arguments);
  EXPECT_FALSE(parsed.options.has_value());
  EXPECT_EQ(parsed.error, GetParam().message);
}

// Shared beginnings of the range messages. Each row appends its own text in single quotes, so the
// parser must quote the input as given: " 1" comes back as ' 1', space included.
const std::string kPeriodRange = "--period takes a number of seconds from 0.1 to 86400, not ";
const std::string kCountRange = "--count takes a whole number of samples from 1 up, not ";

// 0.09 and 86400.5 lie just outside the period's range, and 18446744073709551616 is one more than
// a std::uint64_t holds. "1s" and "1,5" begin with a valid number, but the whole text has to be
// one. An empty text is refused where an absent one takes the default. Format names are
// case-sensitive, and the two names of the file option clash even when they give the same path.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedTest,
    ::testing::Values(
        Refused{Given("abc"), kPeriodRange + "'abc'"}, Refused{Given("0"), kPeriodRange + "'0'"},
        Refused{Given("0.09"), kPeriodRange + "'0.09'"}, Refused{Given("-1"), kPeriodRange + "'-1'"},
        Refused{Given("86400.5"), kPeriodRange + "'86400.5'"}, Refused{Given("inf"), kPeriodRange + "'inf'"},
        Refused{Given("nan"), kPeriodRange + "'nan'"}, Refused{Given("1,5"), kPeriodRange + "'1,5'"},
        Refused{Given("1s"), kPeriodRange + "'1s'"}, Refused{Given(" 1"), kPeriodRange + "' 1'"},
        Refused{Given(""), kPeriodRange + "''"}, Refused{Given({}, "0"), kCountRange + "'0'"},
        Refused{Given({}, "-3"), kCountRange + "'-3'"}, Refused{Given({}, "+3"), kCountRange + "'+3'"},
        Refused{Given({}, "2.5"), kCountRange + "'2.5'"}, Refused{Given({}, ""), kCountRange + "''"},
        Refused{Given({}, "18446744073709551616"), kCountRange + "'18446744073709551616'"},
        Refused{Given({}, {}, "xml"), "--format takes text, csv or json, not 'xml'"},
        Refused{Given({}, {}, "CSV"), "--format takes text, csv or json, not 'CSV'"},
        Refused{Given({}, {}, {}, ""), "--metrics-file takes the path of a file, not an empty text"},
        // Each name of the option is named in its own message; both at once are one too many.
        Refused{Given({}, {}, {}, {}, ""), "--openmetrics-file takes the path of a file, not an empty text"},
        Refused{
            Given({}, {}, {}, "a.prom", "a.prom"),
            "--metrics-file and --openmetrics-file are one option (the second is its earlier name): give it "
            "once"},
        // The first wrong value in the order of the usage line is the one reported.
        Refused{Given("0", "0", "xml"), kPeriodRange + "'0'"},
        Refused{Given("1", "0", "xml"), kCountRange + "'0'"}));

// --listen: the three forms, and what is not an address to listen at.
struct ListenCase {
  std::string text;
  std::optional<std::string> host;  // none: refused
  std::uint16_t port = 0;
  bool ipv6 = false;
};

class ListenTest : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenTest, TakesANumericAddressAndAPort) {
  const ListenCase& c = GetParam();
  // The other five texts stay absent, so a refusal can come from the --listen text alone.
  const ParsedOptions parsed = ParseMonitorOptions(Given({}, {}, {}, {}, {}, c.text));
  // A refused row ends in this branch: there are no options to read, and the message must repeat
  // the text.
  if (!c.host) {
    EXPECT_FALSE(parsed.options.has_value()) << c.text;
    EXPECT_EQ(parsed.error,
              "--listen takes ADDRESS:PORT (a numeric address, [IPv6]:PORT, or :PORT for every interface; the "
              "port from 1 to 65535), not '" + c.text + "'");
    return;
  }
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  // A second fatal check, since `listen` is an optional of its own inside the options and is read
  // through below.
  ASSERT_TRUE(parsed.options->listen.has_value());
  EXPECT_EQ(parsed.options->listen->host, *c.host);
  EXPECT_EQ(parsed.options->listen->port, c.port);
  EXPECT_EQ(parsed.options->listen->ipv6, c.ipv6);
}

// Ports 1 and 65535 are taken, 0 and 65536 refused. ":9101" gives an empty host, meaning every
// interface. An IPv6 host loses its brackets: "[fe80::1:2]:80" gives "fe80::1:2" and port 80.
// Without them "::1:9101" is refused, as its last group could be part of the address. Brackets
// around an IPv4 address, a host name and a signed port are refused too.
INSTANTIATE_TEST_SUITE_P(
    Values, ListenTest,
    ::testing::Values(ListenCase{"127.0.0.1:9101", "127.0.0.1", 9101}, ListenCase{":9101", "", 9101},
                      ListenCase{"0.0.0.0:1", "0.0.0.0", 1}, ListenCase{"[::1]:65535", "::1", 65535, true},
                      ListenCase{"[fe80::1:2]:80", "fe80::1:2", 80, true}, ListenCase{"127.0.0.1:0", {}},
                      ListenCase{"127.0.0.1:65536", {}}, ListenCase{"127.0.0.1", {}}, ListenCase{"9101", {}},
                      ListenCase{"localhost:9101", {}}, ListenCase{"::1:9101", {}},
                      ListenCase{"[127.0.0.1]:9101", {}}, ListenCase{"256.0.0.1:80", {}},
                      ListenCase{"127.0.0.1:+80", {}}, ListenCase{"127.0.0.1:", {}}, ListenCase{"", {}}));

// An absent --listen is no error: parsing succeeds and `listen` stays empty, whereas the empty
// text in the table above is refused.
TEST(MonitorOptionsTest, NoListenNoEndpoint) {
  const ParsedOptions parsed = ParseMonitorOptions(Given({}));
  ASSERT_TRUE(parsed.options.has_value());
  EXPECT_FALSE(parsed.options->listen.has_value());
}

}  // namespace
}  // namespace tarvo::monitor
