/*
 * Paints the window's icon into an array of pixels. ProgramIcon has Draw fill the array on the
 * first call and returns a reference to that same array ever after. Draw settles each pixel in
 * layers, with corner, frame, grid or face first and the trace from TraceRow over the inner part.
 */
#include "ui/icon.h"

#include <cstdlib>

namespace tarvo {

namespace {

constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kFrame = 0xFFC00000;  // dark red
constexpr std::uint32_t kFace = 0xFF101010;   // near black
constexpr std::uint32_t kGrid = 0xFF303030;
constexpr std::uint32_t kTrace = 0xFFFFE000;  // yellow

// The clock trace: flat, a step up, a peak and a plateau, one height per column.
int TraceRow(int x) {
  // Rows count from the top, so a smaller number is a higher point. x must lie in 0 to 31, as
  // nothing checks it.
  static constexpr int kRows[kIconSize] = {24, 24, 24, 24, 24, 23, 22, 20, 18, 16, 14, 14, 14, 14, 15, 16,
                                           16, 16, 12, 9,  7,  7,  9,  11, 11, 11, 11, 11, 11, 11, 11, 11};
  return kRows[x];
}

std::array<std::uint32_t, kIconSize * kIconSize> Draw() {
  std::array<std::uint32_t, kIconSize * kIconSize> pixels{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const bool corner = (x == 0 || x == kIconSize - 1) && (y == 0 || y == kIconSize - 1);
      const bool frame = x < 2 || y < 2 || x >= kIconSize - 2 || y >= kIconSize - 2;
      std::uint32_t colour = kFace;
      if (corner) {
        colour = kTransparent;
      } else if (frame) {
        colour = kFrame;
      } else if (x % 6 == 0 || y % 6 == 0) {
        colour = kGrid;
      }
      if (!frame && x > 1 && x < kIconSize - 2) {
        // Two pixels thick, joined vertically to the previous column.
        const int row = TraceRow(x);
        const int previous = TraceRow(x - 1);
        const int top = row < previous ? row : previous;
        const int bottom = row < previous ? previous : row;
        // At x = 18 the trace climbs from row 16 to row 12, so rows 12 to 17 are painted and no
        // gap is left.
        if (y >= top && y <= bottom + 1) colour = kTrace;
      }
      pixels[static_cast<std::size_t>(y * kIconSize + x)] = colour;
    }
  }
  return pixels;
}

}  // namespace

const std::array<std::uint32_t, kIconSize * kIconSize>& ProgramIcon() {
  static const auto icon = Draw();
  return icon;
}

}  // namespace tarvo
