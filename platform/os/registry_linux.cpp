// The registry store on Linux: a folder of .reg text files, replaced whole
// under a lock. See registry.h for the file layout and the rules.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/registry.h"

namespace tarvo::os {

namespace {

constexpr std::string_view kFileHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kSystemKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kLockFileName = "registry.lock";

// ---------------------------------------------------------------------------
// Helpers for text

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// `path` is `ancestor` or lies below it.
bool AtOrBelow(std::string_view path, std::string_view ancestor) {
  if (ancestor.empty()) return true;
  if (path.size() < ancestor.size()) return false;
  if (!SameText(path.substr(0, ancestor.size()), ancestor)) return false;
  return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ErrnoText(int error) { return std::strerror(error); }

RegistryValue TextValue(std::uint32_t type, std::string_view text) {
  RegistryValue value;
  value.type = type;
  value.data.assign(text.begin(), text.end());
  value.data.push_back(0);
  return value;
}

// ---------------------------------------------------------------------------
// The store in memory

struct Section {
  std::string path;     // below the root key, without a leading "\"
  bool absent = false;  // a "[-path]" mark
  std::vector<std::pair<std::string, RegistryValue>> values;
};

struct Store {
  std::vector<Section> sections;

  Section* Find(std::string_view path) {
    for (auto& section : sections) {
      if (!section.absent && SameText(section.path, path)) return &section;
    }
    return nullptr;
  }

  bool HasKeyAtOrBelow(std::string_view path) const {
    for (const auto& section : sections) {
      if (!section.absent && AtOrBelow(section.path, path)) return true;
    }
    return false;
  }

  bool MarkedAbsent(std::string_view path) const {
    for (const auto& section : sections) {
      if (section.absent && AtOrBelow(path, section.path)) return true;
    }
    return false;
  }
};

RegistryValue* FindValue(Section& section, std::string_view name) {
  for (auto& [value_name, value] : section.values) {
    if (SameText(value_name, name)) return &value;
  }
  return nullptr;
}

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
// Parsing

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A quoted text starting at s[pos] == '"'; returns the text and moves pos past
// the closing quote. Only \\ and \" are escapes.
std::string ParseQuoted(std::string_view s, std::size_t& pos) {
  std::string out;
  ++pos;
  while (pos < s.size()) {
    const char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      if (pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) {
        out += s[pos + 1];
        pos += 2;
        continue;
      }
      throw ParseError("a backslash that is not \\\\ or \\\" in a quoted text");
    }
    out += c;
    ++pos;
  }
  throw ParseError("a quoted text without its closing quote");
}

std::vector<std::uint8_t> ParseHexList(std::string_view s) {
  std::vector<std::uint8_t> bytes;
  s = TrimBlanks(s);
  if (s.empty()) return bytes;
  std::size_t pos = 0;
  while (true) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    int value = 0;
    int digits = 0;
    while (pos < s.size() && HexDigit(s[pos]) >= 0) {
      value = value * 16 + HexDigit(s[pos]);
      ++digits;
      ++pos;
    }
    if (digits == 0 || digits > 2) throw ParseError("a hex byte list that is not two-digit bytes and commas");
    bytes.push_back(static_cast<std::uint8_t>(value));
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos == s.size()) return bytes;
    if (s[pos] != ',') throw ParseError("a hex byte list that is not two-digit bytes and commas");
    ++pos;
  }
}

// Parses the data part of a value line; nullopt for "-" (value removed).
std::optional<RegistryValue> ParseData(std::string_view s) {
  s = TrimBlanks(s);
  if (s == "-") return std::nullopt;
  if (!s.empty() && s.front() == '"') {
    std::size_t pos = 0;
    std::string text = ParseQuoted(s, pos);
    if (!TrimBlanks(s.substr(pos)).empty()) throw ParseError("text after a quoted value");
    return TextValue(REG_SZ, text);
  }
  if (s.rfind("dword:", 0) == 0) {
    const std::string_view digits = s.substr(6);
    if (digits.empty() || digits.size() > 8) throw ParseError("a dword that is not 1 to 8 hex digits");
    std::uint32_t number = 0;
    for (char c : digits) {
      if (HexDigit(c) < 0) throw ParseError("a dword that is not 1 to 8 hex digits");
      number = number * 16 + static_cast<std::uint32_t>(HexDigit(c));
    }
    RegistryValue value;
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return value;
  }
  if (s.rfind("hex:", 0) == 0) {
    return RegistryValue{REG_BINARY, ParseHexList(s.substr(4))};
  }
  if (s.rfind("hex(", 0) == 0) {
    const auto close = s.find("):");
    if (close == std::string_view::npos || close == 4 || close > 12)
      throw ParseError("a malformed hex(type)");
    std::uint32_t type = 0;
    for (char c : s.substr(4, close - 4)) {
      if (HexDigit(c) < 0) throw ParseError("a malformed hex(type)");
      type = type * 16 + static_cast<std::uint32_t>(HexDigit(c));
    }
    return RegistryValue{type, ParseHexList(s.substr(close + 2))};
  }
  throw ParseError("a value that is not \"text\", dword:, hex: or hex(type):");
}

Store Parse(const std::string& content, std::string_view root_name) {
  std::vector<std::string> lines;
  {
    std::size_t start = 0;
    std::string_view all(content);
    if (all.substr(0, 3) == "\xEF\xBB\xBF") start = 3;  // a UTF-8 byte-order mark
    while (start <= all.size()) {
      auto end = all.find('\n', start);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.emplace_back(line);
      start = end + 1;
    }
  }

  Store store;
  bool header_seen = false;
  Section* current = nullptr;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::size_t line_number = index + 1;
    try {
      std::string_view line = TrimBlanks(lines[index]);
      if (line.empty() || line.front() == ';') continue;
      if (!header_seen) {
        if (line != kFileHeader)
          throw ParseError("the first line is not \"" + std::string(kFileHeader) + "\"");
        header_seen = true;
        continue;
      }
      if (line.front() == '[') {
        if (line.back() != ']') throw ParseError("a key line without its closing ]");
        std::string_view inner = line.substr(1, line.size() - 2);
        const bool absent = !inner.empty() && inner.front() == '-';
        if (absent) inner.remove_prefix(1);
        const auto slash = inner.find('\\');
        const std::string_view root = inner.substr(0, slash);
        if (!SameText(root, root_name)) throw ParseError("a key outside " + std::string(root_name));
        std::string path =
            slash == std::string_view::npos ? std::string() : std::string(inner.substr(slash + 1));
        if (!path.empty() &&
            (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)) {
          throw ParseError("a key path with an empty part");
        }
        if (absent) {
          store.sections.push_back(Section{std::move(path), true, {}});
          current = nullptr;
        } else {
          current = store.Find(path);
          if (current == nullptr) {
            store.sections.push_back(Section{std::move(path), false, {}});
            current = &store.sections.back();
          }
        }
        continue;
      }
      if (line.front() == '"' || line.front() == '@') {
        if (current == nullptr) throw ParseError("a value outside a key");
        std::string name;
        std::size_t pos = 0;
        if (line.front() == '@') {
          pos = 1;
        } else {
          name = ParseQuoted(line, pos);
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size() || line[pos] != '=') throw ParseError("a value name without =");
        std::string data(line.substr(pos + 1));
        // Hex lists go on over lines that end in a backslash.
        while (!data.empty() && TrimBlanks(data).back() == '\\' && TrimBlanks(data).rfind("hex", 0) == 0) {
          data = std::string(TrimBlanks(data));
          data.pop_back();
          if (++index >= lines.size()) throw ParseError("a hex list that goes on past the end of the file");
          data += std::string(TrimBlanks(lines[index]));
        }
        std::optional<RegistryValue> value = ParseData(data);
        auto& values = current->values;
        std::erase_if(values, [&](const auto& entry) { return SameText(entry.first, name); });
        if (value) values.emplace_back(std::move(name), std::move(*value));
        continue;
      }
      throw ParseError("a line that is neither a key, a value nor a comment");
    } catch (const ParseError& error) {
      throw ParseError("line " + std::to_string(line_number) + ": " + error.what());
    }
  }
  return store;
}

// ---------------------------------------------------------------------------
// Writing

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool FitsQuotedText(const RegistryValue& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
    const auto c = value.data[i];
    if (c == 0 || c == '\r' || c == '\n') return false;
  }
  return true;
}

std::string FormatValue(const std::string& name, const RegistryValue& value) {
  std::string line = name.empty() ? std::string("@=") : Quote(name) + "=";
  if (FitsQuotedText(value)) {
    return line + Quote(std::string(value.data.begin(), value.data.end() - 1));
  }
  if (value.type == REG_DWORD && value.data.size() == 4) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | value.data[static_cast<std::size_t>(i)];
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", number);
    return line + "dword:" + digits;
  }
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    line += type;
  }
  // Lines of about 80 characters, continued with a backslash, as regedit does.
  std::size_t column = line.size();
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", value.data[i]);
    line += byte;
    column += 2;
    if (i + 1 < value.data.size()) {
      line += ',';
      ++column;
      if (column > 76) {
        line += "\\\r\n  ";
        column = 2;
      }
    }
  }
  return line;
}

std::string Serialize(const Store& store, std::string_view root_name) {
  std::string out(kFileHeader);
  out += "\r\n\r\n";
  for (const auto& section : store.sections) {
    out += section.absent ? "[-" : "[";
    out += root_name;
    if (!section.path.empty()) out += "\\" + section.path;
    out += "]\r\n";
    for (const auto& [name, value] : section.values) out += FormatValue(name, value) + "\r\n";
    out += "\r\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Files

std::string StoreFile(const std::string& folder, RootKey root) {
  return folder + "/" + RootKeyName(root) + ".reg";
}

// The store of one root key; empty when its file (or folder) does not exist.
// Raises ERegistryException when the file cannot be read or parsed.
Store Load(const std::string& file, RootKey root) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};
    throw ERegistryException("Cannot read registry store \"" + file + "\": " + ErrnoText(error));
  }
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw ERegistryException("Cannot read registry store \"" + file + "\": " + ErrnoText(error));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  try {
    return Parse(content, RootKeyName(root));
  } catch (const ParseError& error) {
    throw ERegistryException("Registry store \"" + file + "\" is damaged (" + error.what() + ")");
  }
}

void WriteAll(int fd, const std::string& content, const std::string& file) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0)
      throw ERegistryException("Cannot write registry store \"" + file + "\": " + ErrnoText(errno));
    done += static_cast<std::size_t>(put);
  }
}

// Replaces the file with `content`: temporary file, flush to disk, rename.
void Replace(const std::string& folder, const std::string& file, const std::string& content) {
  std::string temp_name = file + ".XXXXXX";
  int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
  if (fd < 0) throw ERegistryException("Cannot write registry store \"" + file + "\": " + ErrnoText(errno));
  try {
    struct stat old_info {};
    const mode_t mode = ::stat(file.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    WriteAll(fd, content, file);
    if (::fsync(fd) != 0)
      throw ERegistryException("Cannot write registry store \"" + file + "\": " + ErrnoText(errno));
    // close() releases the descriptor even when it reports an error: it is
    // never closed a second time, as its number may already be another's.
    const int closed = ::close(fd);
    const int error = errno;
    fd = -1;
    if (closed != 0)
      throw ERegistryException("Cannot write registry store \"" + file + "\": " + ErrnoText(error));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp_name.c_str());
    throw;
  }
  if (::rename(temp_name.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp_name.c_str());
    throw ERegistryException("Cannot write registry store \"" + file + "\": " + ErrnoText(error));
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// One change of the store under the folder's lock: `change` gets the store as
// it is on disk now and returns whether it changed it; a changed store is
// written back. Raises ERegistryException on every failure, leaving the file
// as it was.
void Transaction(const std::string& folder, RootKey root, const std::function<bool(Store&)>& change) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw ERegistryException("Cannot create registry folder \"" + folder + "\": " + error.message());
  const std::string lock_name = folder + "/" + kLockFileName;
  const int lock = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0)
    throw ERegistryException("Cannot lock registry folder \"" + folder + "\": " + ErrnoText(errno));
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing releases the lock
  } unlock{lock};
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR)
      throw ERegistryException("Cannot lock registry folder \"" + folder + "\": " + ErrnoText(errno));
  }
  const std::string file = StoreFile(folder, root);
  Store store = Load(file, root);
  if (change(store)) Replace(folder, file, Serialize(store, RootKeyName(root)));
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

std::string RootKeyName(RootKey root) {
  return root == RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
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

std::string Registry::Resolve(const std::string& key) const {
  std::string path;
  if (!key.empty() && key.front() == '\\') {
    path = key.substr(1);
  } else if (open_ && !path_.empty()) {
    path = key.empty() ? path_ : path_ + "\\" + key;
  } else {
    path = key;
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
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
      store.sections.push_back(Section{path, false, {}});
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
  if (Section* section = store.Find(path_)) {
    if (const RegistryValue* value = FindValue(*section, name)) return *value;
    return std::nullopt;
  }
  if (SameText(path_, kSystemKey) && SystemAnswers(root_, store, path_)) {
    for (auto& [value_name, value] : SystemKeyValues()) {
      if (SameText(value_name, name)) return value;
    }
  }
  return std::nullopt;
}

bool Registry::ValueExists(const std::string& name) { return ReadValue(name).has_value(); }

std::string Registry::ReadString(const std::string& name) {
  const std::optional<RegistryValue> value = ReadValue(name);
  if (!value || value->data.empty()) return {};
  if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
    throw ERegistryException("Invalid data type for '" + name + "'");
  }
  const auto& data = value->data;
  std::string text(data.begin(), data.end());
  return text.substr(0, text.find('\0'));
}

void Registry::Write(const std::string& name, const RegistryValue& value) {
  const std::string failed = "Failed to set data for '" + name + "'";
  if (!open_) throw ERegistryException(failed + ": no key is open");
  if (read_only_) throw ERegistryException(failed + ": the key is open for reading only");
  if (!FitsOnALine(name)) throw ERegistryException(failed + ": the name holds a line break or a NUL");
  try {
    Transaction(folder_, root_, [&](Store& store) {
      Section* section = store.Find(path_);
      if (section == nullptr) {
        if (!KeyExistsIn(root_, store, path_)) throw ERegistryException("the key has been deleted");
        store.sections.push_back(Section{path_, false, {}});
        section = &store.sections.back();
      }
      if (RegistryValue* existing = FindValue(*section, name)) {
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

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  RegistryValue stored{REG_DWORD, {}};
  for (int i = 0; i < 4; ++i) stored.data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  Write(name, stored);
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  Write(name, TextValue(REG_SZ, value));
}

void Registry::WriteExpandString(const std::string& name, const std::string& value) {
  Write(name, TextValue(REG_EXPAND_SZ, value));
}

void Registry::WriteBinary(const std::string& name, const std::vector<std::uint8_t>& data) {
  Write(name, RegistryValue{REG_BINARY, data});
}

void Registry::WriteValue(const std::string& name, const RegistryValue& value) { Write(name, value); }

bool Registry::DeleteValue(const std::string& name) {
  const std::string failed = "Failed to delete value '" + name + "'";
  if (!open_) throw ERegistryException(failed + ": no key is open");
  if (read_only_) throw ERegistryException(failed + ": the key is open for reading only");
  bool removed = false;
  try {
    Transaction(folder_, root_, [&](Store& store) {
      Section* section = store.Find(path_);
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
      std::erase_if(store.sections, [&](const Section& section) { return AtOrBelow(section.path, path); });
      store.sections.push_back(Section{path, true, {}});
      return true;
    });
  } catch (const ERegistryException& error) {
    throw ERegistryException(failed + ": " + error.Message);
  }
}

}  // namespace tarvo::os
