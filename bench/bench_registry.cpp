// The registry store's cost per megabyte of store file, for stores of 1, 4 and
// 16 MB of three shapes: one long binary value, many keys, and many values in
// one key. A read is one value read through an open key (the file is read and
// parsed); a write is one value written (read, parsed, written to a temporary
// file, flushed to disk and renamed over the store). Reading and writing must
// take time in proportion to the file: the time per MB stays flat, and the
// ratio of the 16 MB figure to the 1 MB figure stays under 1.5.
//
//   bench_registry [folder] [repetitions]
//
// The stores are made in a new folder under `folder` (default: the system's
// temporary folder) and removed afterwards. Each figure is a median: of
// `repetitions` (default 5) runs for the 16 MB store and of proportionally
// more for the smaller ones (4 and 16 times as many for 4 and 1 MB), so that every size is
// measured over the same number of bytes; the sizes take turns. Each read and
// write runs in a process of its own (see MeasureInANewProcess).
// The figures are processor time of this process (user and system, which
// takes in page faults and copies), as the machine is shared: elapsed time
// mostly measures the other programs that run meanwhile. Elapsed time is
// shown beside it; a write's elapsed time also holds the wait for the disk.
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/registry_file.h"
#include "platform/os/registry_linux.h"

namespace {

using tarvo::os::RegistryValue;
using tarvo::os::Store;
using tarvo::os::StoreSection;

constexpr const char* kRoot = "HKEY_LOCAL_MACHINE";
constexpr double kMegabyte = 1024.0 * 1024.0;

// A store of about `bytes` bytes of file text in one shape, and the key that
// the measured read and write use.
struct Shape {
  const char* name;
  std::function<Store(std::size_t bytes)> make;
  const char* key;
};

Store OneLongValue(std::size_t bytes) {
  Store store;
  std::vector<std::uint8_t> blob(bytes / 3);  // "xx," per byte
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 131);
  store.sections.push_back(StoreSection{"Software\\Tarvo", false, {}});
  store.sections.back().values.emplace_back("Blob", RegistryValue{tarvo::os::REG_BINARY, std::move(blob)});
  return store;
}

Store ManyKeys(std::size_t bytes) {
  Store store;
  // "[HKEY_LOCAL_MACHINE\Software\Tarvo\Key0000000]", a value line and a blank line: 96 bytes.
  for (std::size_t k = 0; k < bytes / 96; ++k) {
    char name[48];
    std::snprintf(name, sizeof name, "Software\\Tarvo\\Key%07zu", k);
    store.sections.push_back(StoreSection{name, false, {}});
    store.sections.back().values.emplace_back(
        "Identifier", tarvo::os::TextValue(tarvo::os::REG_SZ, "x86 Family 6 Model 9"));
  }
  store.sections.push_back(StoreSection{"Software\\Tarvo", false, {}});
  return store;
}

Store ManyValues(std::size_t bytes) {
  Store store;
  store.sections.push_back(StoreSection{"Software\\Tarvo", false, {}});
  // "\"Value0000000\"=\"x86 Family 6 Model 9\"": 38 bytes and CR LF.
  for (std::size_t v = 0; v < bytes / 40; ++v) {
    char name[48];
    std::snprintf(name, sizeof name, "Value%07zu", v);
    store.sections.back().values.emplace_back(
        name, tarvo::os::TextValue(tarvo::os::REG_SZ, "x86 Family 6 Model 9"));
  }
  return store;
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Cost {
  double cpu = 0;      // seconds of processor time
  double elapsed = 0;  // seconds
};

double ProcessorSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class Action>
Cost CostOf(Action&& action) {
  const double cpu = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  action();
  return {ProcessorSeconds() - cpu,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// One read and one write of the store, in a new process, as the program makes
// them: each run of the program starts with no memory of its own to spare. The
// heap's free memory goes back to the system before each, so that each one
// pays for the memory it needs, whatever ran before it.
// `registry` has the measured key open already, so that nothing else runs
// before the read.
std::pair<Cost, Cost> MeasureInANewProcess(tarvo::os::Registry& registry) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(report[0]);
    std::pair<Cost, Cost> costs;
    ::malloc_trim(0);
    costs.first = CostOf([&] { registry.ReadValue("Missing"); });
    ::malloc_trim(0);
    costs.second = CostOf([&] { registry.WriteInteger("~Mhz", 1333); });
    const bool sent = ::write(report[1], &costs, sizeof costs) == static_cast<ssize_t>(sizeof costs);
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  std::pair<Cost, Cost> costs;
  const bool got = ::read(report[0], &costs, sizeof costs) == static_cast<ssize_t>(sizeof costs);
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a measurement failed");
  return costs;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::string pattern = (base / "bench-registry-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = pattern;
  ::setenv("TARVO_REGISTRY", folder.c_str(), 1);
  const std::string file = tarvo::os::RegistryFile(tarvo::os::RootKey::LocalMachine);

  const std::vector<Shape> shapes = {{"one long value", OneLongValue, "Software\\Tarvo"},
                                     {"many keys", ManyKeys, "Software\\Tarvo"},
                                     {"many values in one key", ManyValues, "Software\\Tarvo"}};
  const std::vector<std::size_t> sizes_mb = {1, 4, 16};

  std::printf(
      "Registry store in %s; ms per MB of store file, median of %d runs at 16 MB, %d at 4 MB, %d at 1 MB\n\n",
      folder.c_str(), repetitions, 4 * repetitions, 16 * repetitions);
  std::printf("%-24s %5s %8s %10s %10s %12s %12s\n", "shape", "MB", "file MB", "read cpu", "write cpu",
              "read elapsed", "write elapsed");
  int failures = 0;
  for (const Shape& shape : shapes) {
    std::vector<std::string> texts;
    for (const std::size_t mb : sizes_mb) texts.push_back(tarvo::os::StoreText(shape.make(mb << 20), kRoot));
    tarvo::os::Registry registry;
    registry.SetRootKey(tarvo::os::RootKey::LocalMachine);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << texts.front();
    }
    if (!registry.OpenKey(shape.key, false)) throw std::runtime_error("the measured key is missing");
    std::vector<std::vector<Cost>> reads(sizes_mb.size());
    std::vector<std::vector<Cost>> writes(sizes_mb.size());
    const std::size_t largest = sizes_mb.back();
    for (std::size_t r = 0; r < static_cast<std::size_t>(repetitions) * largest; ++r) {
      for (std::size_t i = 0; i < sizes_mb.size(); ++i) {
        if (r % (largest / sizes_mb[i]) != 0) continue;  // this size has had its share of this round
        {
          std::ofstream out(file, std::ios::binary | std::ios::trunc);
          out << texts[i];
        }
        const auto [read, write] = MeasureInANewProcess(registry);
        reads[i].push_back(read);
        writes[i].push_back(write);
      }
    }
    // ms per MB: the median over the runs of one measure.
    auto per_mb = [&](const std::vector<Cost>& costs, double Cost::*measure, std::size_t i) {
      std::vector<double> values;
      for (const Cost& cost : costs) values.push_back(cost.*measure);
      return MedianOf(values) * 1000.0 / (static_cast<double>(texts[i].size()) / kMegabyte);
    };
    const std::size_t last = sizes_mb.size() - 1;
    for (std::size_t i = 0; i < sizes_mb.size(); ++i) {
      std::printf("%-24s %5zu %8.2f %10.2f %10.2f %12.2f %12.2f\n", shape.name, sizes_mb[i],
                  static_cast<double>(texts[i].size()) / kMegabyte, per_mb(reads[i], &Cost::cpu, i),
                  per_mb(writes[i], &Cost::cpu, i), per_mb(reads[i], &Cost::elapsed, i),
                  per_mb(writes[i], &Cost::elapsed, i));
    }
    const double read_ratio = per_mb(reads[last], &Cost::cpu, last) / per_mb(reads[0], &Cost::cpu, 0);
    const double write_ratio = per_mb(writes[last], &Cost::cpu, last) / per_mb(writes[0], &Cost::cpu, 0);
    std::printf("%-24s %5s %8s %10.2f %10.2f %12.2f %12.2f   <- 16 MB / 1 MB\n\n", shape.name, "ratio", "",
                read_ratio, write_ratio,
                per_mb(reads[last], &Cost::elapsed, last) / per_mb(reads[0], &Cost::elapsed, 0),
                per_mb(writes[last], &Cost::elapsed, last) / per_mb(writes[0], &Cost::elapsed, 0));
    if (read_ratio >= 1.5 || write_ratio >= 1.5) ++failures;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::printf("%s\n", failures == 0 ? "Processor time per MB is flat: every 16 MB / 1 MB ratio is under 1.5."
                                    : "A 16 MB / 1 MB ratio of processor time is 1.5 or more.");
  return failures == 0 ? 0 : 2;
}
