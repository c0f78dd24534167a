// The Windows parts of the test helpers in tests/platform/os/os_test_support.h.
// (That header comes first: the Windows headers define the registry's type
// names as macros.)
#include "tests/platform/os/os_test_support.h"

#include <stdlib.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/system_error_win32.h"

namespace tarvo::testing {

namespace {

// A name part that no other folder or key of this or another test has.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()) + "-" +
         std::to_string(counter++);
}

// The folder of the running program.
std::filesystem::path OwnFolder() {
  std::vector<char> buffer(MAX_PATH);
  while (true) {
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw std::runtime_error("GetModuleFileNameA failed");
    if (length < buffer.size())
      return std::filesystem::path(std::string(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

// The registries that stand in for HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER,
// innermost last.
struct Override {
  HKEY local_machine;
  HKEY current_user;
};
std::vector<Override>& Overrides() {
  static std::vector<Override> overrides;
  return overrides;
}

void ApplyInnermost() {
  const auto& overrides = Overrides();
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, overrides.empty() ? nullptr : overrides.back().local_machine);
  ::RegOverridePredefKey(HKEY_CURRENT_USER, overrides.empty() ? nullptr : overrides.back().current_user);
}

}  // namespace

std::string MakeTempFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = base / ("tarvo-test-" + UniqueSuffix());
    if (std::filesystem::create_directory(folder)) return folder.string();
  }
  throw std::runtime_error("cannot make a temporary folder");
}

std::string MissingFolderText() { return os::SystemErrorText(ERROR_PATH_NOT_FOUND); }

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable: the C library keeps no empty ones.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

struct ScopedRegistryStore::State {
  std::string path;  // below the real HKEY_CURRENT_USER
  HKEY local_machine = nullptr;
  HKEY current_user = nullptr;
};

ScopedRegistryStore::ScopedRegistryStore() : state_(std::make_unique<State>()) {
  // Made from the real HKEY_CURRENT_USER, whatever stands in for it now.
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  state_->path = "Software\\tarvo-tests\\" + UniqueSuffix();
  const auto create = [&](const char* name, HKEY& key) {
    const std::string path = state_->path + "\\" + name;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot create the test registry key " + path);
    }
  };
  create("HKEY_LOCAL_MACHINE", state_->local_machine);
  create("HKEY_CURRENT_USER", state_->current_user);
  Overrides().push_back({state_->local_machine, state_->current_user});
  ApplyInnermost();
}

ScopedRegistryStore::~ScopedRegistryStore() {
  Overrides().pop_back();
  ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  ::RegCloseKey(state_->local_machine);
  ::RegCloseKey(state_->current_user);
  ::RegDeleteTreeA(HKEY_CURRENT_USER, state_->path.c_str());
  ApplyInnermost();
}

void InstallStandInTool(const std::string& path) {
  std::filesystem::copy_file(OwnFolder() / "stand_in_tool.exe", path,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tarvo::testing
