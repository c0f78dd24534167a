/*
 * Runs the load test and the counter check as commands that a stop request can end early. Both
 * take the same path: get a clock, do the work on a second thread while this one waits, format the
 * result as JSON or text, deliver it and return 0 or 1 as the exit code. The result is read only
 * after the worker has been joined.
 */
#include "loadtest/command/command.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "loadtest/counter_report.h"
#include "loadtest/load_report.h"
#include "monitor/clock.h"
#include "monitor/monitor.h"
#include "platform/text/exception.h"
#include "platform/text/format.h"

namespace tarvo::loadtest {

namespace {

// Runs `work` on a thread of its own while this one waits for a stop request,
// which calls `cancel`; returns when the work has ended.
template <typename Work, typename Cancel>
void RunUntilStopped(monitor::MonitorClock& clock, Work work, Cancel cancel) {
  std::atomic<bool> done{false};
  // `work` must let no exception out, since one that leaves a thread's function ends the program.
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done) {
    // Waiting in slices of 0.05 s lets the loop notice `done` soon after the work ends, without a
    // signal from the worker.
    if (!clock.WaitUntil(clock.Steady() + 0.05)) {
      cancel();
      break;
    }
  }
  // Needed after a cancel too: the worker uses this function's locals and the caller's result by
  // reference, and cancelling only asks it to finish.
  worker.join();
}

std::unique_ptr<monitor::MonitorClock> StopRequests(std::ostream& err, const std::string& program_name) {
  try {
    return monitor::MakeSystemClock();
  } catch (const Exception& error) {
    err << program_name << ": " << error.Message << "\n";
    return nullptr;
  }
}

}  // namespace

std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end test rejects trailing text such as "5s". NaN would pass both range comparisons, so
  // isfinite has to catch it. The limits themselves, 0.05 and 3600, are accepted.
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0.05 || value > 3600)
    return std::nullopt;
  return value;
}

int RunLoadTestCommand(const LoadTestSettings& settings, bool json, std::ostream& out, std::ostream& err,
                       const std::string& program_name, const std::string& version) {
  const std::unique_ptr<monitor::MonitorClock> clock = StopRequests(err, program_name);
  if (!clock) return 1;
  LoadTest test(RealLoadSystem(), settings);
  LoadTestResult result;
  RunUntilStopped(
      *clock, [&] { result = test.Run(); }, [&] { test.Cancel(); });
  std::string text;
  if (json) {
    text = FormatLoadTestJson(result, version);
  } else {
    text::InitFromProcessLocale();
    text = FormatLoadTestText(result, text::CurrentFormatSettings());
  }
  if (!monitor::DeliverOutput(out, err, program_name, text)) return 1;
  // The report has been delivered by now even if it is empty of steps. A test stopped after at
  // least one step still returns 0.
  if (result.StepsRun() == 0) {
    err << program_name
        << (result.cancelled ? ": stopped before a step of the load test had ended\n"
                             : ": no step of the load test could run\n");
    return 1;
  }
  return 0;
}

int RunCounterCheckCommand(const CounterCheckSettings& settings, bool json, std::ostream& out,
                           std::ostream& err, const std::string& program_name, const std::string& version) {
  const std::unique_ptr<monitor::MonitorClock> clock = StopRequests(err, program_name);
  if (!clock) return 1;
  std::atomic<bool> stop{false};
  CounterCheckResult result;
  RunUntilStopped(
      *clock, [&] { result = RunCounterCheck(RealCounterSystem(), settings, stop); }, [&] { stop = true; });
  std::string text;
  if (json) {
    text = FormatCounterCheckJson(result, version);
  } else {
    text::InitFromProcessLocale();
    text = FormatCounterCheckText(result, text::CurrentFormatSettings());
  }
  if (!monitor::DeliverOutput(out, err, program_name, text)) return 1;
  // A check stopped before it had a calibration fails through this same test, without a message of
  // its own.
  return result.calibration_hz > 0 ? 0 : 1;
}

}  // namespace tarvo::loadtest
