// Writes the program's icon as hicolor PNG files, from the same pixels as the
// window icon: icon_png OUTPUT_FOLDER NAME SIZE... writes
// OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png for each size. Whole multiples of the
// 32-pixel design are enlarged pixel for pixel; other sizes are resampled
// smoothly, so thin lines do not vanish.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QImage>
#include <QString>

#include "ui/icon.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: icon_png OUTPUT_FOLDER NAME SIZE...\n", stderr);
    return 2;
  }
  QImage design(tarvo::kIconSize, tarvo::kIconSize, QImage::Format_ARGB32);
  const auto& pixels = tarvo::ProgramIcon();
  for (int y = 0; y < tarvo::kIconSize; ++y) {
    for (int x = 0; x < tarvo::kIconSize; ++x) {
      design.setPixel(x, y, pixels[static_cast<std::size_t>(y * tarvo::kIconSize + x)]);
    }
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "icon_png: bad size '%s'\n", argv[i]);
      return 2;
    }
    const int side = static_cast<int>(size);
    const Qt::TransformationMode mode =
        side % tarvo::kIconSize == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    const QImage image =
        side == tarvo::kIconSize ? design : design.scaled(side, side, Qt::IgnoreAspectRatio, mode);
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(side);
    const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
    if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
      std::fprintf(stderr, "icon_png: cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
