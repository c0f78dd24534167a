/*
 * Runs CPUID leaves through a HardwareSource, decodes the registers and formats them as text. The
 * constructors of both leaf classes call Query, which fills the raw registers and the decoded
 * fields together; Dump only formats what the last Query stored and does not run the leaf again.
 * The vendor functions work on the trimmed id from leaf 0, while InvariantTsc runs its own leaves
 * and needs no object.
 */
#include "cpuid/cpuid.h"

#include <cstdio>

namespace tarvo {

namespace {

constexpr std::uint32_t kTransmetaPerformanceDataLeaf = 0x80860007u;
const char* const kCrLf = "\r\n";

std::string Hex8(std::uint32_t value) {
  // Eight digits and the terminating zero; 26 becomes "0000001A".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The bytes of a register in memory order (least significant first), up to the first zero byte.
std::string Piece(std::uint32_t value) {
  std::string piece;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto byte = static_cast<unsigned char>((value >> shift) & 0xFFu);
    // A zero byte ends this register's piece only; the caller still appends the pieces of the
    // other registers.
    if (byte == 0) break;
    piece.push_back(static_cast<char>(byte));
  }
  return piece;
}

// Removes leading and trailing characters whose code is 32 or less.
std::string Trim(const std::string& text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
  // trimmed as blanks.
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void ExecCpuid(os::HardwareSource& source, std::uint32_t leaf, TCpuidRegisters& out) {
  out = source.Cpuid(leaf);
}

std::string TCpuid::DumpRegisters(const TCpuidRegisters& registers) {
  const struct {
    const char* label;
    std::uint32_t value;
  } lines[] = {{"raw eax: ", registers.eax},
               {"raw ebx: ", registers.ebx},
               {"raw ecx: ", registers.ecx},
               {"raw edx: ", registers.edx}};
  // Every line begins with CR LF instead of ending with it, so the result goes straight after a
  // title, and a caller must add its own line break before further text.
  std::string text;
  for (const auto& line : lines) {
    text += kCrLf;
    text += line.label;
    text += std::to_string(line.value);
    text += " (Hex: $";
    text += Hex8(line.value);
    text += ")";
  }
  return text;
}

TCpuidLevel0::TCpuidLevel0(os::HardwareSource& source) : TCpuid(source) { Query(); }

void TCpuidLevel0::Query() {
  FLeaf = 0;
  ExecCpuid(source_, 0, FRegisters);
  FMaxLevel = FRegisters.eax;
  FMaxLevelHex = Hex8(FRegisters.eax);
  // The vendor id is spread over EBX, EDX, ECX in that order, not in register order: "Genu",
  // "ineI", "ntel".
  FVendorId = Trim(Piece(FRegisters.ebx) + Piece(FRegisters.edx) + Piece(FRegisters.ecx));
}

std::string TCpuidLevel0::Dump() {
  return "=== Dump of CPUID Level 0000 0000h ====" + DumpRegisters(FRegisters) + kCrLf +
         "Vendor ID string: " + FVendorId + kCrLf + "Maximum supported standard CPUID level: $" +
         FMaxLevelHex;
}

TCpuidTransmetaPerformanceData::TCpuidTransmetaPerformanceData(os::HardwareSource& source) : TCpuid(source) {
  Query();
}

void TCpuidTransmetaPerformanceData::Query() {
  FLeaf = kTransmetaPerformanceDataLeaf;
  // The leaf runs without a check that the processor has it; the decoded fields mean what Dump
  // calls them only on one that does.
  ExecCpuid(source_, kTransmetaPerformanceDataLeaf, FRegisters);
  // Values above 0x7FFFFFFF turn negative in these signed fields, while DumpRegisters prints the
  // same register unsigned.
  FCurrentMHz = static_cast<std::int32_t>(FRegisters.eax);
  FCoreVoltage = static_cast<std::int32_t>(FRegisters.ebx);
  FLongRunPercent = static_cast<std::int32_t>(FRegisters.ecx);
  FGateDelay = static_cast<std::int32_t>(FRegisters.edx);
}

std::string TCpuidTransmetaPerformanceData::Dump() {
  return "=== Dump of CPUID Transmeta Performance Data (8086 0007h) ===" + DumpRegisters(FRegisters) + kCrLf +
         "Current Cpu MHz: " + std::to_string(FCurrentMHz) + kCrLf +
         "Cpu Core Voltage (mV): " + std::to_string(FCoreVoltage) + kCrLf +
         "LongRun Performance Percentage: " + std::to_string(FLongRunPercent) + kCrLf +
         "Current Gate Delay (fs): " + std::to_string(FGateDelay);
}

TCpuVendor ClassifyVendorId(const std::string& vendor_id) {
  if (vendor_id == "GenuineTMx86") return cvTransmeta;
  if (vendor_id == "CentaurHauls") return cvVIA;
  // A match anywhere in the id counts, so both "AuthenticAMD" and "AMDisbetter!" are AMD, while
  // "HygonGenuine" matches no rule and ends as cvOther.
  if (vendor_id.find("AMD") != std::string::npos) return cvAMD;
  if (vendor_id.find("Intel") != std::string::npos) return cvIntel;
  return cvOther;
}

std::string VendorName(TCpuVendor vendor, const std::string& vendor_id) {
  switch (vendor) {
    case cvIntel:
      return "Intel";
    case cvAMD:
      return "AMD";
    case cvVIA:
      return "VIA";
    case cvTransmeta:
      return "Transmeta";
    case cvOther:
      break;
  }
  return vendor_id.empty() ? "Unknown" : vendor_id;
}

std::optional<bool> InvariantTsc(os::HardwareSource& source) {
  const std::uint32_t highest = source.Cpuid(0x8000'0000u).eax;
  // The upper limit rejects replies that are not an extended leaf number at all. A highest leaf of
  // 0x80000004 gives none, which callers must keep apart from false: unknown, not variable.
  if (highest < 0x8000'0007u || highest > 0x8000'FFFFu) return std::nullopt;
  return (source.Cpuid(0x8000'0007u).edx & (1u << 8)) != 0;
}

}  // namespace tarvo
