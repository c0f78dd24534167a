/*
 * Replaces a file by writing a locked temporary file beside it, flushing and closing that, and
 * renaming it over the path, in that order, so that a reader never meets half a file. A failure
 * comes back as the step that stopped and its errno. Writers and the cleanup share one naming
 * rule, a prefix and a random suffix, and the cleanup tells abandoned files from live ones by
 * their lock and age.
 */
#include "platform/os/replace_file_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace tarvo::os {

namespace {

std::string Kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file nor a folder";
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Six letters and digits from the system's random source (the clock and the
// process id when it has none to give).
std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTemporarySuffixLength] = {};
  // GRND_NONBLOCK makes the call fail instead of waiting while the system's random pool is not
  // ready; a failure or a short count leads to the fallback.
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto seed =
        static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(::getpid()) << 20);
    for (unsigned char& byte : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  std::string suffix;
  // The minus one leaves out the closing NUL, so the index runs from 0 to 61: byte 61 gives '9',
  // 62 wraps round to 'a' and 255 gives 'h'.
  for (const unsigned char byte : bytes) suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
  return suffix;
}

// Returns 0 or the errno. write() may take fewer bytes than asked, or be interrupted before taking
// any, so the loop goes on from the count already taken; empty content writes nothing.
int WriteAll(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

std::string FolderOf(const std::string& temp_prefix) {
  const std::filesystem::path as_path(temp_prefix);
  return as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
}

// A new temporary file, never through a link; the kernel takes the umask off
// the mode. The descriptor, or -1 with errno set.
int CreateTemporary(const std::string& temp_prefix, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temp_prefix + RandomSuffix();
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    // Only a name already taken is worth another draw; any other error returns at once. After 100
    // taken names errno is still EEXIST.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::optional<ReplaceFailure> TryTemporaryFile(const std::string& temp_prefix) {
  std::string name;
  const int fd = CreateTemporary(temp_prefix, name);
  if (fd < 0)
    return ReplaceFailure{"cannot create a file in the folder '" + FolderOf(temp_prefix) + "'", errno};
  ::close(fd);
  ::unlink(name.c_str());
  return std::nullopt;
}

std::string NotAFile(const std::string& path) {
  struct stat own {};
  // Any lstat failure counts as nothing there. A link is then followed with stat, where a failure,
  // as for a link that points nowhere, gives the same empty answer.
  if (::lstat(path.c_str(), &own) != 0 || S_ISREG(own.st_mode)) return {};
  if (!S_ISLNK(own.st_mode)) return Kind(own.st_mode);
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode)) return {};
  return "a link to " + Kind(target.st_mode);
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), IsNameCharacter);
}

std::optional<ReplaceFailure> ReplaceFile(const std::string& path, const std::string& temp_prefix,
                                          std::string_view content, std::optional<mode_t> fixed_mode) {
  const std::string folder = FolderOf(temp_prefix);
  std::string temp_name;
  int fd = CreateTemporary(temp_prefix, temp_name);
  if (fd < 0) return ReplaceFailure{"cannot create a file in the folder '" + folder + "'", errno};

  // The error number is passed by value, so errno is read before close and unlink can change it.
  const auto fail = [&](std::string step, int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp_name.c_str());
    return ReplaceFailure{std::move(step), error};
  };
  // Held until the descriptor closes after the last write: a later writer
  // leaves a locked file alone.
  ::flock(fd, LOCK_EX | LOCK_NB);

  struct stat made {};
  if (::fstat(fd, &made) != 0) return fail("cannot set the mode of the temporary file", errno);
  mode_t mode = fixed_mode ? *fixed_mode : (made.st_mode & 0777);
  struct stat old {};
  // Bits are only taken away here: with umask 022 the new file starts at 0644, an old file at 0640
  // makes it 0640, and one at 0755 leaves it 0644. lstat keeps the mode of a link's target out of
  // this.
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode &= old.st_mode & 0777;
  if ((made.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
    return fail("cannot set the mode of the temporary file", errno);
  }
  if (const int error = WriteAll(fd, content); error != 0)
    return fail("cannot write the temporary file", error);
  // Flushed before the rename: otherwise a crash could leave the new name on disk with content
  // that never got there.
  if (::fsync(fd) != 0) return fail("cannot flush the temporary file to disk", errno);
  // close() releases the descriptor even when it reports an error: it is never
  // closed a second time, as its number may already be another's.
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("cannot close the temporary file", errno);
  if (::rename(temp_name.c_str(), path.c_str()) != 0)
    return fail("cannot rename the temporary file over it", errno);

  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place by now, so trouble with the folder is not reported as a
  // failed replacement.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

void ForMatchingEntries(const std::string& folder, const std::function<bool(std::string_view)>& match,
                        const std::function<void(int dir, const std::vector<std::string>& names)>& use) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // From here the listing owns the descriptor and closedir closes it, so `use` runs before that
  // and must not close `dir` itself.
  DIR* listing = ::fdopendir(dir);
  if (listing == nullptr) {
    ::close(dir);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    if (match(entry->d_name)) names.emplace_back(entry->d_name);
  }
  use(dir, names);
  ::closedir(listing);
}

void RemoveAbandonedTemporaryFiles(const std::string& folder, std::string_view prefix,
                                   double min_age_seconds) {
  const std::string name_prefix = std::filesystem::path(prefix).filename().string();
  ForMatchingEntries(
      folder, [&](std::string_view name) { return IsTemporaryName(name, name_prefix); },
      [&](int dir, const std::vector<std::string>& candidates) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        for (const std::string& name : candidates) {
          // O_NONBLOCK keeps the open from waiting on a FIFO with a matching name; O_NOFOLLOW
          // makes it fail on a link, which is then skipped.
          const int fd =
              ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
          if (fd < 0) continue;
          struct stat info {};
          const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
          // The two parts may differ in sign: now 100.2 and a file time of 98.9 give 2 - 0.7 = 1.3
          // seconds. A file time in the future gives a negative age, which is below the default
          // minimum, so the file stays.
          const double age = static_cast<double>(now.tv_sec - info.st_mtim.tv_sec) +
                             static_cast<double>(now.tv_nsec - info.st_mtim.tv_nsec) * 1e-9;
          // Unlinked while the lock is held, so no writer can take it up meanwhile.
          if (regular && age >= min_age_seconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dir, name.c_str(), 0);
          }
          ::close(fd);
        }
      });
}

}  // namespace tarvo::os
