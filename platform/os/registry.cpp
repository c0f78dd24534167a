// The parts of the registry class that are the same on every system.
#include "platform/os/registry.h"

#include <string_view>

namespace tarvo::os {

namespace {

// A text value as the single-byte API stores it: the text and a closing NUL.
RegistryValue TextValue(std::uint32_t type, std::string_view text) {
  RegistryValue value;
  value.type = type;
  value.data.assign(text.begin(), text.end());
  value.data.push_back(0);
  return value;
}

}  // namespace

std::string RootKeyName(RootKey root) {
  return root == RootKey::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// With "A\B" open, "C" gives "A\B\C", "\C" gives "C", and an empty key gives "A\B" itself.
std::string Registry::Resolve(const std::string& key) const {
  std::string path;
  if (!key.empty() && key.front() == '\\') {
    path = key.substr(1);
  } else if (open_ && !path_.empty()) {
    path = key.empty() ? path_ : path_ + "\\" + key;
  } else {
    path = key;
  }
  // "A\B\" and "A\B" name the same key; only one closing "\" is dropped.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool Registry::ValueExists(const std::string& name) { return ReadValue(name).has_value(); }

std::string Registry::ReadString(const std::string& name) {
  const std::optional<RegistryValue> value = ReadValue(name);
  // Tested before the type, so an empty REG_BINARY value gives "" instead of raising.
  if (!value || value->data.empty()) return {};
  if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
    throw ERegistryException("Invalid data type for '" + name + "'");
  }
  const auto& data = value->data;
  std::string text(data.begin(), data.end());
  // Data stored without a NUL is returned whole, as find then gives npos.
  return text.substr(0, text.find('\0'));
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  RegistryValue stored{REG_DWORD, {}};
  // Lowest byte first: 258 is stored as 02 01 00 00, and -1 as four FF bytes.
  for (int i = 0; i < 4; ++i) stored.data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  Write(name, stored);
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  // A NUL inside the text is stored too, but ReadString stops at it.
  Write(name, TextValue(REG_SZ, value));
}

void Registry::WriteExpandString(const std::string& name, const std::string& value) {
  Write(name, TextValue(REG_EXPAND_SZ, value));
}

void Registry::WriteBinary(const std::string& name, const std::vector<std::uint8_t>& data) {
  Write(name, RegistryValue{REG_BINARY, data});
}

void Registry::WriteValue(const std::string& name, const RegistryValue& value) { Write(name, value); }

}  // namespace tarvo::os
