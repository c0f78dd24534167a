// The kinds of load the load test runs, and whether this processor and this
// system can run each one.
//
// A vector kind needs two things: the processor must have the instructions
// (CPUID), and the operating system must save and restore their registers on
// every switch between threads (CPUID leaf 1's OSXSAVE bit, then the register
// states that XCR0 says the system has enabled). Without the second, the
// first instruction faults.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/os/hardware_source.h"

namespace tarvo::loadtest {

enum class LoadKind : std::uint8_t { Scalar, Avx2, Avx512 };

inline constexpr std::array<LoadKind, 3> kLoadKinds = {LoadKind::Scalar, LoadKind::Avx2, LoadKind::Avx512};

// "scalar", "avx2", "avx512" (for machine-readable output).
std::string LoadKindKey(LoadKind kind);
// "scalar integer", "AVX2", "AVX-512" (for people).
std::string LoadKindName(LoadKind kind);

// Whether a kind can run here, and if not, why.
struct KindSupport {
  bool available = false;
  std::string why_not;  // "" when available
};

struct LoadKindSupport {
  std::array<KindSupport, 3> kinds{};
  const KindSupport& Of(LoadKind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
};

// From CPUID (leaves 1 and 7) and the system's XCR0 value, which `read_xcr0`
// reads (it is only called when CPUID says the system has set OSXSAVE).
// AVX2 needs AVX, AVX2 and FMA, and the SSE and AVX states in XCR0 (bits 1
// and 2); AVX-512 needs AVX-512 Foundation and, besides those, the opmask and
// both halves of the upper registers (bits 5 to 7).
LoadKindSupport DetectLoadKinds(os::HardwareSource& source, const std::function<std::uint64_t()>& read_xcr0);

// The processor's XCR0 (XGETBV with ECX = 0). Only call it where CPUID leaf 1
// says OSXSAVE.
std::uint64_t ReadXcr0();

// This machine.
LoadKindSupport DetectLoadKinds();

}  // namespace tarvo::loadtest
