// The registry store on Linux: a folder of .reg text files, replaced whole
// under a lock. See registry_linux.h for the file layout and the rules.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/registry_file.h"
#include "platform/os/registry_linux.h"
#include "platform/os/replace_file_linux.h"

namespace tarvo::os {

namespace {

constexpr std::string_view kSystemKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kLockFileName = "registry.lock";

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string ErrnoText(int error) { return std::strerror(error); }

// ---------------------------------------------------------------------------
// The operating-system key, answered from the running system

std::string UnquoteOsReleaseValue(std::string_view raw) {
  raw = TrimBlanks(raw);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    const char quote = raw.front();
    raw = raw.substr(1, raw.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
      out += raw[i];
    }
    return out;
  }
  return std::string(raw);
}

std::string OsPrettyName() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    if (!in) continue;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("PRETTY_NAME=", 0) == 0) {
        std::string name = UnquoteOsReleaseValue(std::string_view(line).substr(12));
        if (!name.empty()) return name;
      }
    }
  }
  return {};
}

std::string LoginName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return found->pw_name;
  }
  if (const char* user = std::getenv("USER"); user != nullptr) return user;
  return {};
}

std::vector<std::pair<std::string, RegistryValue>> SystemKeyValues() {
  std::vector<std::pair<std::string, RegistryValue>> values;
  utsname uts{};
  const bool have_uname = ::uname(&uts) == 0;
  std::string product = OsPrettyName();
  if (product.empty() && have_uname) product = uts.sysname;
  if (!product.empty()) values.emplace_back("ProductName", TextValue(REG_SZ, product));
  if (have_uname) {
    values.emplace_back("CurrentVersion", TextValue(REG_SZ, uts.release));
    values.emplace_back("CurrentBuildNumber", TextValue(REG_SZ, uts.version));
  }
  if (std::string owner = LoginName(); !owner.empty()) {
    values.emplace_back("RegisteredOwner", TextValue(REG_SZ, owner));
  }
  return values;
}

// The system answers for `path` (the key or one above it) in this store.
bool SystemAnswers(RootKey root, const Store& store, std::string_view path) {
  if (root != RootKey::LocalMachine) return false;
  if (!AtOrBelow(kSystemKey, path)) return false;
  for (const auto& section : store.sections) {
    if (!section.absent && SameText(section.path, kSystemKey)) return false;
  }
  return !store.MarkedAbsent(kSystemKey);
}

bool KeyExistsIn(RootKey root, const Store& store, std::string_view path) {
  return path.empty() || store.HasKeyAtOrBelow(path) || SystemAnswers(root, store, path);
}

// ---------------------------------------------------------------------------
// Files

std::string StoreFile(const std::string& folder, RootKey root) {
  return folder + "/" + RootKeyName(root) + ".reg";
}

// The store of one root key; empty when its file (or folder) does not exist.
// Raises ERegistryException when the file cannot be read or parsed. Only a
// regular file of at most kMaxStoreFileSize bytes is read: anything else in
// its place (a FIFO, a device, a link to one) is a store that cannot be read,
// and opening it never waits for a writer or a device.
Store Load(const std::string& file, RootKey root) {
  const std::string cannot_read = "Cannot read registry store \"" + file + "\": ";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};
    throw ERegistryException(cannot_read + ErrnoText(error));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw ERegistryException(cannot_read + ErrnoText(errno));
  if (!S_ISREG(info.st_mode)) throw ERegistryException(cannot_read + "not a regular file");
  const std::string too_large =
      cannot_read + "larger than " + std::to_string(kMaxStoreFileSize >> 20) + " MiB";
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > kMaxStoreFileSize) {
    throw ERegistryException(too_large);
  }
  // Read to the end, as the file may have grown since fstat, but never past the limit.
  std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;
  auto content = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t size = 0;
  while (true) {
    if (size == capacity) {
      if (size > kMaxStoreFileSize) throw ERegistryException(too_large);
      capacity = std::min(kMaxStoreFileSize + 1, std::max<std::size_t>(2 * size, 65536));
      auto larger = std::make_unique_for_overwrite<char[]>(capacity);
      std::memcpy(larger.get(), content.get(), size);
      content = std::move(larger);
    }
    const ssize_t got = ::read(fd, content.get() + size, capacity - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ERegistryException(cannot_read + ErrnoText(errno));
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > kMaxStoreFileSize) throw ERegistryException(too_large);
  try {
    return ParseStore(std::string_view(content.get(), size), RootKeyName(root));
  } catch (const StoreParseError& error) {
    throw ERegistryException("Registry store \"" + file + "\" is damaged (" + error.what() + ")");
  }
}

// Replaces the file with `content`: temporary file, flush to disk, rename
// (replace_file_linux.h). The store is readable by every user, as the
// machine's registry is: 0644, or the narrower bits of the store file that
// stood there; never the mode of what a link pointed to.
void Replace(const std::string& file, const std::string& content) {
  if (const std::optional<ReplaceFailure> failure = ReplaceFile(file, file + ".", content, 0644)) {
    throw ERegistryException("Cannot write registry store \"" + file + "\": " + ErrnoText(failure->error));
  }
}

// The temporary file of a write: the store file's name, "." and six letters and digits.
bool IsTemporaryStoreFile(std::string_view name) {
  for (const RootKey root : {RootKey::LocalMachine, RootKey::CurrentUser}) {
    if (IsTemporaryName(name, RootKeyName(root) + ".reg.")) return true;
  }
  return false;
}

// Removes the temporary files of writers that ended in the middle of a write
// (killed, out of file size, power lost). Called with the folder's lock held:
// a writer makes its temporary file only while it holds the lock, so any such
// file found now has been abandoned.
void RemoveLeftovers(const std::string& folder) {
  ForMatchingEntries(folder, IsTemporaryStoreFile, [](int dir, const std::vector<std::string>& leftovers) {
    for (const auto& name : leftovers) ::unlinkat(dir, name.c_str(), 0);  // never a folder
  });
}

// Opens the folder's lock file, creating it if need be. The lock file is never
// followed through a link and must be a regular file: anything else in its
// place is an error that names it.
int OpenLockFile(const std::string& folder) {
  const std::string lock_name = folder + "/" + kLockFileName;
  const std::string cannot_lock = "Cannot lock registry folder \"" + folder + "\": ";
  const std::string not_regular = cannot_lock + "the lock file \"" + lock_name + "\" is not a regular file";
  const int lock =
      ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (lock < 0) {
    const int error = errno;
    if (error == ELOOP || error == EISDIR || error == ENXIO) throw ERegistryException(not_regular);
    throw ERegistryException(cannot_lock + ErrnoText(error));
  }
  struct stat info {};
  if (::fstat(lock, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(lock);
    throw ERegistryException(not_regular);
  }
  return lock;
}

// One change of the store under the folder's lock: `change` gets the store as
// it is on disk now and returns whether it changed it; a changed store is
// written back. Raises ERegistryException on every failure, leaving the file
// as it was. Leftovers of earlier writers are removed first.
void Transaction(const std::string& folder, RootKey root, const std::function<bool(Store&)>& change) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw ERegistryException("Cannot create registry folder \"" + folder + "\": " + error.message());
  const int lock = OpenLockFile(folder);
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing releases the lock
  } unlock{lock};
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR)
      throw ERegistryException("Cannot lock registry folder \"" + folder + "\": " + ErrnoText(errno));
  }
  RemoveLeftovers(folder);
  const std::string file = StoreFile(folder, root);
  Store store = Load(file, root);
  if (change(store)) Replace(file, StoreText(store, RootKeyName(root)));
}

// The store file has no way to spell a line break or a NUL in a value name or
// a key path: writing one would leave a file that no longer parses.
bool FitsOnALine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A key path without empty parts that fits on a line.
bool ValidPath(std::string_view path) {
  if (path.empty()) return true;
  return path.front() != '\\' && path.back() != '\\' && path.find("\\\\") == std::string_view::npos &&
         FitsOnALine(path);
}

}  // namespace

// ---------------------------------------------------------------------------
// Locations

std::string SystemRegistryFolder() { return "/var/lib/tarvo-cpu-speed/registry"; }

std::string RegistryFolder() {
  const char* folder = std::getenv("TARVO_REGISTRY");
  if (folder != nullptr && *folder != '\0') return folder;
  return SystemRegistryFolder();
}

std::string RegistryFile(RootKey root) { return StoreFile(RegistryFolder(), root); }

// ---------------------------------------------------------------------------
// Registry

Registry::Registry() : folder_(RegistryFolder()) {}
Registry::~Registry() = default;

void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

bool Registry::OpenKey(const std::string& key, bool can_create) {
  const std::string path = Resolve(key);
  if (!ValidPath(path)) return false;
  try {
    bool found = true;
    Transaction(folder_, root_, [&](Store& store) {
      if (KeyExistsIn(root_, store, path)) return false;
      if (!can_create) {
        found = false;
        return false;
      }
      store.sections.push_back(StoreSection{path, false, {}});
      return true;
    });
    if (!found) return false;
  } catch (const ERegistryException&) {
    return false;
  }
  open_ = true;
  read_only_ = false;
  path_ = path;
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  if (!ValidPath(path)) return false;
  try {
    const Store store = Load(StoreFile(folder_, root_), root_);
    if (!KeyExistsIn(root_, store, path)) return false;
  } catch (const ERegistryException&) {
    return false;
  }
  open_ = true;
  read_only_ = true;
  path_ = path;
  return true;
}

void Registry::CloseKey() {
  open_ = false;
  read_only_ = false;
  path_.clear();
}

bool Registry::KeyExists(const std::string& key) {
  const std::string path = Resolve(key);
  if (!ValidPath(path)) return false;
  return KeyExistsIn(root_, Load(StoreFile(folder_, root_), root_), path);
}

std::optional<RegistryValue> Registry::ReadValue(const std::string& name) {
  if (!open_) return std::nullopt;
  Store store = Load(StoreFile(folder_, root_), root_);
  if (StoreSection* section = store.Find(path_)) {
    if (const RegistryValue* value = section->FindValue(name)) return *value;
    return std::nullopt;
  }
  if (SameText(path_, kSystemKey) && SystemAnswers(root_, store, path_)) {
    for (auto& [value_name, value] : SystemKeyValues()) {
      if (SameText(value_name, name)) return value;
    }
  }
  return std::nullopt;
}

void Registry::Write(const std::string& name, const RegistryValue& value) {
  const std::string failed = "Failed to set data for '" + name + "'";
  if (!open_) throw ERegistryException(failed + ": no key is open");
  if (read_only_) throw ERegistryException(failed + ": the key is open for reading only");
  if (!FitsOnALine(name)) throw ERegistryException(failed + ": the name holds a line break or a NUL");
  try {
    Transaction(folder_, root_, [&](Store& store) {
      StoreSection* section = store.Find(path_);
      if (section == nullptr) {
        if (!KeyExistsIn(root_, store, path_)) throw ERegistryException("the key has been deleted");
        store.sections.push_back(StoreSection{path_, false, {}});
        section = &store.sections.back();
      }
      if (RegistryValue* existing = section->FindValue(name)) {
        *existing = value;
      } else {
        section->values.emplace_back(name, value);
      }
      return true;
    });
  } catch (const ERegistryException& error) {
    throw ERegistryException(failed + ": " + error.Message);
  }
}

bool Registry::DeleteValue(const std::string& name) {
  const std::string failed = "Failed to delete value '" + name + "'";
  if (!open_) throw ERegistryException(failed + ": no key is open");
  if (read_only_) throw ERegistryException(failed + ": the key is open for reading only");
  bool removed = false;
  try {
    Transaction(folder_, root_, [&](Store& store) {
      StoreSection* section = store.Find(path_);
      if (section == nullptr) return false;
      removed =
          std::erase_if(section->values, [&](const auto& entry) { return SameText(entry.first, name); }) > 0;
      return removed;
    });
  } catch (const ERegistryException& error) {
    throw ERegistryException(failed + ": " + error.Message);
  }
  return removed;
}

void Registry::DeleteKey(const std::string& key) {
  const std::string path = Resolve(key);
  const std::string failed = "Failed to delete key '" + key + "'";
  if (!ValidPath(path) || path.empty()) throw ERegistryException(failed + ": not a key below the root");
  try {
    Transaction(folder_, root_, [&](Store& store) {
      std::erase_if(store.sections,
                    [&](const StoreSection& section) { return AtOrBelow(section.path, path); });
      store.sections.push_back(StoreSection{path, true, {}});
      return true;
    });
  } catch (const ERegistryException& error) {
    throw ERegistryException(failed + ": " + error.Message);
  }
}

}  // namespace tarvo::os
