#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "monitor/metrics_file.h"

namespace tarvo::monitor {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// An open temporary file that is removed unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : name_(std::move(pattern)) {
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_ && error_ == -1) ::unlink(name_.c_str());
  }

  bool Ok() const { return fd_ >= 0; }
  int Error() const { return error_; }
  int Fd() const { return fd_; }
  const std::string& Name() const { return name_; }

  // close() releases the descriptor even when it reports an error, so it is
  // never closed a second time.
  int Close() {
    const int result = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    return result == 0 ? 0 : error;
  }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  int error_ = -1;  // -1: the file was made; otherwise why it was not
  bool kept_ = false;
};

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

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

MetricsFile::MetricsFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path as_path(path_);
  folder_ = as_path.has_parent_path() ? as_path.parent_path().string() : std::string(".");
  temp_pattern_ = (std::filesystem::path(folder_) / ("." + as_path.filename().string() + ".XXXXXX")).string();
  new_file_mode_ = 0666 & ~CurrentUmask();

  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw Exception("cannot write the metrics file '" + path_ + "': it is a folder");
  }
  TempFile probe(temp_pattern_);
  if (!probe.Ok()) {
    throw Exception("cannot write the metrics file '" + path_ + "': cannot create a file in the folder '" +
                    folder_ + "': " + Reason(probe.Error()));
  }
}

void MetricsFile::Replace(std::string_view content) const {
  TempFile temp(temp_pattern_);
  std::string step;
  int error = 0;
  if (!temp.Ok()) {
    step = "cannot create a file in the folder '" + folder_ + "'";
    error = temp.Error();
  } else {
    struct stat old_info {};
    const mode_t mode = ::stat(path_.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : new_file_mode_;
    if (::fchmod(temp.Fd(), mode) != 0) {
      error = errno;
      step = "cannot set the mode of the temporary file";
    } else if ((error = WriteAll(temp.Fd(), content)) != 0) {
      step = "cannot write the temporary file";
    } else if (::fsync(temp.Fd()) != 0) {
      error = errno;
      step = "cannot flush the temporary file to disk";
    } else if ((error = temp.Close()) != 0) {
      step = "cannot close the temporary file";
    } else if (::rename(temp.Name().c_str(), path_.c_str()) != 0) {
      error = errno;
      step = "cannot rename the temporary file over it";
    } else {
      temp.Keep();
      return;
    }
  }
  throw Exception("cannot write the metrics file '" + path_ + "': " + step + ": " + Reason(error));
}

}  // namespace tarvo::monitor
