// Colours as the class library numbers them: 0x00BBGGRR for plain colours,
// 0xFF0000nn for the system colour with index nn.
#pragma once

#include <cstdint>

namespace tarvo::gui {

using Color = std::uint32_t;

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clYellow = 0x00FFFF;
inline constexpr Color clBlue = 0xFF0000;
inline constexpr Color clWhite = 0xFFFFFF;
inline constexpr Color clActiveCaption = 0xFF000002;
inline constexpr Color clInactiveCaption = 0xFF000003;
inline constexpr Color clWindowText = 0xFF000008;
inline constexpr Color clBtnFace = 0xFF00000F;

struct Font {
  const char* name = "MS Sans Serif";
  Color color = clWindowText;
  int pixel_height = 11;
};

}  // namespace tarvo::gui
