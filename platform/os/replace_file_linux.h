// Replacing a file as a whole, for files that readers open at any moment (the
// registry store, the monitor's metrics file): a temporary file in the same
// folder, flushed to disk, renamed over the file, so a reader sees the old
// content or the new, and a crash leaves one of them.
//
// The rules that keep such a replacement from being turned against the writer:
//   - Only a regular file, a link to one, or nothing is replaced (a link that
//     points nowhere is nothing); a folder, a device, a FIFO or a socket at the
//     path, or a link to one, is refused (NotAFile names it).
//   - The rename replaces a link itself: nothing is ever written through it.
//   - The new file gets 0644 less the umask, never the mode of what a link
//     points to (a link to a setuid program, or to a world-writable device, would
//     otherwise hand those bits on). A regular file that stood there itself
//     keeps the narrower of its own bits and those, so a file an administrator
//     made 0640 stays 0640, and no file gains a bit.
//   - The temporary file is named after the file ("<prefix>" and six letters
//     and digits), exclusively created, never through a link, and locked (flock)
//     until it is renamed, so that a later writer can tell a live writer's file
//     from one that a killed writer left behind.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::os {

// The letters and digits after a temporary file's prefix.
inline constexpr std::size_t kTemporarySuffixLength = 6;

// What stands at `path`, when it is something that must not be replaced: "a
// folder", "a character device", "a block device", "a FIFO", "a socket" (each
// after "a link to " when a link leads there); empty for a regular file, a link
// to one, or nothing.
std::string NotAFile(const std::string& path);

// Where a replacement stopped: the step ("cannot create a file in the folder
// '<folder>'", "cannot write the temporary file", ...) and the system's error
// number.
struct ReplaceFailure {
  std::string step;
  int error = 0;
};

// Replaces `path` with `content` through a temporary file named `temp_prefix`
// and six letters and digits (temp_prefix holds the folder). `fixed_mode`, when
// given, is the new file's mode instead of 0644 less the umask (a regular file
// there still narrows it). Does not check what stands at the path (NotAFile
// does). On failure the temporary file is gone and `path` is as it was.
std::optional<ReplaceFailure> ReplaceFile(const std::string& path, const std::string& temp_prefix,
                                          std::string_view content, std::optional<mode_t> fixed_mode = {});

// Whether the folder of `temp_prefix` takes a new file: one is made and
// removed again. The failure when not.
std::optional<ReplaceFailure> TryTemporaryFile(const std::string& temp_prefix);

// Whether `name` (a name in a folder, no path) is `prefix` and six letters and digits.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

// Hands `use` the names in `folder` that `match` accepts, all listed before
// `use` runs, with the folder open as `dir` for work on them relative to it
// (openat, unlinkat). Nothing is done when the folder cannot be opened.
void ForMatchingEntries(const std::string& folder, const std::function<bool(std::string_view)>& match,
                        const std::function<void(int dir, const std::vector<std::string>& names)>& use);

// Removes the temporary files named `prefix` and six letters and digits in
// `folder` that no writer holds any more: the writer's lock is gone and the
// file is older than `min_age_seconds` (a writer locks its file a moment after
// making it). Never removes a folder or follows a link. Failures are ignored:
// the next writer tries again.
void RemoveAbandonedTemporaryFiles(const std::string& folder, std::string_view prefix,
                                   double min_age_seconds = 1.0);

}  // namespace tarvo::os
