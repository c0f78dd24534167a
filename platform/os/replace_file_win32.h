// Replacing a file as a whole on Windows, for files that readers open at any
// moment (the monitor's metrics file) and files the user saves: a temporary
// file in the same folder, written, flushed to disk and moved over the path
// (MoveFileEx, replacing). Windows has no permission bits: a new file gets the
// permissions that the folder hands down, a replaced one those of the
// temporary file, which come from the same folder.
//
// Windows refuses to replace a file that a reader holds open (unless the
// reader allowed it, which most do not): the move is tried again until the
// reader has let go, for up to two seconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo::os {

// Where a replacement stopped: the step ("cannot create a file in the folder
// '<folder>'", "cannot write the temporary file", ...) and the system's error
// number.
struct ReplaceFailure {
  std::string step;
  unsigned long error = 0;
};

// Replaces `path` with `content` through a temporary file named after
// `temp_pattern`, whose last six characters (XXXXXX) are replaced by letters
// and digits. On failure the temporary file is gone and `path` is as it was.
std::optional<ReplaceFailure> ReplaceThroughTemporary(const std::string& path,
                                                      const std::string& temp_pattern,
                                                      std::string_view content);

// Whether the folder of `temp_pattern` takes a new file: one is made and
// removed again. The failure when not.
std::optional<ReplaceFailure> TryTemporaryFile(const std::string& temp_pattern);

// Whether a folder stands at `path` (which is never replaced).
bool IsFolder(const std::string& path);

}  // namespace tarvo::os
