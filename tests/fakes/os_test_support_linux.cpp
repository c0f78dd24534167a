// The Linux parts of the test helpers in tests/platform/os/os_test_support.h.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/platform/os/os_test_support.h"

namespace tarvo::testing {

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string MissingFolderText() { return std::strerror(ENOENT); }

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

// The order of the members matters: env reads the folder's path when it is built, and is destroyed
// before the folder.
struct ScopedRegistryStore::State {
  TempFolder folder;
  ScopedEnv env{"TARVO_REGISTRY", folder.Path()};
};

ScopedRegistryStore::ScopedRegistryStore() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete, as deleting it requires.
ScopedRegistryStore::~ScopedRegistryStore() = default;

const std::string& ScopedRegistryStore::Folder() const { return state_->folder.Path(); }

std::string ScopedRegistryStore::File(os::RootKey root) const {
  return state_->folder.Path() + "/" + os::RootKeyName(root) + ".reg";
}

int RunInChildProcess(const std::function<int()>& body, unsigned seconds) {
  // The child inherits copies of the stdio buffers; text left in them could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::alarm(seconds);
    // Stays 1 if the body throws. The exception ends here and _exit skips exit handlers, so the
    // child does not run on into its copy of the caller's program.
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // This is the raw wait status, not the exit code; DescribeStatus takes it apart.
  return status;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "killed by signal " + std::to_string(WTERMSIG(status)) +
           (WTERMSIG(status) == SIGALRM ? " (timed out)" : "");
  }
  return "status " + std::to_string(status);
}

// The script writes its arguments to args.txt in its own folder, one per line in angle brackets,
// and exits with 7. Mode 0755 lets it be executed.
void InstallStandInTool(const std::string& path) {
  WriteBytes(path,
             "#!/bin/sh\n"
             "out=\"$(dirname \"$0\")/args.txt\"\n"
             ": > \"$out\"\n"
             "for a in \"$@\"; do printf '<%s>\\n' \"$a\" >> \"$out\"; done\n"
             "printf 'show=%s\\n' \"$TARVO_SHOW_WINDOW\" >> \"$out\"\n"
             "exit 7\n",
             0755);
}

}  // namespace tarvo::testing
