#include "sysinfo/log_file.h"

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "sysinfo/system_info.h"

namespace tarvo {

namespace {

// What an exception says, for a failure report.
std::string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {  // the program's own exceptions too
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// A text file whose failures are remembered instead of raised: after the
// first one, the remaining writes do nothing.
class QuietFile {
 public:
  explicit QuietFile(const std::string& path) {
    try {
      file_.Open(path);
    } catch (...) {
      Failed();
    }
  }

  void WriteLine(std::string_view line = {}) {
    if (!ok_) return;
    try {
      file_.WriteLine(line);
    } catch (...) {
      Failed();
    }
  }

  // True when the file was created and everything reached it.
  bool Close() {
    if (!ok_) return false;
    try {
      file_.Close();
    } catch (...) {
      Failed();
    }
    return ok_;
  }

  // The first failure's message, naming the file and the reason.
  const std::string& Failure() const { return failure_; }

 private:
  void Failed() {
    ok_ = false;
    failure_ = MessageOf(std::current_exception());
  }

  text::TextFileWriter file_;
  bool ok_ = true;
  std::string failure_;
};

}  // namespace

std::string LogFileName(const std::string& file_name, os::HardwareSource& clock,
                        const std::string& app_title) {
  if (file_name.empty()) return "LOG_FILE_" + app_title + "_" + text::FloatToStr(clock.Now()) + ".txt";
  if (file_name.find('.') == std::string::npos) return file_name + ".txt";
  return file_name;
}

bool CreateLogFile(const std::string& header_text, const std::string& file_name, os::HardwareSource& clock,
                   const std::string& app_title, std::string* failure) {
  try {
    QuietFile file(LogFileName(file_name, clock, app_title));
    if (!header_text.empty()) {
      file.WriteLine(header_text);
      file.WriteLine();
    }
    const double date = clock.Now();
    const double time = clock.Now();
    file.WriteLine("Date: " + text::DateToStr(date) + ", Time: " + text::TimeToStr(time));

    auto hardware = std::make_unique<THardwareInfo>();
    try {
      file.WriteLine("CPU Name: " + hardware->CpuName);
      file.WriteLine("Vendor ID: " + hardware->VendorId);
      file.WriteLine("Core ID: " + hardware->CoreId);
      file.WriteLine("Windows MHz: " + std::to_string(hardware->WindowsMHz));
      hardware.reset();

      const TOS_Info os_info;
      file.WriteLine("OS Name: " + os_info.OSName);
      file.WriteLine("Version: " + os_info.Version);
      file.WriteLine("Build: " + os_info.Build);
      file.WriteLine("Registered Owner: " + os_info.RegisteredOwner);
      file.WriteLine("Registered Organization: " + os_info.RegisteredOrganization);
    } catch (...) {
      // The description stops here; what was written stays.
    }
    const bool written = file.Close();
    if (!written && failure != nullptr) *failure = file.Failure();
    return written;
  } catch (...) {
    // Out of memory or a clock that fails: nothing more can be done.
    if (failure != nullptr) *failure = MessageOf(std::current_exception());
    return false;
  }
}

}  // namespace tarvo
