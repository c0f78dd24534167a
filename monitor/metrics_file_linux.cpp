/*
 * Puts a new metrics file in place on Linux by way of a temporary file in the same folder, since a
 * rename is atomic only within one file system. The constructor derives the folder and the
 * temporary name pattern once and tries them out; Replace then reuses them for every write.
 */
#include <cstring>
#include <filesystem>

#include "monitor/metrics_file.h"
#include "platform/os/replace_file_linux.h"

namespace tarvo::monitor {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Only a regular file, a link to one, or nothing is replaced.
void CheckWhatStandsThere(const std::string& path) {
  const std::string kind = os::NotAFile(path);
  if (!kind.empty()) {
    throw Exception("cannot write the metrics file '" + path + "': it is " + kind +
                    (kind == "a folder" ? "" : ", and only a regular file is replaced"));
  }
}

}  // namespace

MetricsFile::MetricsFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path as_path(path_);
  folder_ = as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
  // For "/srv/out/cpu.prom" the folder is "/srv/out" and the pattern "/srv/out/.cpu.prom."; a bare
  // "cpu.prom" gives "." and "./.cpu.prom.".
  temp_pattern_ = (std::filesystem::path(folder_) / ("." + as_path.filename().string() + ".")).string();

  CheckWhatStandsThere(path_);
  if (const std::optional<os::ReplaceFailure> failure = os::TryTemporaryFile(temp_pattern_)) {
    throw Exception("cannot write the metrics file '" + path_ + "': " + failure->step + ": " +
                    Reason(failure->error));
  }
}

void MetricsFile::Replace(std::string_view content) const {
  os::RemoveAbandonedTemporaryFiles(folder_, temp_pattern_);
  // Asked again before every write, because what stands at the path can change during a run.
  CheckWhatStandsThere(path_);
  if (const std::optional<os::ReplaceFailure> failure = os::ReplaceFile(path_, temp_pattern_, content)) {
    throw Exception("cannot write the metrics file '" + path_ + "': " + failure->step + ": " +
                    Reason(failure->error));
  }
}

}  // namespace tarvo::monitor
