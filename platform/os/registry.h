// The registry: a persistent store of keys and typed values, and `Registry`,
// the class through which the program reads and writes it.
//
// The store is a folder of text files in the "Windows Registry Editor Version
// 5.00" layout, one file per root key (HKEY_LOCAL_MACHINE.reg,
// HKEY_CURRENT_USER.reg):
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0]
//   "~Mhz"=dword:000004b0
//   "Name"="text, with \"quotes\" and \\ backslashes"
//   "Path"=hex(2):25,54,45,4d,50,25,00
//   "Blob"=hex:01,02,03
//   @="the key's default value"
//
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Gone]
//
// Value forms: "text" is REG_SZ; dword:<8 hex digits> is REG_DWORD; hex: is
// REG_BINARY; hex(<type in hex>): is any type, with the bytes that a single-byte
// (ANSI) program reads, which for the text types is the text and its closing
// NUL (not UTF-16 as regedit writes them). Long hex lists continue on the next
// line after a trailing backslash. Lines starting with ";" are comments. Key
// paths and value names compare without regard to ASCII letter case. A key
// exists when a section names it or a key below it. A "[-path]" section marks
// the key as absent (see the operating-system key below); it is what
// `DeleteKey` leaves behind.
//
// The folder is the one named by the environment variable TARVO_REGISTRY, or
// else the system folder /var/lib/tarvo-cpu-speed/registry, which only root may
// write (as only an administrator may write HKEY_LOCAL_MACHINE). Reading takes
// no lock: files are only ever replaced whole. Every write locks the folder
// (flock on its "registry.lock"), reads the file again, changes it, writes a
// temporary file in the same folder, flushes it to disk and renames it over
// the old one, so two processes writing at once both get their values in and
// a crash leaves the old file or the new one, never a mixture. A store file
// that cannot be parsed is never written over: the write fails and the file
// keeps its bytes.
//
// Only a regular file of at most 64 MiB is read as a store file; anything else
// in its place (a FIFO, a device, a link to one, a larger file) is a store
// that cannot be read, like a damaged one, and nothing waits on it. The lock
// file is never followed through a link: anything but a regular file in its
// place fails the write with a message that names it. A writer that ends in
// the middle of a write (killed, over its file size limit) leaves its
// temporary file ("HKEY_LOCAL_MACHINE.reg." and six letters or digits); the
// next writer that holds the lock removes it. Reading and writing take time
// in proportion to the size of the file (registry_file.h).
//
// The operating-system key, "SOFTWARE\Microsoft\Windows NT\CurrentVersion"
// under HKEY_LOCAL_MACHINE, is answered from the running system while the
// store holds no section for it (and no "[-...]" mark on it or a key above it):
//   "ProductName"        PRETTY_NAME of /etc/os-release (or /usr/lib/os-release),
//                        else the kernel name from uname ("Linux")
//   "CurrentVersion"     the kernel release from uname, e.g. "6.1.0-18-amd64"
//   "CurrentBuildNumber" the kernel version from uname, e.g. "#1 SMP ... (2024-02-01)"
//   "RegisteredOwner"    the login name of the user running the program
//   "RegisteredOrganization" is not given (it reads as empty text).
// All five are REG_SZ. Once the store holds a section for the key, the store
// alone answers for it. A test that needs the key missing marks it absent
// with `DeleteKey`.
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

// Value types, with the Windows numbers.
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

// The store folder in force: TARVO_REGISTRY when set and not empty, else
// `SystemRegistryFolder()`.
std::string RegistryFolder();
std::string SystemRegistryFolder();  // "/var/lib/tarvo-cpu-speed/registry"
// The file that holds a root key, e.g. "<folder>/HKEY_LOCAL_MACHINE.reg".
std::string RegistryFile(RootKey root);
// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER".
std::string RootKeyName(RootKey root);

// Keys and values of the store, one open key at a time. The store folder is
// taken from the environment at construction.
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

  // Opens a key for reading and writing. A missing key is created (and written
  // to the store at once) when `can_create` is true, else the open fails.
  // False when the key cannot be opened or created, including when the store
  // folder cannot be written (no rights, a damaged store file): opening for
  // writing asks for the right to write, as the full-access open does.
  bool OpenKey(const std::string& key, bool can_create);
  // Opens an existing key for reading only. False when it does not exist or the
  // store cannot be read.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool HasOpenKey() const { return open_; }
  // The open key's path from the root, without a leading "\"; empty if none.
  const std::string& CurrentPath() const { return path_; }

  // A text value of the open key:
  //  - no key open, no such value, or a value with empty data: "" without error;
  //  - REG_SZ and REG_EXPAND_SZ: the text up to its first NUL (not expanded);
  //  - any other type: raises ERegistryException.
  // Raises ERegistryException when the store file cannot be read or parsed.
  std::string ReadString(const std::string& name);
  // The value as stored; nullopt when there is no key open or no such value.
  std::optional<RegistryValue> ReadValue(const std::string& name);
  bool ValueExists(const std::string& name);
  // Whether a key exists (paths as for OpenKey). Raises ERegistryException
  // when the store file cannot be read or parsed.
  bool KeyExists(const std::string& key);

  // Writes to the open key. Raises ERegistryException when the value cannot be
  // written: no key open, key opened read-only, the key deleted meanwhile, no
  // right to write the store folder, a store file that cannot be parsed.
  void WriteInteger(const std::string& name, std::int32_t value);                    // REG_DWORD
  void WriteString(const std::string& name, const std::string& value);               // REG_SZ
  void WriteExpandString(const std::string& name, const std::string& value);         // REG_EXPAND_SZ
  void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& data);  // REG_BINARY
  void WriteValue(const std::string& name, const RegistryValue& value);  // any type, bytes as given
  // Removes a value of the open key; false when there was none. Raises like the writes.
  bool DeleteValue(const std::string& name);

  // Removes a key with its values and every key below it, and marks it absent
  // (so the operating-system key is no longer answered from the system either).
  // Raises ERegistryException when the store cannot be written.
  void DeleteKey(const std::string& key);

 private:
  std::string Resolve(const std::string& key) const;
  void Write(const std::string& name, const RegistryValue& value);

  RootKey root_ = RootKey::CurrentUser;
  std::string folder_;
  bool open_ = false;
  bool read_only_ = false;
  std::string path_;
};

}  // namespace tarvo::os
