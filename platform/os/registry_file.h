// The text of one registry store file and the keys and values it describes:
// reading it (`ParseStore`) and writing it (`StoreText`), in the "Windows
// Registry Editor Version 5.00" layout that registry.h describes. Both take
// time in proportion to the length of the text, however it is made up (one
// long value, many keys, many values in one key). No file is touched here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/registry.h"

namespace tarvo::os {

// No real store comes near this size; a file above it is not read.
inline constexpr std::size_t kMaxStoreFileSize = 64u << 20;  // 64 MiB

// Key paths and value names compare without regard to ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
// `path` is `ancestor` or lies below it (`ancestor` empty: the root, above all).
bool AtOrBelow(std::string_view path, std::string_view ancestor);

// A text value: the bytes of `text` and a closing NUL.
RegistryValue TextValue(std::uint32_t type, std::string_view text);

// One "[path]" section, or a "[-path]" mark.
struct StoreSection {
  std::string path;     // below the root key, without a leading "\"
  bool absent = false;  // a "[-path]" mark
  std::vector<std::pair<std::string, RegistryValue>> values;

  RegistryValue* FindValue(std::string_view name);
};

// A store in memory, its sections in the order of the file.
struct Store {
  std::vector<StoreSection> sections;

  // The key's section (not a mark); nullptr when there is none.
  StoreSection* Find(std::string_view path);
  bool HasKeyAtOrBelow(std::string_view path) const;
  // The key, or a key above it, is marked absent.
  bool MarkedAbsent(std::string_view path) const;
};

// A text that is not a store file; the message names the line and the fault.
class StoreParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store that `text` describes, for the root key `root_name`
// ("HKEY_LOCAL_MACHINE"). A key named in several sections is one key with the
// values of all of them; a value named again replaces the earlier one and
// takes its place at the end. Raises StoreParseError.
Store ParseStore(std::string_view text, std::string_view root_name);

// The file text of `store`: the header line, then every section with its
// values, lines ending in CR LF. ParseStore reads it back to the same store.
std::string StoreText(const Store& store, std::string_view root_name);

}  // namespace tarvo::os
