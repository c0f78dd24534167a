// The real window as Qt draws it.
#include <gtest/gtest.h>

#include <array>

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/gui/controls_qt.h"
#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

using WindowQtTest = WindowTest;

TEST_F(WindowQtTest, SampleTimeLabelKeepsItsDesignSizeAndReadsOnOneLine) {
  TfrmCPUSpeed& w = Create();
  EXPECT_TRUE(w.Label6.WordWrap());
  EXPECT_EQ((std::array{w.Label6.Left(), w.Label6.Top(), w.Label6.Width(), w.Label6.Height()}),
            (std::array{2, 26, 111, 16}));
  QWidget* label = gui::WidgetOf(w.Label6);
  EXPECT_EQ(label->geometry(), QRect(2, 26, 111, 16));
  // The end of "Sample time (0.1-10s):" is on the first line, not broken off
  // to a second one that the 16 pixels would cut in half.
  const QImage image = label->grab().toImage();
  int ink = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 70; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
  }
  EXPECT_GT(ink, 10);
}

}  // namespace
}  // namespace tarvo::testing
