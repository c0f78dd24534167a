// Temporary folders, environment variables, the current folder and registry
// stores for tests, each restored when the helper goes out of scope.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/show_message.h"

namespace tarvo::testing {

// A new empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Makes `folder` the current folder for the scope.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// A registry store of its own in a temporary folder, in force for the scope.
class ScopedRegistryStore {
 public:
  ScopedRegistryStore() : env_("TARVO_REGISTRY", folder_.Path()) {}
  const std::string& Folder() const { return folder_.Path(); }
  std::string File(os::RootKey root) const { return folder_.Path() + "/" + os::RootKeyName(root) + ".reg"; }

 private:
  TempFolder folder_;
  ScopedEnv env_;
};

// Records every message box text for the scope instead of showing it.
class MessageRecorder {
 public:
  MessageRecorder() {
    old_ = os::SetMessageHandler([this](const std::string& text) { texts.push_back(text); });
  }
  ~MessageRecorder() { os::SetMessageHandler(old_); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<std::string> texts;

 private:
  os::MessageHandler old_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteBytes(const std::string& path, const std::string& content, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  ::chmod(path.c_str(), mode);
}

inline bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// Runs `body` in a child process and returns its wait status (its exit code is
// what `body` returns). The child is killed by SIGALRM after `seconds`, so that
// a body that hangs fails the test instead of hanging it.
inline int RunInChildProcess(const std::function<int()>& body, unsigned seconds = 20) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::alarm(seconds);
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return status;
}

// A wait status in words, for failure messages.
inline std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "killed by signal " + std::to_string(WTERMSIG(status)) +
           (WTERMSIG(status) == SIGALRM ? " (timed out)" : "");
  }
  return "status " + std::to_string(status);
}

// The values of the operating-system key, written to the open store.
inline void WriteVersionKey(const std::function<void(os::Registry&)>& fill) {
  os::Registry registry;
  registry.SetRootKey(os::RootKey::LocalMachine);
  if (!registry.OpenKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", true)) {
    throw std::runtime_error("cannot create the version key");
  }
  fill(registry);
}

}  // namespace tarvo::testing
