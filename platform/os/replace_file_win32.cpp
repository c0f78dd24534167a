/*
 * Replaces a file by writing a temporary file, flushing and closing it, and moving it over the
 * path, with retries while a reader is in the way. TempFile owns both the handle and the name, so
 * leaving a function early closes and deletes the file unless Keep() was called. Each failed step
 * is reported with the system's error number, and the probe for a writable folder uses the same
 * class.
 */
#include "platform/os/replace_file_win32.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace tarvo::os {

namespace {

// An open temporary file, named after `pattern` with its six X replaced, that
// is removed unless it was moved into place.
class TempFile {
 public:
  explicit TempFile(const std::string& pattern) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<int> letter(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = pattern;
      // The pattern needs at least six characters, as the index starts at its size less 6;
      // whatever stands in those places is overwritten.
      for (std::size_t i = name_.size() - 6; i < name_.size(); ++i) name_[i] = kLetters[letter(random)];
      handle_ =
          ::CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return;
      error_ = ::GetLastError();
      // Only a name already taken leads to another draw; any other error ends the attempts and
      // stays in error_.
      if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) return;
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (made_ && !kept_) ::DeleteFileA(name_.c_str());
  }

  // Also records that the file was made, which the destructor needs in order to delete it. Call it
  // after construction and before Close(): once the handle is gone it would answer false and clear
  // that record.
  bool Ok() { return made_ = handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }
  HANDLE Handle() const { return handle_; }
  const std::string& Name() const { return name_; }

  // The handle is released even when closing reports an error.
  DWORD Close() {
    // Must come before the move: the file was opened without sharing, so Windows would refuse to
    // rename it while this handle is open.
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE ? 0 : ::GetLastError();
  }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  bool made_ = false;
  bool kept_ = false;
};

// Moves `from` over `to`, again and again while a reader holds `to` open.
DWORD MoveOver(const std::string& from, const std::string& to) {
  constexpr ULONGLONG kPatienceMs = 2000;
  const ULONGLONG start = ::GetTickCount64();
  while (true) {
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        FALSE) {
      return 0;
    }
    // Read before GetFileAttributesA, which may set the last error anew.
    const DWORD error = ::GetLastError();
    const bool held =
        error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
    // A folder in its place is refused the same way, and for good.
    const DWORD attributes = ::GetFileAttributesA(to.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The time is checked after an attempt, so at least one move is tried. With a start at 5000, a
    // refusal at 7000 is still retried and one at 7001 is returned.
    if (!held || folder || ::GetTickCount64() - start > kPatienceMs) return error;
    ::Sleep(1);
  }
}

DWORD WriteAll(HANDLE handle, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    // WriteFile takes a 32-bit count, so content goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5 when each is written in full.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1U << 30));
    DWORD put = 0;
    if (::WriteFile(handle, content.data() + done, chunk, &put, nullptr) == FALSE) return ::GetLastError();
    done += put;
  }
  return 0;
}

}  // namespace

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  // The value for a failed query has all bits set, the folder bit among them, so it is ruled out
  // first; a missing path is thus no folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<ReplaceFailure> TryTemporaryFile(const std::string& temp_pattern) {
  TempFile probe(temp_pattern);
  if (probe.Ok()) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(temp_pattern).parent_path();
  return ReplaceFailure{
      "cannot create a file in the folder '" + (folder.empty() ? "." : folder.string()) + "'", probe.Error()};
}

std::optional<ReplaceFailure> ReplaceThroughTemporary(const std::string& path,
                                                      const std::string& temp_pattern,
                                                      std::string_view content) {
  TempFile temp(temp_pattern);
  std::string step;
  DWORD error = 0;
  if (!temp.Ok()) {
    const std::filesystem::path folder = std::filesystem::path(temp_pattern).parent_path();
    step = "cannot create a file in the folder '" + (folder.empty() ? "." : folder.string()) + "'";
    error = temp.Error();
  } else if ((error = WriteAll(temp.Handle(), content)) != 0) {
    step = "cannot write the temporary file";
  } else if (::FlushFileBuffers(temp.Handle()) == FALSE) {
    error = ::GetLastError();
    step = "cannot flush the temporary file to disk";
  } else if ((error = temp.Close()) != 0) {
    step = "cannot close the temporary file";
  } else if ((error = MoveOver(temp.Name(), path)) != 0) {
    step = "cannot rename the temporary file over it";
  } else {
    temp.Keep();
    return std::nullopt;
  }
  // The step and error are already stored, so the deletion in the destructor of `temp` cannot
  // change what is reported.
  return ReplaceFailure{step, error};
}

}  // namespace tarvo::os
