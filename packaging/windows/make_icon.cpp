// Writes the window icon (ui/icon.cpp) as a Windows icon file: one 32 x 32
// image with 256 colours (8 bits a pixel, a palette of the colours it uses,
// and a mask for the transparent pixels). The Windows build runs it with the
// build machine's own compiler, so the program's icon resource is made from
// the same pixels as the window's icon and cannot drift from it.
//   make_icon OUTPUT.ico
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ui/icon.h"

namespace {

void Put16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icon OUTPUT.ico\n";
    return 2;
  }
  constexpr int kSize = tarvo::kIconSize;
  const auto& pixels = tarvo::ProgramIcon();

  // The palette: index 0 for the transparent pixels (black under the mask),
  // then each opaque colour in the order it first appears.
  std::vector<std::uint32_t> palette{0x000000};
  std::vector<std::uint8_t> indices(pixels.size(), 0);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] >> 24) < 0x80) continue;
    const std::uint32_t rgb = pixels[i] & 0xFFFFFF;
    auto found = std::find(palette.begin() + 1, palette.end(), rgb);
    if (found == palette.end()) {
      if (palette.size() == 256) {
        std::cerr << "make_icon: the icon has more than 255 colours\n";
        return 1;
      }
      palette.push_back(rgb);
      found = palette.end() - 1;
    }
    indices[i] = static_cast<std::uint8_t>(found - palette.begin());
  }
  palette.resize(256, 0);

  constexpr int kMaskRowBytes = 4;  // 32 bits, already a multiple of four bytes
  std::string image;
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
  Put32(image, 40);
  Put32(image, kSize);
  Put32(image, 2 * kSize);
  Put16(image, 1);
  Put16(image, 8);
  Put32(image, 0);  // no compression
  Put32(image, kSize * kSize + kSize * kMaskRowBytes);
  Put32(image, 0);
  Put32(image, 0);
  Put32(image, 256);
  Put32(image, 0);
  for (std::uint32_t rgb : palette) {
    image.push_back(static_cast<char>(rgb & 0xFF));  // blue, green, red, 0
    image.push_back(static_cast<char>((rgb >> 8) & 0xFF));
    image.push_back(static_cast<char>((rgb >> 16) & 0xFF));
    image.push_back('\0');
  }
  // Rows from the bottom up: the colour indices, then the mask (1 = transparent).
  for (int y = kSize - 1; y >= 0; --y) {
    for (int x = 0; x < kSize; ++x)
      image.push_back(static_cast<char>(indices[static_cast<std::size_t>(y * kSize + x)]));
  }
  for (int y = kSize - 1; y >= 0; --y) {
    for (int byte = 0; byte < kMaskRowBytes; ++byte) {
      unsigned bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = byte * 8 + bit;
        if ((pixels[static_cast<std::size_t>(y * kSize + x)] >> 24) < 0x80) bits |= 0x80u >> bit;
      }
      image.push_back(static_cast<char>(bits));
    }
  }

  std::string file;
  Put16(file, 0);  // ICONDIR: reserved, type 1 (icon), one image
  Put16(file, 1);
  Put16(file, 1);
  file.push_back(static_cast<char>(kSize));  // ICONDIRENTRY
  file.push_back(static_cast<char>(kSize));
  file.push_back('\0');  // 256 colours are written as 0
  file.push_back('\0');
  Put16(file, 1);  // planes
  Put16(file, 8);  // bits a pixel
  Put32(file, static_cast<std::uint32_t>(image.size()));
  Put32(file, 6 + 16);
  file += image;

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::cerr << "make_icon: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
