/*
 * Names the load kinds and decides from CPUID and XCR0 which of them can run. One DetectLoadKinds
 * takes its CPUID source and XCR0 reader from the caller; the other passes it those of the real
 * machine. The scalar kind is available without a test, and a vector kind that fails gets the
 * first reason that applies.
 */
#include "loadtest/load_kinds.h"

namespace tarvo::loadtest {

namespace {

bool Bit(std::uint32_t value, int bit) { return ((value >> bit) & 1U) != 0; }

}  // namespace

std::string LoadKindKey(LoadKind kind) {
  switch (kind) {
    case LoadKind::Scalar:
      return "scalar";
    case LoadKind::Avx2:
      return "avx2";
    case LoadKind::Avx512:
      return "avx512";
  }
  return "scalar";
}

std::string LoadKindName(LoadKind kind) {
  switch (kind) {
    case LoadKind::Scalar:
      return "scalar integer";
    case LoadKind::Avx2:
      return "AVX2";
    case LoadKind::Avx512:
      return "AVX-512";
  }
  return "scalar integer";
}

LoadKindSupport DetectLoadKinds(os::HardwareSource& source, const std::function<std::uint64_t()>& read_xcr0) {
  LoadKindSupport support;
  support.kinds[0] = {true, ""};
  // Leaf 0 gives the highest leaf there is. Intel processors answer a higher one with another
  // leaf's data, whose bits would be misread as features, so such a leaf is not asked for.
  const std::uint32_t max_leaf = source.Cpuid(0).eax;
  const os::CpuidResult leaf1 = max_leaf >= 1 ? source.Cpuid(1) : os::CpuidResult{};
  const os::CpuidResult leaf7 = max_leaf >= 7 ? source.Cpuid(7) : os::CpuidResult{};
  const bool osxsave = Bit(leaf1.ecx, 27);
  const bool avx = Bit(leaf1.ecx, 28);
  const bool fma = Bit(leaf1.ecx, 12);
  const bool avx2 = Bit(leaf7.ebx, 5);
  const bool avx512f = Bit(leaf7.ebx, 16);
  // XGETBV faults where OSXSAVE is not set; the 0 used instead fails both tests below.
  const std::uint64_t xcr0 = osxsave ? read_xcr0() : 0;
  // Each mask must be matched whole: 0x7 passes the first test but not the second, 0xE7 passes
  // both.
  const bool ymm_state = (xcr0 & 0x6U) == 0x6U;
  const bool zmm_state = (xcr0 & 0xE0U) == 0xE0U;

  KindSupport& wide = support.kinds[static_cast<std::size_t>(LoadKind::Avx2)];
  if (!avx || !avx2 || !fma) {
    wide.why_not = "the processor has no AVX2 with FMA (CPUID)";
  } else if (!osxsave) {
    wide.why_not = "the system does not save the vector registers (CPUID: no OSXSAVE)";
  } else if (!ymm_state) {
    wide.why_not = "the system has not enabled the AVX register state (XCR0)";
  } else {
    wide.available = true;
  }
  KindSupport& widest = support.kinds[static_cast<std::size_t>(LoadKind::Avx512)];
  if (!avx512f) {
    widest.why_not = "the processor has no AVX-512 (CPUID)";
  } else if (!osxsave) {
    widest.why_not = "the system does not save the vector registers (CPUID: no OSXSAVE)";
  } else if (!ymm_state || !zmm_state) {
    widest.why_not = "the system has not enabled the AVX-512 register state (XCR0)";
  } else {
    widest.available = true;
  }
  return support;
}

__attribute__((target("xsave"))) std::uint64_t ReadXcr0() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0U));
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

LoadKindSupport DetectLoadKinds() { return DetectLoadKinds(os::RealSource(), ReadXcr0); }

}  // namespace tarvo::loadtest
