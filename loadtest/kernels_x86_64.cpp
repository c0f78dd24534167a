#include "loadtest/kernels.h"

namespace tarvo::loadtest {

namespace {

// Four independent multiply-add chains on 64-bit integers: the multiplier and
// the adders stay busy, as integer work does.
std::uint64_t ScalarLoop(std::uint64_t turns) {
  std::uint64_t a = 1, b = 2, c = 3, d = 4;
  const std::uint64_t m = 0x9E3779B97F4A7C15ULL;
  if (turns == 0) return 0;
  asm volatile(
      "1:\n\t"
      "imul %[m], %[a]\n\t"
      "add  %[m], %[b]\n\t"
      "imul %[m], %[c]\n\t"
      "xor  %[a], %[d]\n\t"
      "imul %[m], %[b]\n\t"
      "add  %[c], %[a]\n\t"
      "imul %[m], %[d]\n\t"
      "add  %[b], %[c]\n\t"
      "dec  %[n]\n\t"
      "jnz  1b\n\t"
      : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [d] "+r"(d), [n] "+r"(turns)
      : [m] "r"(m)
      : "cc");
  return a ^ b ^ c ^ d;
}

// Eight fused multiply-adds on four accumulators of 4 doubles. Only the
// registers 0 to 5 are used: on Windows the upper ones must be kept for the
// caller, and the assembly leaves them alone rather than rely on the
// compiler's saving of wide registers on a stack that is not 32-byte aligned.
// The accumulators take 1 x 0 each time, so they never grow into slow values.
__attribute__((target("avx2,fma"))) std::uint64_t Avx2Loop(std::uint64_t turns) {
  const double one = 1.0;
  const double zero = 0.0;
  if (turns == 0) return 0;
  asm volatile(
      "vbroadcastsd %[one], %%ymm4\n\t"
      "vbroadcastsd %[zero], %%ymm5\n\t"
      "vmovapd %%ymm4, %%ymm0\n\t"
      "vmovapd %%ymm4, %%ymm1\n\t"
      "vmovapd %%ymm4, %%ymm2\n\t"
      "vmovapd %%ymm4, %%ymm3\n\t"
      "1:\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm0\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm1\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm2\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm3\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm0\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm1\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm2\n\t"
      "vfmadd231pd %%ymm5, %%ymm4, %%ymm3\n\t"
      "dec %[n]\n\t"
      "jnz 1b\n\t"
      "vzeroupper\n\t"
      : [n] "+r"(turns)
      : [one] "m"(one), [zero] "m"(zero)
      : "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
  return turns;
}

// The same with 8 doubles a register.
__attribute__((target("avx512f"))) std::uint64_t Avx512Loop(std::uint64_t turns) {
  const double one = 1.0;
  const double zero = 0.0;
  if (turns == 0) return 0;
  asm volatile(
      "vbroadcastsd %[one], %%zmm4\n\t"
      "vbroadcastsd %[zero], %%zmm5\n\t"
      "vmovapd %%zmm4, %%zmm0\n\t"
      "vmovapd %%zmm4, %%zmm1\n\t"
      "vmovapd %%zmm4, %%zmm2\n\t"
      "vmovapd %%zmm4, %%zmm3\n\t"
      "1:\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm0\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm1\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm2\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm3\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm0\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm1\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm2\n\t"
      "vfmadd231pd %%zmm5, %%zmm4, %%zmm3\n\t"
      "dec %[n]\n\t"
      "jnz 1b\n\t"
      "vzeroupper\n\t"
      : [n] "+r"(turns)
      : [one] "m"(one), [zero] "m"(zero)
      : "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5");
  return turns;
}

}  // namespace

std::uint64_t RunLoad(LoadKind kind, std::uint64_t turns) {
  switch (kind) {
    case LoadKind::Scalar:
      return ScalarLoop(turns);
    case LoadKind::Avx2:
      return Avx2Loop(turns);
    case LoadKind::Avx512:
      return Avx512Loop(turns);
  }
  return 0;
}

}  // namespace tarvo::loadtest
