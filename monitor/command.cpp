/*
 * Wires the monitor together and runs it. The clock, metrics file and endpoint are built first,
 * and an Exception from any of them ends the command with status 1 before sampling starts. Later
 * objects refer to these locals, so the order of declaration matters.
 */
#include "monitor/command.h"

#include <memory>
#include <optional>

#include "coreclock/scheduler.h"
#include "monitor/clock.h"
#include "monitor/endpoint.h"
#include "monitor/metrics_file.h"
#include "monitor/monitor.h"
#include "platform/text/format.h"

namespace tarvo::monitor {

int RunMonitorCommand(const MonitorOptions& options, const coreclock::CoreClockServices& services,
                      std::ostream& out, std::ostream& err, const std::string& program_name,
                      const std::string& version) {
  std::unique_ptr<MonitorClock> clock;
  std::optional<MetricsFile> metrics;
  std::optional<MetricsEndpoint> endpoint;
  try {
    // Made first, because the stop signals must be blocked before any thread the endpoint may
    // start.
    clock = MakeSystemClock();
    if (!options.metrics_file.empty()) metrics.emplace(options.metrics_file);
    if (options.listen) endpoint.emplace(*options.listen, version);
  } catch (const Exception& failure) {
    err << program_name << ": " << failure.Message << "\n" << std::flush;
    return 1;
  }
  text::InitFromProcessLocale();

  // The budget fills by the monitor's own steady clock, and the results carry its wall-clock time.
  coreclock::CoreClockServices with_clock = services;
  // A clock function the caller supplied is kept. The lambda refers to the local clock, which is
  // declared before the scheduler and so outlives it.
  if (!with_clock.steady) with_clock.steady = [&clock] { return clock->Steady(); };
  if (!with_clock.unix_time) with_clock.unix_time = [&clock] { return clock->UnixTime(); };
  // The movement is over the period, or over the last 60 s when that holds more figures.
  coreclock::ScheduleSettings settings;
  settings.recent.movement_period_seconds = options.period_seconds;
  coreclock::ProbeScheduler scheduler(with_clock, settings);
  // The caller must have set source, which is dereferenced here.
  Monitor monitor(*services.source, *clock, &scheduler);
  MonitorOutputs outputs;
  if (metrics) outputs.metrics = &*metrics;
  if (endpoint) outputs.publish = [&endpoint](const std::string& figures) { endpoint->Publish(figures); };
  return RunMonitor(options, monitor, *clock, outputs, out, err,
                    text::CurrentFormatSettings(), program_name, version);
}

}  // namespace tarvo::monitor
