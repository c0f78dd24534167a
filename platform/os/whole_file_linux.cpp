/*
 * Refuses a path for which NotAFile gives a kind, hands the others to ReplaceFile with a name
 * prefix in the target's own folder, and turns a failure's error number into text.
 */
#include <cstring>
#include <filesystem>

#include "platform/os/replace_file_linux.h"
#include "platform/os/whole_file.h"

namespace tarvo::os {

std::optional<WholeFileFailure> ReplaceWholeFile(const std::string& path, std::string_view content) {
  const std::filesystem::path as_path(path);
  const std::string folder = as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
  // A bare "notes.txt" has no parent path, so the prefix becomes "./.notes.txt.".
  const std::string prefix =
      (std::filesystem::path(folder) / ("." + as_path.filename().string() + ".")).string();
  if (const std::string kind = NotAFile(path); !kind.empty()) return WholeFileFailure{true, "it is " + kind};
  RemoveAbandonedTemporaryFiles(folder, prefix);
  const std::optional<ReplaceFailure> failure = ReplaceFile(path, prefix, content);
  if (!failure) return std::nullopt;
  // Searching back from position 0 can match only at the start, which makes this a prefix test.
  const bool at_creation = failure->step.rfind("cannot create", 0) == 0;
  return WholeFileFailure{at_creation, std::strerror(failure->error)};
}

}  // namespace tarvo::os
