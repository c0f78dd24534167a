#include "monitor/command.h"

#include <memory>
#include <optional>

#include "monitor/clock.h"
#include "monitor/core_clock_probe.h"
#include "monitor/metrics_file.h"
#include "monitor/monitor.h"
#include "platform/text/format.h"

namespace tarvo::monitor {

int RunMonitorCommand(const MonitorOptions& options, const coreclock::CoreClockServices& services,
                      std::ostream& out, std::ostream& err, const std::string& program_name) {
  std::unique_ptr<MonitorClock> clock;
  std::optional<MetricsFile> metrics;
  try {
    clock = MakeSystemClock();
    if (!options.openmetrics_file.empty()) metrics.emplace(options.openmetrics_file);
  } catch (const Exception& failure) {
    err << program_name << ": " << failure.Message << "\n" << std::flush;
    return 1;
  }
  text::InitFromProcessLocale();

  CoreClockCpuProbe probe(services);
  Monitor monitor(options.period_seconds, *services.source, *clock, &probe);
  return RunMonitor(options, monitor, *clock, metrics ? &*metrics : nullptr, out, err,
                    text::CurrentFormatSettings(), program_name);
}

}  // namespace tarvo::monitor
