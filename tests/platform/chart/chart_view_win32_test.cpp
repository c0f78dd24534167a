// The GDI chart view: what it draws follows the model (looked at in the
// pixels of a drawing asked for with WM_PRINTCLIENT), only the points in view
// are drawn, repaints wait for the loop, and the mouse works through the model.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/chart/chart_view.h"
#include "platform/chart/chart_view_win32.h"
#include "platform/gui/controls.h"
#include "tests/platform/chart/chart_test_support.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::chart {
namespace {

using gui::testing::Hwnd;
using win32::DrawnChart;
using win32::LastDrawing;
using win32::PixelOf;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row from the top

  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // Pixels in a rectangle that satisfy `test`.
  int Count(const RECT& area, const std::function<bool(std::uint32_t)>& test) const {
    int count = 0;
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height); ++y) {
      for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width); ++x)
        count += test(At(x, y));
    }
    return count;
  }
};

bool Red(std::uint32_t p) { return ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96; }
bool Blue(std::uint32_t p) { return (p & 0xFF) > 160 && ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96; }

class Win32ChartTest : public testing::ChartOnFormTest {
 protected:
  // The view drawn into a bitmap as it would be on screen.
  Image Render() const {
    const HWND hwnd = Hwnd(*view);
    RECT area;
    ::GetClientRect(hwnd, &area);
    Image image;
    image.width = area.right;
    image.height = area.bottom;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = image.width;
    format.bmiHeader.biHeight = -image.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC dc = ::CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = ::CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    image.pixels.assign(first, first + static_cast<std::ptrdiff_t>(image.width) * image.height);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return image;
  }

  DrawnChart Drawn() const {
    const auto drawn = LastDrawing(*view);
    EXPECT_TRUE(drawn.has_value());
    return drawn.value_or(DrawnChart{});
  }

  void Mouse(UINT message, POINT at, WPARAM keys = 0) const {
    ::SendMessageA(Hwnd(*view), message, keys, MAKELPARAM(at.x, at.y));
  }
};

TEST_F(Win32ChartTest, DrawsTheSeriesInItsColourWhereThePointsAreAndNowhereElse) {
  for (int i = 0; i < 100; ++i) view->Series().Add(500 + 3 * i);
  view->BottomAxis().SetMinMax(0, 60);
  view->LeftAxis().SetMinMax(0, 1000);
  const Image image = Render();
  const DrawnChart drawn = Drawn();
  EXPECT_EQ(image.At(1, 1), 0xFFFFFFu);  // the chart's white
  ASSERT_GT(drawn.plot.right - drawn.plot.left, 200);
  ASSERT_GT(drawn.plot.bottom - drawn.plot.top, 150);
  for (int i : {0, 10, 30, 59}) {
    SCOPED_TRACE(i);
    const POINT p = PixelOf(drawn, i, 500 + 3 * i);
    EXPECT_GT(image.Count(RECT{p.x - 1, p.y - 1, p.x + 2, p.y + 2}, Red), 0);
  }
  // Points 61 to 99 lie right of the plotting area: nothing red there.
  EXPECT_EQ(image.Count(RECT{drawn.plot.right + 1, 0, image.width, image.height}, Red), 0);
  // And the series leaves the area below the line empty.
  const POINT low = PixelOf(drawn, 30, 300);
  EXPECT_EQ(image.Count(RECT{low.x - 3, low.y - 3, low.x + 3, low.y + 3}, Red), 0);

  ChartStyle style;
  style.series_color = gui::clBlue;
  view->SetStyle(style);
  const Image blue = Render();
  const POINT p = PixelOf(drawn, 30, 590);
  EXPECT_EQ(blue.Count(RECT{p.x - 1, p.y - 1, p.x + 2, p.y + 2}, Red), 0);
  EXPECT_GT(blue.Count(RECT{p.x - 1, p.y - 1, p.x + 2, p.y + 2}, Blue), 0);
}

TEST_F(Win32ChartTest, AxesShowTheModelsRangesAndLabelSteps) {
  view->LeftAxis().SetMinMax(0, 660);
  view->BottomAxis().SetMinMax(60, 120);
  view->BottomAxis().SetIncrement(5);
  Render();
  DrawnChart drawn = Drawn();
  EXPECT_EQ(drawn.x_low, 60);
  EXPECT_EQ(drawn.x_high, 120);
  EXPECT_EQ(drawn.y_low, 0);
  EXPECT_EQ(drawn.y_high, 660);
  // The increment is the smallest step: multiples of it, the same step apart,
  // from the start of the range to its end.
  ASSERT_GE(drawn.x_labels.size(), 4u);
  const double step = drawn.x_labels[1] - drawn.x_labels[0];
  EXPECT_EQ(std::fmod(step, 5.0), 0.0);
  EXPECT_EQ(drawn.x_labels.front(), 60);
  EXPECT_GT(drawn.x_labels.back(), 120 - step);
  for (std::size_t i = 1; i < drawn.x_labels.size(); ++i)
    EXPECT_EQ(drawn.x_labels[i] - drawn.x_labels[i - 1], step);
  // The left axis has round steps.
  ASSERT_GE(drawn.y_labels.size(), 4u);
  EXPECT_EQ(drawn.y_labels.front(), 0);
  EXPECT_LE(drawn.y_labels.back(), 660);

  // A narrow chart labels fewer steps of the same increment.
  form->SetBounds(0, 0, 158, 327);
  Render();
  const DrawnChart narrow = Drawn();
  ASSERT_GE(narrow.x_labels.size(), 2u);
  EXPECT_GT(narrow.x_labels[1] - narrow.x_labels[0], step);
  EXPECT_EQ(std::fmod(narrow.x_labels[1] - narrow.x_labels[0], 5.0), 0.0);

  // An automatic bottom axis covers the page's points.
  view->BottomAxis().SetAutomatic(true);
  view->Series().Add(600);
  view->Series().Add(610);
  Render();
  drawn = Drawn();
  EXPECT_EQ(drawn.x_low, 0);
  EXPECT_EQ(drawn.x_high, 1);
}

TEST_F(Win32ChartTest, TitlesAreDrawnInTheTitleColourWhereTheyBelong) {
  view->LeftAxis().SetMinMax(0, 660);
  view->BottomAxis().SetMinMax(0, 60);
  const auto blue_around = [&](const Image& image, const DrawnChart& drawn) {
    struct Areas {
      int above, left, below;
    };
    return Areas{image.Count(RECT{0, 0, image.width, drawn.plot.top}, Blue),
                 image.Count(RECT{0, drawn.plot.top, 20, drawn.plot.bottom}, Blue),
                 image.Count(RECT{drawn.plot.left, image.height - 16, image.width, image.height}, Blue)};
  };
  const Image plain = Render();
  const auto none = blue_around(plain, Drawn());
  EXPECT_EQ(none.above + none.left + none.below, 0);

  view->Model().SetTitle("TARVO CPU Clock Speed");
  view->LeftAxis().SetTitle("MHz");
  view->BottomAxis().SetTitle("Sample number x 1 second(s)");
  const Image image = Render();
  const auto titled = blue_around(image, Drawn());
  EXPECT_GT(titled.above, 20);
  EXPECT_GT(titled.left, 10);
  EXPECT_GT(titled.below, 20);
}

// Each drawing takes the points in view from the view (the view's count of
// them: tests/platform/chart/rules).
TEST_F(Win32ChartTest, EachDrawingTakesThePointsInView) {
  view->Model().SetMaxPointsPerPage(60);
  view->BottomAxis().SetMinMax(0, 60);
  for (int i = 0; i < 1000; ++i) view->Series().Add(600 + (i % 50));
  view->BottomAxis().Scroll(60, false);
  Render();
  EXPECT_EQ(view->PointsDrawn(), 61u);  // samples 60 to 120
  view->BottomAxis().SetMinMax(990, 1050);
  Render();
  EXPECT_EQ(view->PointsDrawn(), 10u);
}

TEST_F(Win32ChartTest, ButtonsSitOnTheChart) {
  gui::Button left(*view);
  left.SetBounds(0, 0, 17, 17);
  gui::Button right(*view);
  right.SetBounds(16, 0, 17, 17);
  EXPECT_EQ(::GetParent(Hwnd(left)), Hwnd(*view));
  EXPECT_EQ(gui::testing::BoxInParent(Hwnd(right)), (gui::testing::Box{16, 0, 17, 17}));
  EXPECT_EQ(gui::testing::BoxInParent(Hwnd(*view)), (gui::testing::Box{0, 0, 400, 300}));
  int clicks = 0;
  left.OnClick = [&] { ++clicks; };
  gui::testing::UserClick(left);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Win32ChartTest, ChangesRepaintOnTheNextPassOfTheLoopAndAHiddenChartWaits) {
  view->BottomAxis().SetMinMax(0, 60);
  form->Show();
  gui::testing::Win32TestApplication().ProcessMessages();
  view->Repaint();
  ASSERT_EQ(Drawn().x_high, 60);

  for (int i = 0; i < 100; ++i) view->Series().Add(600 + i);
  view->BottomAxis().Scroll(60, false);
  view->LeftAxis().SetMinMax(0, 770);
  EXPECT_EQ(Drawn().x_high, 60);  // nothing drawn yet
  EXPECT_TRUE(::GetUpdateRect(Hwnd(*view), nullptr, FALSE));
  gui::testing::Win32TestApplication().ProcessMessages();
  EXPECT_EQ(Drawn().x_high, 120);
  EXPECT_EQ(Drawn().y_high, 770);

  form->SetVisible(false);
  view->BottomAxis().SetMinMax(0, 60);
  view->Repaint();
  gui::testing::Win32TestApplication().ProcessMessages();
  EXPECT_EQ(Drawn().x_high, 120);
  form->Close();
}

// A repaint for which only points were added draws the strip where the lines
// grew, and one for which nothing changed draws nothing; what the window
// shows is each time what a whole drawing of the chart shows.
TEST_F(Win32ChartTest, NewPointsRedrawTheirStripAndTheWindowShowsWhatAWholeDrawingShows) {
  // The main window's chart: manual axes, a page of 60 samples.
  view->Model().SetMaxPointsPerPage(60);
  view->BottomAxis().SetMinMax(0, 60);
  view->BottomAxis().SetIncrement(10);
  view->LeftAxis().SetMinMax(0, 1000);
  form->Show();
  for (int i = 0; i < 10; ++i) view->Series().Add(400 + 30 * (i % 4));
  gui::testing::Win32TestApplication().ProcessMessages();

  // What the window shows on the screen.
  const auto shown = [this] {
    const HWND hwnd = Hwnd(*view);
    RECT area;
    ::GetClientRect(hwnd, &area);
    Image image;
    image.width = area.right;
    image.height = area.bottom;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = image.width;
    format.bmiHeader.biHeight = -image.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = ::GetDC(hwnd);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateDIBSection(dc, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::BitBlt(dc, 0, 0, image.width, image.height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    image.pixels.assign(first, first + static_cast<std::ptrdiff_t>(image.width) * image.height);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(hwnd, screen);
    return image;
  };

  struct Case {
    const char* change;
    std::function<void()> make;
    int whole_drawings;  // of the repaint that follows
  };
  const std::vector<Case> cases = {
      {"a point", [this] { view->Series().Add(700); }, 0},
      {"three points",
       [this] {
         for (int i = 0; i < 3; ++i) view->Series().Add(300 + 150 * i);
       },
       0},
      {"nothing, but the window asks for a repaint",
       [this] { ::InvalidateRect(Hwnd(*view), nullptr, FALSE); }, 0},
      {"a higher ceiling", [this] { view->LeftAxis().SetMinMax(0, 1200); }, 1},
      {"a point under the new ceiling", [this] { view->Series().Add(1100); }, 0},
      {"a new title of the bottom axis",
       [this] { view->BottomAxis().SetTitle("Sample number x 2 second(s)"); }, 1},
      {"points to the end of the page and past it",
       [this] {
         for (int i = 0; i < 50; ++i) view->Series().Add(500 + i);
       },
       0},
      {"the next page", [this] { view->BottomAxis().Scroll(60, false); }, 1},
      {"a point on the next page", [this] { view->Series().Add(650); }, 0},
      {"an automatic left axis", [this] { view->LeftAxis().SetAutomatic(true); }, 1},
      {"a point above the automatic axis's range", [this] { view->Series().Add(5000); }, 1},
      {"a point within it", [this] { view->Series().Add(900); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const int before = win32::WholeDrawings(*view);
    c.make();
    gui::testing::Win32TestApplication().ProcessMessages();
    ASSERT_FALSE(::GetUpdateRect(Hwnd(*view), nullptr, FALSE));
    EXPECT_EQ(win32::WholeDrawings(*view) - before, c.whole_drawings);
    const Image on_screen = shown();
    const Image whole = Render();
    ASSERT_EQ(on_screen.pixels.size(), whole.pixels.size());
    int differing = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i)
      differing += (on_screen.pixels[i] & 0xFFFFFF) != (whole.pixels[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
  }
  form->Close();
}

// --- Several series -------------------------------------------------------------------

// A plain colour (0x00BBGGRR) as the image holds it (0x00RRGGBB).
std::uint32_t InImage(gui::Color color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

TEST_F(Win32ChartTest, ABandLiesUnderItsLineAndADashedLineHasGaps) {
  testing::AddBandsAndADashedLine(*view);
  const Image image = Render();
  const DrawnChart drawn = Drawn();
  const auto at = [&](double x, double y) {
    const POINT p = PixelOf(drawn, x, y);
    return image.At(p.x, p.y);
  };
  const std::uint32_t band = InImage(Blend(gui::clBlue, gui::clWhite, kBandShare));
  EXPECT_EQ(at(50, 40), band);
  EXPECT_EQ(at(20, 65), band);
  EXPECT_EQ(at(50, 50), 0x0000FFu);  // the line over its band
  EXPECT_EQ(at(53, 23), 0xFFFFFFu);  // off the grid
  EXPECT_EQ(at(53, 77), 0xFFFFFFu);
  const std::uint32_t green_band = InImage(Blend(0x00FF00, gui::clWhite, kBandShare));
  EXPECT_EQ(at(50.2, 22), green_band);  // the spike
  EXPECT_EQ(at(48, 22), 0xFFFFFFu);
  EXPECT_EQ(at(48, 12), green_band);
  const std::uint32_t red_band = InImage(Blend(gui::clRed, gui::clWhite, kBandShare));
  EXPECT_EQ(
      image.Count(RECT{0, 0, image.width, image.height}, [&](std::uint32_t p) { return p == red_band; }), 0);

  // Along the dashed line: black dashes with white gaps between them.
  const int row = PixelOf(drawn, 0, 85).y;
  const int from = PixelOf(drawn, 10, 85).x;
  const int to = PixelOf(drawn, 90, 85).x;
  const testing::Dashes dashes = testing::DashesAlong(from, to, [&](int x) { return image.At(x, row) == 0; });
  EXPECT_GT(dashes.runs, 5);
  EXPECT_GT(dashes.dark, (to - from) / 3);
  EXPECT_LT(dashes.dark, (to - from) * 9 / 10);
  // Short dashes, the same on both systems: a legend's sample of 20 pixels
  // shows the gaps too.
  EXPECT_GE(dashes.runs, (to - from) / 10);
}

TEST_F(Win32ChartTest, TheLegendListsTheVisibleSeriesThatWantAPlaceInIt) {
  view->BottomAxis().SetMinMax(0, 10);
  view->LeftAxis().SetMinMax(0, 100);
  view->Series().SetTitle("Counter");  // red
  for (int i = 0; i <= 10; ++i) view->Series().Add(20);
  struct Made {
    const char* title;
    gui::Color color;
    bool visible;
    bool in_legend;
    bool listed;
  };
  const Made made[] = {
      {"CPU 0", gui::clBlue, true, true, true},
      {"CPU 1", 0x00FF00, true, true, true},
      {"Hidden", 0xFF00FF, false, true, false},
      {"Kernel", 0x00FFFF, true, false, false},
  };
  for (const Made& m : made) {
    LineSeries& series = view->Model().AddSeries(SeriesKind::Timed);
    series.SetTitle(m.title);
    SeriesStyle style;
    style.color = m.color;
    style.visible = m.visible;
    style.in_legend = m.in_legend;
    series.SetStyle(style);
    for (int x = 0; x <= 10; ++x) series.AddXY(x, 60);
  }
  Render();
  EXPECT_EQ(Drawn().legend.right, 0);  // none unless the style asks for one

  ChartStyle style;
  style.legend = true;
  view->SetStyle(style);
  const Image image = Render();
  const DrawnChart drawn = Drawn();
  const RECT& legend = drawn.legend;
  EXPECT_GE(legend.left, drawn.plot.right);
  EXPECT_LE(legend.right, image.width);
  EXPECT_GT(legend.bottom - legend.top, 3 * 11);  // three rows
  for (const Made& m : made) {
    SCOPED_TRACE(m.title);
    const std::uint32_t colour = InImage(m.color);
    const int in_box = image.Count(legend, [colour](std::uint32_t p) { return p == colour; });
    if (m.listed) {
      EXPECT_GE(in_box, 10);  // its line sample
    } else {
      EXPECT_EQ(in_box, 0);
    }
  }
  EXPECT_GE(image.Count(legend, Red), 10);  // the first series
  // The hidden series is not drawn in the plot either; the others are.
  EXPECT_EQ(image.Count(drawn.plot, [](std::uint32_t p) { return p == 0xFF00FFu; }), 0);
  EXPECT_GT(image.Count(drawn.plot, [](std::uint32_t p) { return p == 0xFFFF00u; }), 50);
}

// Mouse drags on the chart, in the pixels of the last drawing (the drags
// themselves: chart_mouse_test.cpp, shared with the Qt backend).
class Win32ChartMouseTest : public Win32ChartTest {
 protected:
  void SetUp() override {
    Win32ChartTest::SetUp();
    for (int i = 0; i < 100; ++i) view->Series().Add(500 + i);
    view->BottomAxis().SetMinMax(0, 60);
    view->LeftAxis().SetMinMax(0, 1000);
    Render();
    drawn = Drawn();
  }
  POINT At(double x, double y) const { return PixelOf(drawn, x, y); }

  DrawnChart drawn;
};

TEST_F(Win32ChartMouseTest, ZoomRectangleIsDrawnWhileTheLeftButtonDrags) {
  ::SetFocus(Hwnd(*view));  // as the press does: the focus frame is in every drawing below
  const Image before = Render();
  const POINT from = At(10, 800);
  const POINT to = At(30, 200);
  Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
  const Image during = Render();
  // Its edges: many pixels along the top edge differ from the plain drawing.
  int changed = 0;
  for (int x = from.x + 1; x < to.x; ++x) changed += during.At(x, from.y) != before.At(x, from.y);
  EXPECT_GT(changed, (to.x - from.x) / 4);
  Mouse(WM_LBUTTONUP, from);  // back where it started: a click, no zoom
  EXPECT_EQ(Render().pixels, before.pixels);
}

// --- The keyboard ------------------------------------------------------------------

struct Win32ChartKeyCase {
  const char* name;
  WPARAM key;
  std::pair<double, double> bottom;  // from 0-60
  std::pair<double, double> left;    // from 0-1000
};

void PrintTo(const Win32ChartKeyCase& c, std::ostream* os) { *os << c.name; }

class Win32ChartKeyTest : public Win32ChartTest, public ::testing::WithParamInterface<Win32ChartKeyCase> {
 protected:
  void SetUp() override {
    Win32ChartTest::SetUp();
    view->BottomAxis().SetMinMax(0, 60);
    view->LeftAxis().SetMinMax(0, 1000);
    for (int i = 0; i < 10; ++i) view->Series().Add(500 + i);
  }
  // A key as the window system delivers it to the focused chart.
  void Press(WPARAM key) const { ::SendMessageA(Hwnd(*view), WM_KEYDOWN, key, 1); }
};

TEST_P(Win32ChartKeyTest, KeysZoomPanAndUnzoomThroughTheModel) {
  Press(GetParam().key);
  EXPECT_EQ(view->BottomAxis().VisibleRange(), GetParam().bottom);
  EXPECT_EQ(view->LeftAxis().VisibleRange(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Win32ChartKeyTest,
    ::testing::Values(Win32ChartKeyCase{"PlusAndEquals", VK_OEM_PLUS, {15, 45}, {250, 750}},
                      Win32ChartKeyCase{"KeypadPlus", VK_ADD, {15, 45}, {250, 750}},
                      Win32ChartKeyCase{"Minus", VK_OEM_MINUS, {-30, 90}, {-500, 1500}},
                      Win32ChartKeyCase{"KeypadMinus", VK_SUBTRACT, {-30, 90}, {-500, 1500}},
                      Win32ChartKeyCase{"Zero", '0', {0, 9}, {500, 509}},
                      Win32ChartKeyCase{"Home", VK_HOME, {0, 9}, {500, 509}},
                      Win32ChartKeyCase{"Left", VK_LEFT, {-6, 54}, {0, 1000}},
                      Win32ChartKeyCase{"Right", VK_RIGHT, {6, 66}, {0, 1000}},
                      Win32ChartKeyCase{"Up", VK_UP, {0, 60}, {100, 1100}},
                      Win32ChartKeyCase{"Down", VK_DOWN, {0, 60}, {-100, 900}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Win32ChartKeyTest, OtherKeysChangeNothingAndTabAndEnterGoOnToTheWindow) {
  for (const WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}, WPARAM{'A'}, WPARAM{VK_SPACE}}) Press(key);
  EXPECT_EQ(view->BottomAxis().VisibleRange(), std::make_pair(0.0, 60.0));
  // The dialog manager gives the chart the arrows and characters only.
  const LRESULT wants = ::SendMessageA(Hwnd(*view), WM_GETDLGCODE, 0, 0);
  EXPECT_EQ(wants & (DLGC_WANTARROWS | DLGC_WANTCHARS), DLGC_WANTARROWS | DLGC_WANTCHARS);
  EXPECT_EQ(wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS), 0);
}

TEST_F(Win32ChartKeyTest, TabReachesTheChartAndItsFocusFrameIsDrawn) {
  gui::Button before(*form);
  before.SetBounds(0, 0, 10, 10);
  form->Show();
  const HWND window = Hwnd(*form);
  EXPECT_EQ(::GetNextDlgTabItem(window, Hwnd(before), FALSE), Hwnd(*view));
  const Image plain = Render();
  ::SetFocus(Hwnd(*view));
  ASSERT_EQ(::GetFocus(), Hwnd(*view));
  const Image framed = Render();
  // The frame along the edges, one pixel in.
  int changed = 0;
  for (int x = 2; x < plain.width - 2; ++x) changed += plain.At(x, 1) != framed.At(x, 1);
  EXPECT_GT(changed, plain.width / 4);
  form->Close();
}

}  // namespace
}  // namespace tarvo::chart
