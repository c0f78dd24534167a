// The registry on Windows: the system's own, through the single-byte (ANSI)
// registry functions, with one key handle open at a time.
//
// Keys are opened with full access (KEY_ALL_ACCESS) or for reading (KEY_READ).
// Below a key that lives only until the next restart (HARDWARE under
// HKEY_LOCAL_MACHINE is one), Windows creates only keys of the same kind:
// there a missing key is created that way, so that it can be created at all.
//
// The Windows API cannot take a NUL inside a value name or a key path (it
// would end the name there and reach another value or key): such a name is
// refused. Line breaks are ordinary characters here.
#include "platform/os/registry.h"

#include <windows.h>

#include <string_view>

#include "platform/os/system_error_win32.h"

namespace tarvo::os {

namespace {

HKEY RootHandle(RootKey root) {
  return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

HKEY Handle(void* handle) { return static_cast<HKEY>(handle); }

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The system's text for an error number, e.g. "Access denied. (error 5)".
std::string SystemMessage(LONG error) {
  const std::string number = "error " + std::to_string(error);
  const std::string text = SystemErrorText(static_cast<DWORD>(error));
  return text == number ? number : text + " (" + number + ")";
}

}  // namespace

Registry::Registry() = default;

Registry::~Registry() { CloseKey(); }

void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

bool Registry::OpenKey(const std::string& key, bool can_create) {
  const std::string path = Resolve(key);
  if (HoldsNul(path)) return false;
  HKEY handle = nullptr;
  LONG result = ERROR_SUCCESS;
  if (can_create) {
    result = ::RegCreateKeyExA(RootHandle(root_), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    if (result == ERROR_CHILD_MUST_BE_VOLATILE) {
      result = ::RegCreateKeyExA(RootHandle(root_), path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    }
  } else {
    result = ::RegOpenKeyExA(RootHandle(root_), path.c_str(), 0, KEY_ALL_ACCESS, &handle);
  }
  if (result != ERROR_SUCCESS) return false;
  CloseKey();
  handle_ = handle;
  open_ = true;
  read_only_ = false;
  path_ = path;
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  if (HoldsNul(path)) return false;
  HKEY handle = nullptr;
  if (::RegOpenKeyExA(RootHandle(root_), path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  CloseKey();
  handle_ = handle;
  open_ = true;
  read_only_ = true;
  path_ = path;
  return true;
}

void Registry::CloseKey() {
  if (handle_ != nullptr) ::RegCloseKey(Handle(handle_));
  handle_ = nullptr;
  open_ = false;
  read_only_ = false;
  path_.clear();
}

bool Registry::KeyExists(const std::string& key) {
  const std::string path = Resolve(key);
  if (HoldsNul(path)) return false;
  HKEY handle = nullptr;
  const LONG result = ::RegOpenKeyExA(RootHandle(root_), path.c_str(), 0, KEY_QUERY_VALUE, &handle);
  if (result == ERROR_SUCCESS) {
    ::RegCloseKey(handle);
    return true;
  }
  if (result == ERROR_ACCESS_DENIED) return true;  // there, but not ours to read
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return false;
  throw ERegistryException("Cannot tell whether key '" + key + "' exists: " + SystemMessage(result));
}

std::optional<RegistryValue> Registry::ReadValue(const std::string& name) {
  if (!open_ || HoldsNul(name)) return std::nullopt;
  RegistryValue value;
  DWORD size = 0;
  DWORD type = REG_NONE;
  LONG result = ::RegQueryValueExA(Handle(handle_), name.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between asking for its size and fetching it: ask again.
  while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    value.data.resize(size);
    result = ::RegQueryValueExA(Handle(handle_), name.c_str(), nullptr, &type,
                                value.data.empty() ? nullptr : value.data.data(), &size);
    if (result == ERROR_SUCCESS) {
      value.data.resize(size);
      value.type = type;
      return value;
    }
  }
  if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
  throw ERegistryException("Failed to get data for '" + name + "': " + SystemMessage(result));
}

void Registry::Write(const std::string& name, const RegistryValue& value) {
  const std::string failed = "Failed to set data for '" + name + "'";
  if (!open_) throw ERegistryException(failed + ": no key is open");
  if (read_only_) throw ERegistryException(failed + ": the key is open for reading only");
  if (HoldsNul(name)) throw ERegistryException(failed + ": the name holds a NUL");
  const LONG result = ::RegSetValueExA(Handle(handle_), name.c_str(), 0, value.type,
                                       value.data.empty() ? nullptr : value.data.data(),
                                       static_cast<DWORD>(value.data.size()));
  if (result != ERROR_SUCCESS) throw ERegistryException(failed + ": " + SystemMessage(result));
}

bool Registry::DeleteValue(const std::string& name) {
  const std::string failed = "Failed to delete value '" + name + "'";
  if (!open_) throw ERegistryException(failed + ": no key is open");
  if (read_only_) throw ERegistryException(failed + ": the key is open for reading only");
  if (HoldsNul(name)) return false;
  const LONG result = ::RegDeleteValueA(Handle(handle_), name.c_str());
  if (result == ERROR_FILE_NOT_FOUND) return false;
  if (result != ERROR_SUCCESS) throw ERegistryException(failed + ": " + SystemMessage(result));
  return true;
}

void Registry::DeleteKey(const std::string& key) {
  const std::string path = Resolve(key);
  const std::string failed = "Failed to delete key '" + key + "'";
  if (path.empty() || HoldsNul(path)) throw ERegistryException(failed + ": not a key below the root");
  const LONG result = ::RegDeleteTreeA(RootHandle(root_), path.c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    throw ERegistryException(failed + ": " + SystemMessage(result));
  }
}

}  // namespace tarvo::os
