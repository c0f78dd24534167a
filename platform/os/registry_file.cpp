// Reading and writing the text of a registry store file. Every step is linear
// in the text: lines are visited once, a continued hex list is appended to
// (never copied again), and keys and value names are found through hash
// tables of their lower-case forms while the file is read.
#include "platform/os/registry_file.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace tarvo::os {

namespace {

constexpr std::string_view kFileHeader = "Windows Registry Editor Version 5.00";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---------------------------------------------------------------------------
// Reading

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
      throw StoreParseError("a backslash that is not \\\\ or \\\" in a quoted text");
    }
    out += c;
    ++pos;
  }
  throw StoreParseError("a quoted text without its closing quote");
}

// Reads a list of hex bytes ("01,02, ff") given in pieces, as if they were
// one text: blanks around the bytes, one or two digits each, commas between.
// The text's trailing blanks are left out by the caller.
class HexListReader {
 public:
  void Feed(std::string_view piece) {
    for (const char c : piece) {
      const int digit = HexDigit(c);
      switch (state_) {
        case State::Start:
        case State::BeforeByte:
          if (IsBlank(c)) continue;
          if (digit < 0) throw StoreParseError(kNotBytes);
          value_ = static_cast<unsigned>(digit);
          digits_ = 1;
          state_ = State::InByte;
          continue;
        case State::InByte:
          if (digit >= 0) {
            if (++digits_ > 2) throw StoreParseError(kNotBytes);  // before the value can grow past a byte
            value_ = value_ * 16 + static_cast<unsigned>(digit);
            continue;
          }
          bytes_.push_back(static_cast<std::uint8_t>(value_));
          if (IsBlank(c)) {
            state_ = State::AfterByte;
          } else if (c == ',') {
            state_ = State::BeforeByte;
          } else {
            throw StoreParseError(kNotBytes);
          }
          continue;
        case State::AfterByte:
          if (IsBlank(c)) continue;
          if (c != ',') throw StoreParseError(kNotBytes);
          state_ = State::BeforeByte;
          continue;
      }
    }
  }

  std::vector<std::uint8_t> Finish() {
    if (state_ == State::BeforeByte) throw StoreParseError(kNotBytes);  // a comma without a byte after it
    if (state_ == State::InByte) bytes_.push_back(static_cast<std::uint8_t>(value_));
    return std::move(bytes_);
  }

  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }

 private:
  static constexpr const char* kNotBytes = "a hex byte list that is not two-digit bytes and commas";
  enum class State { Start, BeforeByte, InByte, AfterByte };

  State state_ = State::Start;
  unsigned value_ = 0;
  int digits_ = 0;
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> ParseHexList(std::string_view s) {
  s = TrimBlanks(s);
  HexListReader reader;
  reader.Reserve(s.size() / 3 + 1);
  reader.Feed(s);
  return reader.Finish();
}

// The type of a hex value from its form, "hex:" (REG_BINARY) or
// "hex(<1 to 8 hex digits>):", at the start of `s`; false when `s` does not
// start with either. `length` is the form's length.
bool ParseHexForm(std::string_view s, std::uint32_t& type, std::size_t& length) {
  if (s.starts_with("hex:")) {
    type = REG_BINARY;
    length = 4;
    return true;
  }
  if (!s.starts_with("hex(")) return false;
  std::size_t end = 4;
  type = 0;
  while (end < s.size() && end < 12 && HexDigit(s[end]) >= 0) {
    type = type * 16 + static_cast<std::uint32_t>(HexDigit(s[end]));
    ++end;
  }
  if (end == 4 || s.substr(end, 2) != "):") return false;
  length = end + 2;
  return true;
}

// The data part of a value line; nullopt for "-" (value removed).
std::optional<RegistryValue> ParseData(std::string_view s) {
  s = TrimBlanks(s);
  if (s == "-") return std::nullopt;
  if (!s.empty() && s.front() == '"') {
    std::size_t pos = 0;
    std::string text = ParseQuoted(s, pos);
    if (!TrimBlanks(s.substr(pos)).empty()) throw StoreParseError("text after a quoted value");
    return TextValue(REG_SZ, text);
  }
  if (s.starts_with("dword:")) {
    const std::string_view digits = s.substr(6);
    if (digits.empty() || digits.size() > 8) throw StoreParseError("a dword that is not 1 to 8 hex digits");
    std::uint32_t number = 0;
    for (char c : digits) {
      if (HexDigit(c) < 0) throw StoreParseError("a dword that is not 1 to 8 hex digits");
      number = number * 16 + static_cast<std::uint32_t>(HexDigit(c));
    }
    RegistryValue value;
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return value;
  }
  std::uint32_t type = 0;
  std::size_t form = 0;
  if (ParseHexForm(s, type, form)) return RegistryValue{type, ParseHexList(s.substr(form))};
  if (s.starts_with("hex(")) throw StoreParseError("a malformed hex(type)");
  throw StoreParseError("a value that is not \"text\", dword:, hex: or hex(type):");
}

// The lines of a text, without their LF or CR LF ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    if (pos_ > text_.size()) return false;
    auto end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return true;
  }
  std::size_t Number() const { return number_; }

  // The length of the lines that continue a hex list from here, trimmed: each
  // line up to and including the first one that does not end in a backslash.
  // (Room to make for the list, so that it is not copied while it grows.)
  std::size_t ContinuedLength() const {
    std::size_t length = 0;
    LineReader ahead = *this;
    std::string_view line;
    while (ahead.Next(line)) {
      line = TrimBlanks(line);
      length += line.size();
      if (line.empty() || line.back() != '\\') break;
    }
    return length;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// A hex list goes on over lines that end in a backslash: the text of the
// value is its first line's data part, then, as long as that text ends in a
// backslash (after trailing blanks) and starts with "hex", the backslash is
// replaced by the next line, trimmed.

// That rule as written: the whole text is joined, then parsed. Used when the
// value's form ("hex(2):") does not end on its first line.
std::optional<RegistryValue> ReadJoinedData(std::string_view first, LineReader& lines) {
  std::string data(first);
  while (true) {
    while (!data.empty() && (IsBlank(data.back()) || data.back() == '\r')) data.pop_back();
    if (data.empty() || data.back() != '\\') break;
    std::size_t lead = 0;
    while (lead < data.size() && IsBlank(data[lead])) ++lead;
    if (data.compare(lead, 3, "hex") != 0) break;
    if (lead > 0) data.erase(0, lead);
    data.pop_back();
    if (data.capacity() < data.size() + 4096) {
      data.reserve(std::max(data.size() + lines.ContinuedLength(), 2 * data.capacity()));
    }
    std::string_view next;
    if (!lines.Next(next)) throw StoreParseError("a hex list that goes on past the end of the file");
    data += TrimBlanks(next);
  }
  return ParseData(data);
}

bool MayBeTakenAway(char c) { return IsBlank(c) || c == '\r' || c == '\\'; }

// The data of a value whose line holds `first` after its "=", with the lines
// that continue it. A continued hex list is read line by line, without
// joining it: only the end of the text so far that a later line could still
// take away (blanks and backslashes) is held back.
std::optional<RegistryValue> ReadData(std::string_view first, LineReader& lines) {
  const std::string_view trimmed = TrimBlanks(first);
  if (trimmed.empty() || trimmed.back() != '\\' || !trimmed.starts_with("hex")) return ParseData(first);
  std::uint32_t type = 0;
  std::size_t form = 0;
  if (!ParseHexForm(trimmed, type, form)) return ReadJoinedData(first, lines);

  HexListReader list;
  list.Reserve((trimmed.size() + lines.ContinuedLength()) / 3 + 1);
  std::string held;
  auto append = [&](std::string_view piece) {
    std::size_t keep = piece.size();
    while (keep > 0 && MayBeTakenAway(piece[keep - 1])) --keep;
    if (keep == 0) {
      held += piece;
      return;
    }
    list.Feed(held);
    list.Feed(piece.substr(0, keep));
    held.assign(piece.substr(keep));
  };
  append(trimmed.substr(form));
  while (true) {
    while (!held.empty() && (IsBlank(held.back()) || held.back() == '\r')) held.pop_back();
    if (held.empty() || held.back() != '\\') break;
    held.pop_back();
    std::string_view next;
    if (!lines.Next(next)) throw StoreParseError("a hex list that goes on past the end of the file");
    append(TrimBlanks(next));
  }
  list.Feed(held);
  return RegistryValue{type, list.Finish()};
}

// A hash of a text in lower case (ASCII letters), on top of `seed`.
std::uint64_t LowerCaseHash(std::string_view text, std::uint64_t seed) {
  std::uint64_t hash = seed ^ 0xcbf29ce484222325u;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(Lower(c));
    hash *= 0x100000001b3u;
  }
  return hash ^ (hash >> 29);
}

// Where each key's section and each value lies while a file is read: an open
// addressing table of hashes and positions, compared against the names in the
// store itself, so that nothing is copied or allocated per entry.
class PositionTable {
 public:
  // The position stored for `hash` whose entry `same` accepts, or nullptr
  // after making room for it (then `Add` stores it).
  template <class Same>
  std::size_t* Find(std::uint64_t hash, Same&& same) {
    if (2 * (used_ + 1) > slots_.size()) Grow(slots_.empty() ? 64 : 2 * slots_.size());
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.position == kEmpty) {
        free_ = &slot;
        free_->hash = hash;
        return nullptr;
      }
      if (slot.hash == hash && same(slot.position)) return &slot.position;
    }
  }
  // Room for `entries` entries without growing.
  void Reserve(std::size_t entries) {
    std::size_t size = 64;
    while (size < 2 * entries + 2) size *= 2;
    if (size > slots_.size()) Grow(size);
  }

  // Stores the position for the entry that the last Find did not find.
  void Add(std::size_t position) {
    free_->position = position;
    free_ = nullptr;
    ++used_;
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t position = kEmpty;
  };

  void Grow(std::size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == kEmpty) continue;
      std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
      while (slots_[i].position != kEmpty) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  Slot* free_ = nullptr;
};

// How many keys and values a text names, counted from the first character of
// each line, and how many value lines follow each key line: room to make
// beforehand, so that nothing is moved while the store is built.
struct Census {
  std::size_t keys = 0;
  std::size_t values = 0;
  std::vector<std::uint32_t> values_after_key;  // for each key line in turn
};

Census CountLines(std::string_view text) {
  Census census;
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) continue;
    if (line[first] == '[') {
      ++census.keys;
      census.values_after_key.push_back(0);
    } else if (line[first] == '"' || line[first] == '@') {
      ++census.values;
      if (!census.values_after_key.empty()) ++census.values_after_key.back();
    }
  }
  return census;
}

// What reading needs beside the store: where each key's section and each
// value is, and which values were removed or replaced (left in place while
// reading, taken out at the end).
class StoreReader {
 public:
  StoreReader(std::string_view root_name, Census census) : root_name_(root_name), census_(std::move(census)) {
    store_.sections.reserve(census_.keys);
    sections_.Reserve(census_.keys);
    values_.Reserve(census_.values);
  }

  void KeyLine(std::string_view line) {
    const std::size_t values_after =
        key_lines_ < census_.values_after_key.size() ? census_.values_after_key[key_lines_] : 0;
    ++key_lines_;
    if (line.back() != ']') throw StoreParseError("a key line without its closing ]");
    std::string_view inner = line.substr(1, line.size() - 2);
    const bool absent = !inner.empty() && inner.front() == '-';
    if (absent) inner.remove_prefix(1);
    const auto slash = inner.find('\\');
    if (!SameText(inner.substr(0, slash), root_name_))
      throw StoreParseError("a key outside " + std::string(root_name_));
    const std::string_view path =
        slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
    if (!path.empty() &&
        (path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)) {
      throw StoreParseError("a key path with an empty part");
    }
    if (absent) {
      store_.sections.push_back(StoreSection{std::string(path), true, {}});
      current_ = kNone;
      return;
    }
    auto& sections = store_.sections;
    if (std::size_t* found = sections_.Find(
            LowerCaseHash(path, 0), [&](std::size_t s) { return SameText(sections[s].path, path); })) {
      current_ = *found;
    } else {
      current_ = sections.size();
      sections_.Add(current_);
      sections.push_back(StoreSection{std::string(path), false, {}});
    }
    // Room for the value lines up to the next key line (growing by half at least).
    auto& values = sections[current_].values;
    if (values.size() + values_after > values.capacity()) {
      values.reserve(std::max(values.size() + values_after, values.capacity() + values.capacity() / 2));
    }
  }

  void Value(std::string name, std::optional<RegistryValue> value) {
    if (current_ == kNone) throw StoreParseError("a value outside a key");
    auto& values = store_.sections[current_].values;
    std::size_t* found = values_.Find(LowerCaseHash(name, current_), [&](std::size_t position) {
      return position >> kValueBits == current_ && SameText(values[position & kValueMask].first, name);
    });
    if (found != nullptr) {
      // The earlier value goes; the entry goes on pointing at it (its name is
      // still there to compare) until a new value takes its place.
      std::vector<bool>& dropped = dropped_[current_];
      const std::size_t old = *found & kValueMask;
      if (dropped.size() <= old) dropped.resize(values.size());
      dropped[old] = true;
    }
    if (!value) return;
    const std::size_t position = current_ << kValueBits | values.size();
    if (found != nullptr) {
      *found = position;
    } else {
      values_.Add(position);
    }
    values.emplace_back(std::move(name), std::move(*value));
  }

  Store Finish() {
    for (const auto& [section, dropped] : dropped_) {
      auto& values = store_.sections[section].values;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i >= dropped.size() || !dropped[i]) {
          if (kept != i) values[kept] = std::move(values[i]);
          ++kept;
        }
      }
      values.resize(kept);
    }
    return std::move(store_);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A value's position: its section in the high bits, its place in the low
  // (a text below 4 GiB, which ParseStore asks for, has fewer of either).
  static constexpr int kValueBits = 32;
  static constexpr std::size_t kValueMask = (std::size_t{1} << kValueBits) - 1;

  std::string_view root_name_;
  Census census_;
  std::size_t key_lines_ = 0;  // key lines read so far
  Store store_;
  PositionTable sections_;  // by lower-case path
  PositionTable values_;    // by section and lower-case name
  // For each section with a value removed or replaced: which ones.
  std::unordered_map<std::size_t, std::vector<bool>> dropped_;
  std::size_t current_ = kNone;
};

// ---------------------------------------------------------------------------
// Writing

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

bool FitsQuotedText(const RegistryValue& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < value.data.size(); ++i) {
    const auto c = value.data[i];
    if (c == 0 || c == '\r' || c == '\n') return false;
  }
  return true;
}

// One value line (a long hex list over several), without its line end.
void AppendValue(std::string& out, const std::string& name, const RegistryValue& value) {
  const std::size_t line_start = out.size();
  if (name.empty()) {
    out += "@=";
  } else {
    AppendQuoted(out, name);
    out += '=';
  }
  if (FitsQuotedText(value)) {
    AppendQuoted(out,
                 std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    return;
  }
  if (value.type == REG_DWORD && value.data.size() == 4) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | value.data[static_cast<std::size_t>(i)];
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    out += digits;
    return;
  }
  if (value.type == REG_BINARY) {
    out += "hex:";
  } else {
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.type);
    out += type;
  }
  // Lines of about 80 characters, continued with a backslash, as regedit does.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t column = out.size() - line_start;
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    out += kDigits[value.data[i] >> 4];
    out += kDigits[value.data[i] & 15];
    column += 2;
    if (i + 1 < value.data.size()) {
      out += ',';
      ++column;
      if (column > 76) {
        out += "\\\r\n  ";
        column = 2;
      }
    }
  }
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool AtOrBelow(std::string_view path, std::string_view ancestor) {
  if (ancestor.empty()) return true;
  if (path.size() < ancestor.size()) return false;
  if (!SameText(path.substr(0, ancestor.size()), ancestor)) return false;
  return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

RegistryValue TextValue(std::uint32_t type, std::string_view text) {
  RegistryValue value;
  value.type = type;
  value.data.reserve(text.size() + 1);
  value.data.assign(text.begin(), text.end());
  value.data.push_back(0);
  return value;
}

RegistryValue* StoreSection::FindValue(std::string_view name) {
  for (auto& [value_name, value] : values) {
    if (SameText(value_name, name)) return &value;
  }
  return nullptr;
}

StoreSection* Store::Find(std::string_view path) {
  for (auto& section : sections) {
    if (!section.absent && SameText(section.path, path)) return &section;
  }
  return nullptr;
}

bool Store::HasKeyAtOrBelow(std::string_view path) const {
  for (const auto& section : sections) {
    if (!section.absent && AtOrBelow(section.path, path)) return true;
  }
  return false;
}

bool Store::MarkedAbsent(std::string_view path) const {
  for (const auto& section : sections) {
    if (section.absent && AtOrBelow(path, section.path)) return true;
  }
  return false;
}

Store ParseStore(std::string_view text, std::string_view root_name) {
  if (text.size() >= (std::size_t{1} << 32)) throw StoreParseError("a text of 4 GiB or more");
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
  LineReader lines(text);
  StoreReader reader(root_name, CountLines(text));
  bool header_seen = false;
  std::string_view raw;
  while (lines.Next(raw)) {
    const std::size_t line_number = lines.Number();  // where a value starts, also when it goes on
    try {
      const std::string_view line = TrimBlanks(raw);
      if (line.empty() || line.front() == ';') continue;
      if (!header_seen) {
        if (line != kFileHeader)
          throw StoreParseError("the first line is not \"" + std::string(kFileHeader) + "\"");
        header_seen = true;
        continue;
      }
      if (line.front() == '[') {
        reader.KeyLine(line);
        continue;
      }
      if (line.front() != '"' && line.front() != '@') {
        throw StoreParseError("a line that is neither a key, a value nor a comment");
      }
      std::string name;
      std::size_t pos = 0;
      if (line.front() == '@') {
        pos = 1;
      } else {
        name = ParseQuoted(line, pos);
      }
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
      if (pos >= line.size() || line[pos] != '=') throw StoreParseError("a value name without =");
      reader.Value(std::move(name), ReadData(line.substr(pos + 1), lines));
    } catch (const StoreParseError& error) {
      throw StoreParseError("line " + std::to_string(line_number) + ": " + error.what());
    }
  }
  return reader.Finish();
}

std::string StoreText(const Store& store, std::string_view root_name) {
  // Room for the longest text the store can make (every byte of a name
  // escaped, every data byte as a hex byte with its share of line breaks),
  // so that the text is never copied while it grows.
  std::size_t room = kFileHeader.size() + 4;
  for (const auto& section : store.sections) {
    room += root_name.size() + section.path.size() + 8;
    for (const auto& [name, value] : section.values) room += 2 * name.size() + 4 * value.data.size() + 32;
  }
  std::string out;
  out.reserve(room);
  out += kFileHeader;
  out += "\r\n\r\n";
  for (const auto& section : store.sections) {
    out += section.absent ? "[-" : "[";
    out += root_name;
    if (!section.path.empty()) {
      out += '\\';
      out += section.path;
    }
    out += "]\r\n";
    for (const auto& [name, value] : section.values) {
      AppendValue(out, name, value);
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace tarvo::os
