// Fuzz target: the registry store file parser and writer. Any text either is
// refused with StoreParseError or reads to a store that is written out, reads
// back to the same store and writes out to the same text again. Nothing else
// may happen: no other exception, no crash, no undefined behaviour (the
// sanitizer build runs this too).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/os/registry_file.h"

namespace {

using tarvo::os::Store;

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "registry store fuzz: %s\n--- text written ---\n%s\n---\n", what, text.c_str());
  std::abort();
}

bool SameStore(const Store& a, const Store& b) {
  if (a.sections.size() != b.sections.size()) return false;
  for (std::size_t s = 0; s < a.sections.size(); ++s) {
    const auto& x = a.sections[s];
    const auto& y = b.sections[s];
    if (x.path != y.path || x.absent != y.absent || x.values != y.values) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Store store;
  try {
    store = tarvo::os::ParseStore(text, kRoot);
  } catch (const tarvo::os::StoreParseError&) {
    return 0;  // refused, as a damaged store is
  }

  const std::string written = tarvo::os::StoreText(store, kRoot);
  Store again;
  try {
    again = tarvo::os::ParseStore(written, kRoot);
  } catch (const tarvo::os::StoreParseError& error) {
    Fail(error.what(), written);
  }
  if (!SameStore(store, again)) Fail("the written store reads back different", written);
  if (tarvo::os::StoreText(again, kRoot) != written) Fail("writing it again gives another text", written);

  // Every key of the store is found by its path, in any letter case, and lies at or below the root.
  for (const auto& section : store.sections) {
    if (section.absent) {
      if (!store.MarkedAbsent(section.path)) Fail("a mark does not mark its key absent", written);
      continue;
    }
    std::string upper = section.path;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    const auto* found = store.Find(upper);
    if (found == nullptr || !tarvo::os::SameText(found->path, section.path)) {
      Fail("a key is not found by its path", written);
    }
    if (!store.HasKeyAtOrBelow("") || !store.HasKeyAtOrBelow(section.path))
      Fail("a key is not in the store", written);
  }
  return 0;
}
