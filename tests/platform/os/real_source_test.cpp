// The machine binding on every system: what the processor itself answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/os/hardware_source.h"

namespace tarvo::os {
namespace {

TEST(RealSourceTest, CpuidLeafZeroGivesAPrintableVendorId) {
  const CpuidResult leaf0 = RealSource().Cpuid(0);
  std::string vendor;
  for (const std::uint32_t reg : {leaf0.ebx, leaf0.edx, leaf0.ecx}) {
    for (int shift = 0; shift < 32; shift += 8) vendor.push_back(static_cast<char>((reg >> shift) & 0xFF));
  }
  EXPECT_GE(leaf0.eax, 1u);
  EXPECT_NE(vendor, std::string(12, '\0'));
  for (const char c : vendor) {
    if (c != '\0') {
      EXPECT_TRUE(c >= 32 && c < 127) << "vendor id " << vendor;
    }
  }
}

}  // namespace
}  // namespace tarvo::os
