// A file the user asked for, written as a whole on either system: a temporary
// file beside it (".NAME." and six letters and digits), written, flushed to
// disk and moved over the path, so that the path holds the old content or the
// new one and never a part of either, even when the disk fills or the program
// is killed meanwhile. Only a regular file, a link to one, or nothing is
// replaced (on Linux by the rules of replace_file_linux.h); a folder or a
// device there is refused and stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::os {

struct WholeFileFailure {
  // Nothing was written: the folder takes no new file, or something other
  // than a file stands at the path. Otherwise the writing itself failed.
  bool at_creation = false;
  // What went wrong, in the system's words: "No such file or directory",
  // "No space left on device", "it is a folder".
  std::string reason;
};

// Replaces the file at `path` with `content`. On failure the path is as it
// was and no temporary file is left.
std::optional<WholeFileFailure> ReplaceWholeFile(const std::string& path, std::string_view content);

}  // namespace tarvo::os
