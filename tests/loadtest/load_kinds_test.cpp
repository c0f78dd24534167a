/*
 * Checks which kinds of load a processor can run, from made-up CPUID leaves and a made-up XCR0
 * value. A vector load needs its instructions and also a system that saves the wider registers, so
 * the cases take away one or the other and look at the verdict and the reason given.
 */
#include "loadtest/load_kinds.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_source.h"

namespace tarvo::loadtest {
namespace {

// FMA, OSXSAVE and AVX are bits of ECX in leaf 1; AVX2 and AVX-512F are bits of EBX in leaf 7.
constexpr std::uint32_t kFma = 1U << 12;
constexpr std::uint32_t kOsxsave = 1U << 27;
constexpr std::uint32_t kAvx = 1U << 28;
constexpr std::uint32_t kAvx2 = 1U << 5;
constexpr std::uint32_t kAvx512f = 1U << 16;

struct KindsCase {
  std::string name;
  std::uint32_t leaf1_ecx;
  std::uint32_t leaf7_ebx;
  std::uint64_t xcr0;
  bool avx2;
  bool avx512;
  std::string avx2_why;  // words the reason holds
  std::string avx512_why;
};

class DetectLoadKindsTest : public ::testing::TestWithParam<KindsCase> {};

TEST_P(DetectLoadKindsTest, NeedsTheInstructionsAndTheSystemsRegisterState) {
  const KindsCase& c = GetParam();
  testing::FakeSource source;
  // The highest leaf must be at least 7, or the AVX2 and AVX-512 bits could not be looked up.
  source.cpuid[0] = {7, 0, 0, 0};
  source.cpuid[1] = {0, 0, c.leaf1_ecx, 0};
  source.cpuid[7] = {0, c.leaf7_ebx, 0, 0};
  int xcr0_reads = 0;
  // XCR0 is handed over as a function, not a value, so that detection decides whether to read it
  // and the test can count the reads.
  const LoadKindSupport kinds = DetectLoadKinds(source, [&] {
    ++xcr0_reads;
    return c.xcr0;
  });
  EXPECT_TRUE(kinds.Of(LoadKind::Scalar).available);
  EXPECT_EQ(kinds.Of(LoadKind::Avx2).available, c.avx2);
  EXPECT_EQ(kinds.Of(LoadKind::Avx512).available, c.avx512);
  EXPECT_NE(kinds.Of(LoadKind::Avx2).why_not.find(c.avx2_why), std::string::npos)
      << kinds.Of(LoadKind::Avx2).why_not;
  EXPECT_NE(kinds.Of(LoadKind::Avx512).why_not.find(c.avx512_why), std::string::npos)
      << kinds.Of(LoadKind::Avx512).why_not;
  // XGETBV faults without OSXSAVE: it is not read then.
  if ((c.leaf1_ecx & kOsxsave) == 0) {
    EXPECT_EQ(xcr0_reads, 0);
  }
}

constexpr std::uint32_t kAllLeaf1 = kFma | kOsxsave | kAvx;
constexpr std::uint32_t kAllLeaf7 = kAvx2 | kAvx512f;

// In XCR0, 0xE7 has the AVX state (bit 2) and the AVX-512 state (bits 5 to 7), 0x07 lacks the
// latter and 0x03 lacks both. The AVX2 load also needs FMA, the AVX-512 load does not. In
// "baseline" both the instructions and OSXSAVE are missing, and the reason names the instructions.
INSTANTIATE_TEST_SUITE_P(
    Machines, DetectLoadKindsTest,
    ::testing::Values(KindsCase{"everything", kAllLeaf1, kAllLeaf7, 0xE7, true, true, "", ""},
                      KindsCase{"no_avx512_state", kAllLeaf1, kAllLeaf7, 0x07, true, false, "", "XCR0"},
                      KindsCase{"no_avx_state", kAllLeaf1, kAllLeaf7, 0x03, false, false, "XCR0", "XCR0"},
                      KindsCase{"no_osxsave", kFma | kAvx, kAllLeaf7, 0xE7, false, false, "OSXSAVE",
                                "OSXSAVE"},
                      KindsCase{"avx2_only", kAllLeaf1, kAvx2, 0xE7, true, false, "", "no AVX-512"},
                      KindsCase{"no_fma", kOsxsave | kAvx, kAllLeaf7, 0xE7, false, true, "no AVX2", ""},
                      KindsCase{"baseline", 0, 0, 0, false, false, "no AVX2", "no AVX-512"}),
    [](const ::testing::TestParamInfo<KindsCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tarvo::loadtest
