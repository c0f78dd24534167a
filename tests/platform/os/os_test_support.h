// Temporary folders, environment variables, the current folder and registry
// stores for tests, each restored when the helper goes out of scope.
//
// The parts that differ between systems are defined in
// tests/fakes/os_test_support_<system>.cpp; a few exist on one system only
// and are used only by that system's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/show_message.h"

namespace tarvo::testing {

// A new empty folder under the system's temporary folder, with a name no one
// else has; raises std::runtime_error when none can be made.
std::string MakeTempFolder();

// What the system says of a file whose folder does not exist, in the words
// the program's messages quote: strerror(ENOENT) on Linux, the text of
// ERROR_PATH_NOT_FOUND on Windows.
std::string MissingFolderText();

// Sets (or, with nullopt, removes) an environment variable of the process.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// A new empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() : path_(MakeTempFolder()) {}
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
  void Apply(const std::optional<std::string>& value) { SetEnv(name_, value); }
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

// A registry of its own, empty, in force for the scope: on Linux a store in a
// temporary folder; on Windows a temporary key that stands in for the whole of
// HKEY_LOCAL_MACHINE (RegOverridePredefKey) and is deleted afterwards.
class ScopedRegistryStore {
 public:
  ScopedRegistryStore();
  ~ScopedRegistryStore();
  ScopedRegistryStore(const ScopedRegistryStore&) = delete;
  ScopedRegistryStore& operator=(const ScopedRegistryStore&) = delete;

  // The store folder and the file of a root key (Linux only).
  const std::string& Folder() const;
  std::string File(os::RootKey root) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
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

// Writes the file and gives it the permission bits `mode` (on Windows only the
// owner's write bit counts: without it the file is read-only).
inline void WriteBytes(const std::string& path, const std::string& content, unsigned mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

inline bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// Runs `body` in a child process and returns its wait status (its exit code is
// what `body` returns). The child is killed by SIGALRM after `seconds`, so that
// a body that hangs fails the test instead of hanging it. (Linux only.)
int RunInChildProcess(const std::function<int()>& body, unsigned seconds = 20);

// A wait status in words, for failure messages. (Linux only.)
std::string DescribeStatus(int status);

// Puts a stand-in for the ratio tool at `path`: a program that writes each of
// its arguments in <> on a line of args.txt in its own folder, then a line
// "show=" and the show-window value it was started with, and ends with exit
// code 7. On Linux a shell script that reads the value from TARVO_SHOW_WINDOW,
// on Windows a copy of the stand_in_tool program built with the tests.
void InstallStandInTool(const std::string& path);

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
