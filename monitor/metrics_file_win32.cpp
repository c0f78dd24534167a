// The metrics file on Windows: a temporary file in the same folder, written,
// flushed to disk and moved over the path (MoveFileEx, replacing). Windows has
// no permission bits: a new file gets the permissions that the folder hands
// down, a replaced one those of the temporary file, which come from the same
// folder.
//
// Windows refuses to replace a file that a reader holds open (unless the
// reader allowed it, which most do not): the move is tried again until the
// reader has let go, for up to two seconds.
#include <windows.h>

#include <filesystem>
#include <random>
#include <string>

#include "monitor/metrics_file.h"
#include "platform/os/system_error_win32.h"

namespace tarvo::monitor {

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
      for (std::size_t i = name_.size() - 6; i < name_.size(); ++i) name_[i] = kLetters[letter(random)];
      handle_ =
          ::CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return;
      error_ = ::GetLastError();
      if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) return;
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (made_ && !kept_) ::DeleteFileA(name_.c_str());
  }

  bool Ok() { return made_ = handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }
  HANDLE Handle() const { return handle_; }
  const std::string& Name() const { return name_; }

  // The handle is released even when closing reports an error.
  DWORD Close() {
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
    const DWORD error = ::GetLastError();
    const bool held =
        error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
    // A folder in its place is refused the same way, and for good.
    const DWORD attributes = ::GetFileAttributesA(to.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!held || folder || ::GetTickCount64() - start > kPatienceMs) return error;
    ::Sleep(1);
  }
}

DWORD WriteAll(HANDLE handle, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1U << 30));
    DWORD put = 0;
    if (::WriteFile(handle, content.data() + done, chunk, &put, nullptr) == FALSE) return ::GetLastError();
    done += put;
  }
  return 0;
}

// A folder at the path is never replaced, and says so.
void RefuseAFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Exception("cannot write the metrics file '" + path + "': it is a folder");
  }
}

}  // namespace

MetricsFile::MetricsFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path as_path(path_);
  folder_ = as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
  temp_pattern_ = (std::filesystem::path(folder_) / ("." + as_path.filename().string() + ".XXXXXX")).string();

  RefuseAFolder(path_);
  TempFile probe(temp_pattern_);
  if (!probe.Ok()) {
    throw Exception("cannot write the metrics file '" + path_ + "': cannot create a file in the folder '" +
                    folder_ + "': " + os::SystemErrorText(probe.Error()));
  }
}

void MetricsFile::Replace(std::string_view content) const {
  RefuseAFolder(path_);
  TempFile temp(temp_pattern_);
  std::string step;
  DWORD error = 0;
  if (!temp.Ok()) {
    step = "cannot create a file in the folder '" + folder_ + "'";
    error = temp.Error();
  } else if ((error = WriteAll(temp.Handle(), content)) != 0) {
    step = "cannot write the temporary file";
  } else if (::FlushFileBuffers(temp.Handle()) == FALSE) {
    error = ::GetLastError();
    step = "cannot flush the temporary file to disk";
  } else if ((error = temp.Close()) != 0) {
    step = "cannot close the temporary file";
  } else if ((error = MoveOver(temp.Name(), path_)) != 0) {
    step = "cannot rename the temporary file over it";
  } else {
    temp.Keep();
    return;
  }
  throw Exception("cannot write the metrics file '" + path_ + "': " + step + ": " +
                  os::SystemErrorText(error));
}

}  // namespace tarvo::monitor
