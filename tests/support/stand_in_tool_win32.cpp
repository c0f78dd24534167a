// A stand-in for the ratio tool on Windows. In the folder of its own program
// file it writes
//   args.txt     each argument (as the C library split the command line) in
//                <> on a line, then "show=" and the show-window value it was
//                started with (empty when the start-up information has none);
//   startup.txt  what the tests of process start-up look at: the start-up
//                flags, the whole command line, the priority class, the
//                current folder, the variable TARVO_PROBE_VARIABLE, and
//                whether the handle whose number TARVO_PROBE_HANDLE gives is
//                open in this process ("inherited=yes") or not.
// and ends with exit code 7.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string OwnFolder() {
  char path[MAX_PATH * 4] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
  std::string folder(path, length);
  const auto slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

void WriteFile(const std::string& path, const std::string& content) {
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoA(&startup);
  const bool has_show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;
  const std::string show = has_show ? std::to_string(startup.wShowWindow) : std::string();

  std::string args;
  for (int i = 1; i < argc; ++i) args += "<" + std::string(argv[i]) + ">\n";
  args += "show=" + show + "\n";

  char current[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryA(static_cast<DWORD>(sizeof current), current);
  std::string inherited = "unknown";
  if (const std::string handle = Variable("TARVO_PROBE_HANDLE"); !handle.empty()) {
    DWORD flags = 0;
    const auto value = static_cast<std::uintptr_t>(std::strtoull(handle.c_str(), nullptr, 10));
    inherited = ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE ? "yes" : "no";
  }
  std::string details;
  details += "flags=" + std::to_string(startup.dwFlags) + "\n";
  details += "show=" + show + "\n";
  details += "command=" + std::string(::GetCommandLineA()) + "\n";
  details += "priority=" + std::to_string(::GetPriorityClass(::GetCurrentProcess())) + "\n";
  details += "current=" + std::string(current) + "\n";
  details += "variable=" + Variable("TARVO_PROBE_VARIABLE") + "\n";
  details += "inherited=" + inherited + "\n";

  const std::string folder = OwnFolder();
  WriteFile(folder + "\\args.txt", args);
  WriteFile(folder + "\\startup.txt", details);
  return 7;
}
