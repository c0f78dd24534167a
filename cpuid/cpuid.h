// CPUID leaves as objects that run their leaf and decode it, and the vendor
// classification built on leaf 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/hardware_source.h"

namespace tarvo {

using TCpuidRegisters = os::CpuidResult;

// Run CPUID once with EAX = leaf.
void ExecCpuid(os::HardwareSource& source, std::uint32_t leaf, TCpuidRegisters& out);

class TCpuid {
 public:
  explicit TCpuid(os::HardwareSource& source = os::RealSource()) : source_(source) {}
  virtual ~TCpuid() = default;
  TCpuid(const TCpuid&) = delete;
  TCpuid& operator=(const TCpuid&) = delete;

  virtual void Query() {}
  virtual std::string Dump() { return {}; }
  static std::string DumpRegisters(const TCpuidRegisters& registers);

  TCpuidRegisters FRegisters{};
  std::uint32_t FLeaf = 0;

 protected:
  os::HardwareSource& source_;
};

class TCpuidLevel0 : public TCpuid {
 public:
  // Runs leaf 0 at once.
  explicit TCpuidLevel0(os::HardwareSource& source = os::RealSource());
  void Query() override;
  std::string Dump() override;
  const std::string& GetVendorId() const { return FVendorId; }

  std::string FVendorId;
  std::uint32_t FMaxLevel = 0;
  std::string FMaxLevelHex;
};

class TCpuidTransmetaPerformanceData : public TCpuid {
 public:
  // Runs leaf 0x80860007 at once.
  explicit TCpuidTransmetaPerformanceData(os::HardwareSource& source = os::RealSource());
  void Query() override;
  std::string Dump() override;

  std::int32_t FCurrentMHz = 0;
  std::int32_t FCoreVoltage = 0;
  std::int32_t FLongRunPercent = 0;
  std::int32_t FGateDelay = 0;
};

// The four vendor kinds the window knows, and one more of our own for every
// other x86 maker's id (shown by its own id, never as one of the four).
enum TCpuVendor : std::uint8_t {
  cvIntel = 0,
  cvAMD = 1,
  cvVIA = 2,
  cvTransmeta = 3,
  cvOther = 4,
};

// The classification rules, in order, on the trimmed vendor id (case-sensitive):
// "GenuineTMx86" -> Transmeta, "CentaurHauls" -> VIA, contains "AMD" -> AMD,
// contains "Intel" -> Intel, anything else -> cvOther.
TCpuVendor ClassifyVendorId(const std::string& vendor_id);

// The name the status bar shows: "Intel", "AMD", "VIA", "Transmeta"; for
// cvOther the vendor id itself, or "Unknown" when the id is empty.
std::string VendorName(TCpuVendor vendor, const std::string& vendor_id);

// Extended leaf 0x80000007 (advanced power management), EDX bit 8: true when
// the time-stamp counter ticks at one fixed rate whatever the cores do, false
// when it may follow them. None when the processor has no such leaf (leaf
// 0x80000000 gives the highest extended leaf; a value outside 0x80000000 to
// 0x8000FFFF means no extended leaves at all).
std::optional<bool> InvariantTsc(os::HardwareSource& source);

}  // namespace tarvo
