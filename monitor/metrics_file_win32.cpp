// The metrics file on Windows: replaced as a whole through a temporary file
// beside it (platform/os/replace_file_win32.h).
#include <filesystem>
#include <optional>
#include <string>

#include "monitor/metrics_file.h"
#include "platform/os/replace_file_win32.h"
#include "platform/os/system_error_win32.h"

namespace tarvo::monitor {

namespace {

// A folder at the path is never replaced, and says so.
void RefuseAFolder(const std::string& path) {
  if (os::IsFolder(path)) {
    throw Exception("cannot write the metrics file '" + path + "': it is a folder");
  }
}

}  // namespace

MetricsFile::MetricsFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path as_path(path_);
  folder_ = as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
  temp_pattern_ = (std::filesystem::path(folder_) / ("." + as_path.filename().string() + ".XXXXXX")).string();

  RefuseAFolder(path_);
  if (const std::optional<os::ReplaceFailure> failure = os::TryTemporaryFile(temp_pattern_)) {
    throw Exception("cannot write the metrics file '" + path_ + "': " + failure->step + ": " +
                    os::SystemErrorText(failure->error));
  }
}

void MetricsFile::Replace(std::string_view content) const {
  RefuseAFolder(path_);
  if (const std::optional<os::ReplaceFailure> failure =
          os::ReplaceThroughTemporary(path_, temp_pattern_, content)) {
    throw Exception("cannot write the metrics file '" + path_ + "': " + failure->step + ": " +
                    os::SystemErrorText(failure->error));
  }
}

}  // namespace tarvo::monitor
