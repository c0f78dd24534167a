/*
 * Turns away folders, leaves the replacing to ReplaceThroughTemporary, and reports a failure there
 * with the system's text for its error number.
 */
#include <filesystem>

#include "platform/os/replace_file_win32.h"
#include "platform/os/system_error_win32.h"
#include "platform/os/whole_file.h"

namespace tarvo::os {

std::optional<WholeFileFailure> ReplaceWholeFile(const std::string& path, std::string_view content) {
  const std::filesystem::path as_path(path);
  const std::filesystem::path folder = as_path.has_parent_path() ? as_path.parent_path() : ".";
  // Built in the target's own folder: "C:\a\notes.txt" gives "C:\a\.notes.txt.XXXXXX".
  const std::string pattern = (folder / ("." + as_path.filename().string() + ".XXXXXX")).string();
  if (IsFolder(path)) return WholeFileFailure{true, "it is a folder"};
  const std::optional<ReplaceFailure> failure = ReplaceThroughTemporary(path, pattern, content);
  if (!failure) return std::nullopt;
  // Only a step text beginning with "cannot create" counts as failing at creation; every other
  // step is reported as a failed write.
  const bool at_creation = failure->step.rfind("cannot create", 0) == 0;
  return WholeFileFailure{at_creation, SystemErrorText(failure->error)};
}

}  // namespace tarvo::os
