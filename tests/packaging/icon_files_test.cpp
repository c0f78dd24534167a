// The icon files that go with the package show the window icon's design: the
// 32-pixel PNG is the window icon pixel for pixel, the larger whole multiples
// enlarge each pixel to a square, the other sizes stay close to it, and the SVG
// drawn by hand, rendered at 32 pixels by librsvg (what desktops use to show
// it), gives the window icon's pixels again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "ui/icon.h"

namespace tarvo {
namespace {

QRgb Design(int x, int y) { return ProgramIcon()[static_cast<std::size_t>(y * kIconSize + x)]; }

QString PngPath(int size) {
  return QStringLiteral("%1/%2x%2/apps/%3.png")
      .arg(QStringLiteral(TARVO_ICON_DIR))
      .arg(size)
      .arg(TARVO_APP_ID);
}

// Number of pixels of `image` (kIconSize square) that differ from the design,
// comparing transparent pixels by their alpha only.
int PixelsOffDesign(const QImage& image) {
  int off = 0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const QRgb want = Design(x, y);
      const QRgb got = image.pixel(x, y);
      const bool same = qAlpha(want) == 0 ? qAlpha(got) == 0 : got == want;
      if (!same) ++off;
    }
  }
  return off;
}

TEST(IconFilesTest, TheDesignHasEveryColourOfTheWindowIcon) {
  // Guards the comparisons below against a blank or one-colour design.
  int transparent = 0, trace = 0, frame = 0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const QRgb p = Design(x, y);
      if (qAlpha(p) == 0) ++transparent;
      if (p == 0xFFFFE000u) ++trace;
      if (p == 0xFFC00000u) ++frame;
    }
  }
  EXPECT_EQ(transparent, 4);
  EXPECT_GT(trace, 50);
  EXPECT_GT(frame, 200);
}

TEST(IconFilesTest, The32PixelPngIsTheWindowIcon) {
  QImage png(PngPath(kIconSize));
  ASSERT_FALSE(png.isNull()) << PngPath(kIconSize).toStdString();
  png = png.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(png.size(), QSize(kIconSize, kIconSize));
  EXPECT_EQ(PixelsOffDesign(png), 0);
}

class EnlargedIconTest : public ::testing::TestWithParam<int> {};

TEST_P(EnlargedIconTest, EachDesignPixelBecomesASquare) {
  const int size = GetParam();
  const int scale = size / kIconSize;
  QImage png(PngPath(size));
  ASSERT_FALSE(png.isNull()) << PngPath(size).toStdString();
  png = png.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(png.size(), QSize(size, size));
  int off = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (png.pixel(x, y) != Design(x / scale, y / scale)) ++off;
    }
  }
  EXPECT_EQ(off, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EnlargedIconTest, ::testing::Values(64, 128, 256));

class ResampledIconTest : public ::testing::TestWithParam<int> {};

TEST_P(ResampledIconTest, StaysCloseToTheDesign) {
  // Each pixel against the design pixel under its centre: the mean difference
  // of the colour channels over the opaque pixels stays small, and the yellow
  // trace is still there.
  const int size = GetParam();
  QImage png(PngPath(size));
  ASSERT_FALSE(png.isNull()) << PngPath(size).toStdString();
  png = png.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(png.size(), QSize(size, size));
  double difference = 0;
  int opaque = 0, yellow = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb got = png.pixel(x, y);
      const QRgb want = Design((2 * x + 1) * kIconSize / (2 * size), (2 * y + 1) * kIconSize / (2 * size));
      if (qAlpha(want) != 255) continue;
      ++opaque;
      difference += std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                    std::abs(qBlue(got) - qBlue(want));
      if (qRed(got) > 120 && qGreen(got) > 100 && qBlue(got) < 80) ++yellow;  // trace, maybe blended
    }
  }
  ASSERT_GT(opaque, 0);
  EXPECT_LT(difference / (3.0 * opaque), 40.0);
  EXPECT_GE(yellow, size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResampledIconTest, ::testing::Values(16, 22, 24, 48));

TEST(IconFilesTest, TheSvgRenderedAt32PixelsIsTheWindowIcon) {
  const std::filesystem::path out =
      std::filesystem::path(TARVO_TEST_BINARY_DIR) / "icon_files_test_svg_32.png";
  std::filesystem::remove(out);
  QProcess rsvg;
  rsvg.start(QStringLiteral("rsvg-convert"),
             {QStringLiteral("--width=32"), QStringLiteral("--height=32"), QStringLiteral("--output"),
              QString::fromStdString(out.string()), QStringLiteral(TARVO_ICON_SVG)});
  ASSERT_TRUE(rsvg.waitForFinished(30'000)) << "rsvg-convert (package librsvg2-bin) did not run";
  ASSERT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
  QImage rendered(QString::fromStdString(out.string()));
  ASSERT_FALSE(rendered.isNull());
  rendered = rendered.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(rendered.size(), QSize(kIconSize, kIconSize));
  EXPECT_EQ(PixelsOffDesign(rendered), 0);
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace tarvo
