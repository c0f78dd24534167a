// The window's icon: a 32 x 32 image drawn in code (a black read-out face with
// a yellow clock trace and a red frame), so no image file needs to travel with
// the program.
#pragma once

#include <array>
#include <cstdint>

namespace tarvo {

inline constexpr int kIconSize = 32;

// 0xAARRGGBB pixels, row by row from the top.
const std::array<std::uint32_t, kIconSize * kIconSize>& ProgramIcon();

}  // namespace tarvo
