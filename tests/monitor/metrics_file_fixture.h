// The metrics file tests' folder, shared by the tests of every system.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "monitor/metrics_file.h"

namespace tarvo::monitor::testing {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// What a reader saw while the file was replaced again and again.
struct ReaderCounts {
  int opened = 0;    // reads that opened the file
  int torn = 0;      // of those, reads that saw neither version whole
  int unopened = 0;  // attempts that could not open it
};

class MetricsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(TARVO_TEST_BINARY_DIR) / "metrics-file" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  // Names in the folder other than the metrics file itself.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() != "cpu.prom") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Replaces cpu.prom twenty times, with 200 KB and 300 KB versions in turn,
  // while another thread opens and reads it as fast as it can.
  ReaderCounts ReadWhileReplacing() const {
    const fs::path path = folder / "cpu.prom";
    const MetricsFile file(path.string());
    const std::string a(200'000, 'a');
    const std::string b(300'000, 'b');
    file.Replace(a);

    std::atomic<bool> done{false};
    ReaderCounts counts;
    std::thread reader([&] {
      while (!done) {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
          ++counts.unopened;
          continue;
        }
        std::ostringstream content;
        content << in.rdbuf();
        const std::string seen = content.str();
        if (seen != a && seen != b) ++counts.torn;
        ++counts.opened;
      }
    });
    for (int i = 0; i < 20; ++i) file.Replace(i % 2 == 0 ? b : a);
    done = true;
    reader.join();
    return counts;
  }

  fs::path folder;
};

}  // namespace tarvo::monitor::testing
