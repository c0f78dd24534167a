// The exposition text passes Prometheus's own linter, promtool (Debian package
// prometheus).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "monitor/exposition.h"
#include "tests/monitor/sample_fixture.h"

extern char** environ;

namespace tarvo::monitor {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

// `promtool check metrics` with `text` on its standard input.
ToolRun PromtoolCheck(const std::string& text) {
  // A folder of its own for each run: ctest runs these tests side by side.
  std::filesystem::create_directories(TARVO_TEST_BINARY_DIR);
  std::string pattern = (std::filesystem::path(TARVO_TEST_BINARY_DIR) / "promtool-check-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {-1, "no scratch folder: " + std::string(strerror(errno))};
  const std::filesystem::path folder = pattern;
  struct Removal {
    std::filesystem::path path;
    ~Removal() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removal{folder};
  const std::string input = (folder / "metrics.prom").string();
  const std::string output = (folder / "output.txt").string();
  std::ofstream(input, std::ios::binary) << text;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char tool[] = "promtool";
  char check[] = "check";
  char metrics[] = "metrics";
  char* argv[] = {tool, check, metrics, nullptr};
  pid_t child = 0;
  ToolRun run;
  const int spawned = posix_spawnp(&child, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.output =
        "promtool could not be started (Debian package prometheus): " + std::string(strerror(spawned));
    return run;
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  std::ostringstream content;
  content << std::ifstream(output).rdbuf();
  run.output = content.str();
  return run;
}

class PromtoolTest : public ::testing::TestWithParam<int> {};

// The fixture and its variants: every figure, no core clock at all, a
// single CPU, and the counter rate alone.
MonitorSample Variant(int which) {
  MonitorSample sample = FourCpus();
  switch (which) {
    case 1:
      for (coreclock::CpuRecord& cpu : sample.cpus) cpu = Unprobed(cpu.cpu);
      break;
    case 2:
      sample.cpus.resize(1);
      sample.counter_invariant = false;
      break;
    case 3:
      sample.cpus.clear();
      sample.counter_invariant.reset();
      break;
    case 4:  // an interval that could not be timed
      sample.counter_rate_hz.reset();
      break;
    default:
      break;
  }
  return sample;
}

TEST_P(PromtoolTest, PassesTheLinter) {
  const ToolRun run = PromtoolCheck(ExpositionText(Variant(GetParam()), "0.99"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "") << "promtool found problems";
}

INSTANTIATE_TEST_SUITE_P(Samples, PromtoolTest, ::testing::Values(0, 1, 2, 3, 4));

// The linter itself catches what the writer must avoid, so the check above can fail.
TEST(PromtoolTest, RejectsWhatTheWriterAvoids) {
  const ToolRun milliseconds = PromtoolCheck(
      "# HELP tarvo_cpu_probe_milliseconds Probe.\n# TYPE tarvo_cpu_probe_milliseconds gauge\n"
      "tarvo_cpu_probe_milliseconds 3\n");
  EXPECT_NE(milliseconds.status, 0) << milliseconds.output;
  EXPECT_NE(milliseconds.output.find("base unit"), std::string::npos) << milliseconds.output;
  const ToolRun no_help = PromtoolCheck("# TYPE tarvo_cpu_x_hertz gauge\ntarvo_cpu_x_hertz 3\n");
  EXPECT_NE(no_help.status, 0) << no_help.output;
}

}  // namespace
}  // namespace tarvo::monitor
