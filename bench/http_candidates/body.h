// What each candidate serves at /metrics: a text of the size of the monitor's
// figures on a machine of 16 CPUs (about 16 kB), made once at the start.
#pragma once

#include <string>

inline std::string CandidateBody() {
  std::string body = "# HELP tarvo_cpu_core_clock_figure_hertz A figure.\n# TYPE tarvo_cpu_core_clock_figure_hertz gauge\n";
  for (int line = 0; body.size() < 16 * 1024; ++line) {
    body += "tarvo_cpu_core_clock_figure_hertz{cpu=\"" + std::to_string(line) + "\"} 3.1e+09\n";
  }
  return body;
}
