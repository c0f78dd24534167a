// The shared chart tests' helpers on the Win32 backend.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/chart/chart_view_win32.h"
#include "tests/platform/chart/chart_test_support.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::chart::testing {

// Works the Win32 chart view by window messages and reads the outcome from the view's record of
// its last drawing. Draw is the hub: the constructor runs it, Drag runs it again after the
// release, and the plot size, positions, range and labels come from the copy it leaves in drawn_.
// A change made to the view between two drawings therefore does not show in what these methods
// return.
gui::Application& SharedTestApplication() { return gui::testing::Win32TestApplication(); }

namespace {

class Win32MouseOnChart final : public MouseOnChart {
 public:
  // The view draws into a bitmap on request (WM_PRINTCLIENT), hidden as it
  // is: showing a window costs a good part of a second under Wine.
  explicit Win32MouseOnChart(ChartView& view) : view_(view) { Draw(); }

  int PlotWidth() const override { return drawn_.plot.right - drawn_.plot.left; }
  int PlotHeight() const override { return drawn_.plot.bottom - drawn_.plot.top; }

  Pixel At(double x, double y) const override {
    const POINT p = win32::PixelOf(drawn_, x, y);
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
  }

  void Drag(MouseButton which, Pixel from, Pixel to) override {
    // The middle button is the default; each branch replaces both messages and the key mask
    // together.
    UINT down = WM_MBUTTONDOWN, up = WM_MBUTTONUP;
    WPARAM keys = MK_MBUTTON;
    if (which == MouseButton::Left) {
      down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, keys = MK_LBUTTON;
    } else if (which == MouseButton::Right) {
      down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, keys = MK_RBUTTON;
    }
    Mouse(down, from, keys);
    Mouse(WM_MOUSEMOVE, Pixel{(from.x + to.x) / 2, (from.y + to.y) / 2}, keys);
    Mouse(WM_MOUSEMOVE, to, keys);
    // The mask tells which buttons are down after the event, so the release carries 0.
    Mouse(up, to, 0);
    Draw();
  }

  std::pair<double, double> BottomRangeDrawn() const override { return {drawn_.x_low, drawn_.x_high}; }

  const win32::DrawnChart& Drawn() const { return drawn_; }

 private:
  // Draws the view now and keeps what it drew.
  void Draw() {
    const HWND hwnd = gui::testing::Hwnd(view_);
    RECT area;
    ::GetClientRect(hwnd, &area);
    // The bitmap's pixels are thrown away: the drawing is made only for the record that
    // LastDrawing returns.
    const HDC dc = ::CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(dc, area.right, area.bottom);
    // Kept to be selected back before the clean-up, since GDI does not delete a bitmap still
    // selected into a DC.
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    const auto drawn = win32::LastDrawing(view_);
    EXPECT_TRUE(drawn.has_value()) << "the view drew nothing";
    // EXPECT_TRUE lets the test run on, so a missing drawing becomes a default DrawnChart.
    drawn_ = drawn.value_or(win32::DrawnChart{});
  }

  // SendMessage returns after the view has handled the message, which keeps press, moves and
  // release in order.
  void Mouse(UINT message, Pixel at, WPARAM keys) const {
    ::SendMessageA(gui::testing::Hwnd(view_), message, keys, MAKELPARAM(at.x, at.y));
  }

  ChartView& view_;
  win32::DrawnChart drawn_;
};

}  // namespace

std::unique_ptr<MouseOnChart> DrawnWithMouse(gui::Form& /*form*/, ChartView& view) {
  return std::make_unique<Win32MouseOnChart>(view);
}

LabelsDrawn DrawnLabels(gui::Form& /*form*/, ChartView& view) {
  const Win32MouseOnChart drawing(view);
  // Refers into `drawing`, which must outlive it.
  const win32::DrawnChart& drawn = drawing.Drawn();
  const auto labels = [](const std::vector<double>& values, const std::vector<std::string>& texts) {
    std::vector<AxisLabel> read;
    for (std::size_t i = 0; i < values.size() && i < texts.size(); ++i) read.push_back({values[i], texts[i]});
    return read;
  };
  return {labels(drawn.x_labels, drawn.x_texts), labels(drawn.y_labels, drawn.y_texts)};
}

}  // namespace tarvo::chart::testing
