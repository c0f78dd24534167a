/*
 * Checks how the register values that CPUID returns are decoded, classified and printed. The tests
 * script those values in a FakeSource and hand it to a decoding object. The objects for level 0
 * and for the Transmeta data run their leaf while being constructed, so the script must be ready
 * by then, and a later change to it shows only after Query. The source's journal and call count
 * tell which leaves ran and how often. The last test asks the real processor, so it checks only
 * general properties.
 */
#include "cpuid/cpuid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_source.h"

namespace tarvo {
namespace {

using testing::FakeSource;

// Four characters as a register holds them: the first in the lowest byte.
constexpr std::uint32_t Chars(char a, char b, char c, char d) {
  // The step through unsigned char keeps a character above 0x7F from being sign-extended over the
  // higher bytes where plain char is signed. Widening to 32 bits before the shift keeps the top
  // byte out of a signed int. Chars('G', 'e', 'n', 'u') gives 0x756E6547.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

struct VendorCase {
  std::string raw;        // the 12 bytes of ebx, edx, ecx as the processor answers
  std::string vendor_id;  // after decoding and trimming
  TCpuVendor kind;
  std::string name;  // as the status bar shows it
};

class VendorTest : public ::testing::TestWithParam<VendorCase> {};

// Follows one answer through three stages: registers to trimmed id, id to kind, and kind plus id
// to the name. VendorName needs the id as well as the kind, because for cvOther the name is the id
// itself, or "Unknown" when that is empty.
TEST_P(VendorTest, DecodesTrimsAndClassifies) {
  const VendorCase c = GetParam();
  FakeSource source;
  source.SetVendor(c.raw);
  TCpuidLevel0 level0(source);
  EXPECT_EQ(level0.GetVendorId(), c.vendor_id);
  EXPECT_EQ(ClassifyVendorId(level0.GetVendorId()), c.kind);
  EXPECT_EQ(VendorName(ClassifyVendorId(level0.GetVendorId()), level0.GetVendorId()), c.name);
}

// Trimming takes control characters as well as blanks off the ends: the tab and the \x01 both go,
// while the blanks inside "VIA VIA VIA" stay. Classification sees the trimmed id, so
// "\tGenuineTMx8" is compared as 11 characters and misses the exact Transmeta rule. The AMD and
// Intel rules look for their name anywhere in the id, but in that exact case. The explicit length
// of 12 covers the \x01 and the 11 characters after it.
INSTANTIATE_TEST_SUITE_P(
    Ids, VendorTest,
    ::testing::Values(VendorCase{"GenuineIntel", "GenuineIntel", cvIntel, "Intel"},
                      VendorCase{"AuthenticAMD", "AuthenticAMD", cvAMD, "AMD"},
                      VendorCase{"CentaurHauls", "CentaurHauls", cvVIA, "VIA"},
                      VendorCase{"GenuineTMx86", "GenuineTMx86", cvTransmeta, "Transmeta"},
                      VendorCase{"AMDisbetter!", "AMDisbetter!", cvAMD, "AMD"},
                      // both names inside: the AMD rule comes first
                      VendorCase{"IntelAMD", "IntelAMD", cvAMD, "AMD"},
                      VendorCase{"MyIntelChip", "MyIntelChip", cvIntel, "Intel"},
                      // the two exact rules are case-sensitive
                      VendorCase{"centaurHauls", "centaurHauls", cvOther, "centaurHauls"},
                      VendorCase{"GenuineTMX86", "GenuineTMX86", cvOther, "GenuineTMX86"},
                      VendorCase{"amdintel", "amdintel", cvOther, "amdintel"},
                      // other makers keep their own id
                      VendorCase{"HygonGenuine", "HygonGenuine", cvOther, "HygonGenuine"},
                      VendorCase{"  Shanghai  ", "Shanghai", cvOther, "Shanghai"},
                      VendorCase{" AMD Athlon ", "AMD Athlon", cvAMD, "AMD"},
                      VendorCase{"\tGenuineTMx8", "GenuineTMx8", cvOther, "GenuineTMx8"},
                      VendorCase{std::string("\x01VIA VIA VIA", 12), "VIA VIA VIA", cvOther, "VIA VIA VIA"},
                      VendorCase{"", "", cvOther, "Unknown"}));

// The registers stand in the order in which their text is joined: ebx, edx, ecx.
struct RegisterCase {
  const char* what;
  std::uint32_t ebx, edx, ecx;
  std::string vendor_id;
};

// A zero byte ends only its own register's piece, and the next register still adds its text: "G",
// "enui" and "neIn" make "GenuineIn". Trimming comes after the joining, so " AB ", " C" and "D   "
// become "AB  CD", with both blanks at the join kept.
TEST(CpuidLevel0Test, EachPieceEndsAtItsFirstZeroByte) {
  const std::vector<RegisterCase> cases = {
      {"zero in second byte of ebx", Chars('G', '\0', 'x', 'y'), Chars('e', 'n', 'u', 'i'),
       Chars('n', 'e', 'I', 'n'), "GenuineIn"},
      {"zero in second byte of edx", Chars('A', 'u', 't', 'h'), Chars('e', '\0', 'n', 't'),
       Chars('i', 'c', 'A', 'M'), "AutheicAM"},
      {"zero in second byte of ecx", Chars('A', 'u', 't', 'h'), Chars('e', 'n', 't', 'i'),
       Chars('c', '\0', 'M', 'D'), "Authentic"},
      {"zero in first byte of every piece", Chars('\0', 'a', 'b', 'c'), Chars('\0', 'd', 'e', 'f'),
       Chars('\0', 'g', 'h', 'i'), ""},
      {"blanks at the joins are kept inside", Chars(' ', 'A', 'B', ' '), Chars(' ', 'C', '\0', 'Z'),
       Chars('D', ' ', ' ', ' '), "AB  CD"},
  };
  for (const RegisterCase& c : cases) {
    FakeSource source;
    // CpuidResult takes eax, ebx, ecx, edx, so ecx comes before edx here, unlike in RegisterCase.
    // Swapping them would scramble the last eight characters.
    source.cpuid[0] = os::CpuidResult{5, c.ebx, c.ecx, c.edx};
    TCpuidLevel0 level0(source);
    EXPECT_EQ(level0.GetVendorId(), c.vendor_id) << c.what;
  }
}

// The maximum level is the eax of the answer, kept both as a number and as eight upper-case hex
// digits with leading zeros. The values with the top bit set show that it is treated as unsigned.
TEST(CpuidLevel0Test, ConstructionRunsLeafZeroOnceAndDecodesTheMaximumLevel) {
  for (const auto& [eax, hex] : std::vector<std::pair<std::uint32_t, std::string>>{
           {13, "0000000D"}, {0, "00000000"}, {0x8086ABCD, "8086ABCD"}, {0xFFFFFFFF, "FFFFFFFF"}}) {
    FakeSource source;
    source.SetVendor("GenuineIntel", eax);
    TCpuidLevel0 level0(source);
    // Comparing the whole journal also rules out any further leaf, which a check for the one entry
    // would miss.
    EXPECT_EQ(source.journal, std::vector<std::string>{"cpuid 0"});
    EXPECT_EQ(level0.FLeaf, 0u);
    EXPECT_EQ(level0.FMaxLevel, eax);
    EXPECT_EQ(level0.FMaxLevelHex, hex);
    EXPECT_EQ(level0.FRegisters.ebx, source.cpuid[0].ebx);
    EXPECT_EQ(level0.FRegisters.ecx, source.cpuid[0].ecx);
    EXPECT_EQ(level0.FRegisters.edx, source.cpuid[0].edx);
  }
}

// The second answer differs in both id and level, so a value left over from construction would
// show. The two calls are the constructor's and Query's own.
TEST(CpuidLevel0Test, QueryRunsTheLeafAgainAndOverwritesEverything) {
  FakeSource source;
  source.SetVendor("GenuineIntel", 22);
  TCpuidLevel0 level0(source);
  source.SetVendor("  Shanghai", 7);
  level0.Query();
  EXPECT_EQ(source.cpuid_calls, 2);
  EXPECT_EQ(level0.GetVendorId(), "Shanghai");
  EXPECT_EQ(level0.FMaxLevel, 7u);
  EXPECT_EQ(level0.FMaxLevelHex, "00000007");
}

// The raw lines go eax, ebx, ecx, edx, while the id reads ebx, edx, ecx. With the lowest byte
// first, $756E6547 is "Genu", $49656E69 is "ineI" and $6C65746E is "ntel".
TEST(CpuidLevel0Test, DumpShowsRegistersVendorAndLevel) {
  FakeSource source;
  source.SetVendor("GenuineIntel", 13);
  TCpuidLevel0 level0(source);
  EXPECT_EQ(level0.Dump(),
            "=== Dump of CPUID Level 0000 0000h ===="
            "\r\nraw eax: 13 (Hex: $0000000D)"
            "\r\nraw ebx: 1970169159 (Hex: $756E6547)"
            "\r\nraw ecx: 1818588270 (Hex: $6C65746E)"
            "\r\nraw edx: 1231384169 (Hex: $49656E69)"
            "\r\nVendor ID string: GenuineIntel"
            "\r\nMaximum supported standard CPUID level: $0000000D");
}

// The values for eax, ecx and edx exceed the largest signed 32-bit number, so signed printing
// would give negative decimals. The zero in ebx checks that the hex digits are padded to eight.
TEST(CpuidTest, DumpRegistersWritesUnsignedDecimalAndEightHexDigits) {
  const TCpuidRegisters registers{0x80860007, 0, 0xFFFFFFFF, 0x80000000};
  EXPECT_EQ(TCpuid::DumpRegisters(registers),
            "\r\nraw eax: 2156265479 (Hex: $80860007)"
            "\r\nraw ebx: 0 (Hex: $00000000)"
            "\r\nraw ecx: 4294967295 (Hex: $FFFFFFFF)"
            "\r\nraw edx: 2147483648 (Hex: $80000000)");
}

TEST(CpuidTest, BaseObjectQueriesNothingAndDumpsNothing) {
  FakeSource source;
  TCpuid base(source);
  base.Query();
  EXPECT_EQ(source.cpuid_calls, 0);
  EXPECT_EQ(base.Dump(), "");
}

// The journal writes the leaf in decimal: 2147483649 is 0x80000001.
TEST(CpuidTest, ExecCpuidPassesTheLeafAndCopiesTheRegisters) {
  FakeSource source;
  source.cpuid[0x80000001] = os::CpuidResult{1, 2, 3, 4};
  // Starting from 9 everywhere makes a register that was not copied stand out, since the scripted
  // answer holds four different other values.
  TCpuidRegisters out{9, 9, 9, 9};
  ExecCpuid(source, 0x80000001, out);
  EXPECT_EQ(source.journal, std::vector<std::string>{"cpuid 2147483649"});
  EXPECT_EQ(out.eax, 1u);
  EXPECT_EQ(out.ebx, 2u);
  EXPECT_EQ(out.ecx, 3u);
  EXPECT_EQ(out.edx, 4u);
}

// GoogleTest builds a new fixture for each test, so a test may change the scripted answer without
// affecting the others.
class TransmetaTest : public ::testing::Test {
 protected:
  TransmetaTest() {
    // 600 MHz, 1250 mV, then values with the top bit set.
    source.cpuid[0x80860007] = os::CpuidResult{600, 1250, 0xFFFFFFFF, 0x80000000};
  }
  FakeSource source;
};

// The four fields come from eax, ebx, ecx and edx in that order and are read as signed 32-bit
// numbers, so 0xFFFFFFFF becomes -1.
TEST_F(TransmetaTest, ConstructionRunsTheLeafAndReadsSignedFields) {
  TCpuidTransmetaPerformanceData data(source);
  EXPECT_EQ(source.journal, std::vector<std::string>{"cpuid 2156265479"});
  EXPECT_EQ(data.FLeaf, 0x80860007u);
  EXPECT_EQ(data.FCurrentMHz, 600);
  EXPECT_EQ(data.FCoreVoltage, 1250);
  EXPECT_EQ(data.FLongRunPercent, -1);
  // The smallest int is written as a subtraction because 2147483648 does not fit in an int, so
  // negating that literal would not be an int expression.
  EXPECT_EQ(data.FGateDelay, -2147483647 - 1);
}

TEST_F(TransmetaTest, QueryReadsTheCurrentClockAfresh) {
  TCpuidTransmetaPerformanceData data(source);
  // Only eax changes, and the object still holds 600 until Query runs the leaf again.
  source.cpuid[0x80860007].eax = 933;
  data.Query();
  EXPECT_EQ(data.FCurrentMHz, 933);
  EXPECT_EQ(source.cpuid_calls, 2);
}

// The same bits appear twice: ecx is 4294967295 in the raw lines and -1 as the decoded percentage.
TEST_F(TransmetaTest, DumpShowsRawUnsignedAndDecodedSignedValues) {
  TCpuidTransmetaPerformanceData data(source);
  EXPECT_EQ(data.Dump(),
            "=== Dump of CPUID Transmeta Performance Data (8086 0007h) ==="
            "\r\nraw eax: 600 (Hex: $00000258)"
            "\r\nraw ebx: 1250 (Hex: $000004E2)"
            "\r\nraw ecx: 4294967295 (Hex: $FFFFFFFF)"
            "\r\nraw edx: 2147483648 (Hex: $80000000)"
            "\r\nCurrent Cpu MHz: 600"
            "\r\nCpu Core Voltage (mV): 1250"
            "\r\nLongRun Performance Percentage: -1"
            "\r\nCurrent Gate Delay (fs): -2147483648");
}

// The maker is unknown here, so a fixed name can be expected only through the id: a processor
// classified as cvOther must show its own id.
TEST(CpuidRealMachineTest, LeafZeroGivesAVendorId) {
  TCpuidLevel0 level0;  // the machine itself
  EXPECT_FALSE(level0.GetVendorId().empty());
  EXPECT_GE(level0.FMaxLevel, 1u);
  const TCpuVendor kind = ClassifyVendorId(level0.GetVendorId());
  const std::string name = VendorName(kind, level0.GetVendorId());
  EXPECT_FALSE(name.empty());
  if (kind == cvOther) {
    EXPECT_EQ(name, level0.GetVendorId());
  }
}

}  // namespace
}  // namespace tarvo
