// The registry: keys and typed values, and `Registry`, the class through which
// the program reads and writes them.
//
// On Windows this is the system's registry (registry_win32.cpp). On Linux it is
// a store of text files that keeps the same keys and values, described in
// registry_linux.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/exception.h"

namespace tarvo {

// A registry value that cannot be read as asked or cannot be written.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tarvo

namespace tarvo::os {

// Value types, with the Windows numbers. (The Windows headers define these
// names as macros: a file that needs both includes this header first.)
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

enum class RootKey { LocalMachine, CurrentUser };

// One value as stored: its type and its bytes.
struct RegistryValue {
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;

  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER".
std::string RootKeyName(RootKey root);

// Keys and values of the registry, one open key at a time. (On Linux the store
// folder is taken from the environment at construction.)
//
// Key paths are separated by "\". A path that starts with "\" is taken from the
// root key; any other path is taken from the open key, or from the root key
// when none is open. Opening a key closes the one that was open.
class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The root key for the next OpenKey. Default: CurrentUser. Closes the open key.
  void SetRootKey(RootKey root);
  RootKey GetRootKey() const { return root_; }

  // Opens a key for reading and writing (full access). A missing key is created
  // (and stored at once) when `can_create` is true, else the open fails. False
  // when the key cannot be opened or created, also for lack of the right to
  // write it (on Linux: a store folder that cannot be written, a damaged store
  // file).
  bool OpenKey(const std::string& key, bool can_create);
  // Opens an existing key for reading only. False when it does not exist or
  // cannot be read.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool HasOpenKey() const { return open_; }
  // The open key's path from the root, without a leading "\"; empty if none.
  const std::string& CurrentPath() const { return path_; }

  // A text value of the open key:
  //  - no key open, no such value, or a value with empty data: "" without error;
  //  - REG_SZ and REG_EXPAND_SZ: the text up to its first NUL (not expanded);
  //  - any other type: raises ERegistryException.
  // Raises ERegistryException when the value cannot be read (on Linux: a store
  // file that cannot be read or parsed).
  std::string ReadString(const std::string& name);
  // The value as stored; nullopt when there is no key open or no such value.
  std::optional<RegistryValue> ReadValue(const std::string& name);
  bool ValueExists(const std::string& name);
  // Whether a key exists (paths as for OpenKey). Raises ERegistryException
  // when that cannot be told (on Linux: a store file that cannot be read or
  // parsed).
  bool KeyExists(const std::string& key);

  // Writes to the open key. Raises ERegistryException when the value cannot be
  // written: no key open, key opened read-only, the key deleted meanwhile, a
  // name that holds a NUL, no right to write (on Linux also: a store file that
  // cannot be parsed, a name that holds a line break).
  void WriteInteger(const std::string& name, std::int32_t value);                    // REG_DWORD
  void WriteString(const std::string& name, const std::string& value);               // REG_SZ
  void WriteExpandString(const std::string& name, const std::string& value);         // REG_EXPAND_SZ
  void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& data);  // REG_BINARY
  void WriteValue(const std::string& name, const RegistryValue& value);  // any type, bytes as given
  // Removes a value of the open key; false when there was none. Raises like the writes.
  bool DeleteValue(const std::string& name);

  // Removes a key with its values and every key below it; a key that is not
  // there is no error. (On Linux it is also marked absent, so the
  // operating-system key is no longer answered from the system either.)
  // Raises ERegistryException when the key cannot be removed.
  void DeleteKey(const std::string& key);

 private:
  std::string Resolve(const std::string& key) const;
  void Write(const std::string& name, const RegistryValue& value);

  RootKey root_ = RootKey::CurrentUser;
  std::string folder_;      // the store folder (Linux)
  void* handle_ = nullptr;  // the open key (Windows)
  bool open_ = false;
  bool read_only_ = false;
  std::string path_;
};

}  // namespace tarvo::os
