// The chart view of Windows: a window of our own that draws the model with
// GDI: the title, the axes' titles and labels with their ticks, the grid, the
// series with their bands (as the view's plan of the drawing says: only the
// points in view and their neighbours), the legend when the style asks for
// it, and the zoom rectangle while the left button drags it.
#include "platform/chart/chart_view_win32.h"

#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/chart/axis_ticks.h"
#include "platform/chart/chart_native.h"
#include "platform/gui/accessibility_win32.h"
#include "platform/gui/controls_win32.h"
#include "platform/text/format.h"

namespace tarvo::chart {

namespace {

using gui::win32::BrushFor;
using gui::win32::FontFor;
using gui::win32::ToColorRef;
using win32::DrawnChart;
using win32::PixelOf;

constexpr int kMargin = 4;
constexpr int kTickLength = 4;
constexpr int kLabelPixelHeight = 11;
constexpr const char* kLabelFace = "Arial";

// The keys of the chart's keyboard, as Windows names them.
std::optional<ViewKey> ViewKeyFor(WPARAM key) {
  switch (key) {
    case VK_ADD:
    case VK_OEM_PLUS:  // "=" and "+"
      return ViewKey::ZoomIn;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      return ViewKey::ZoomOut;
    case '0':
    case VK_NUMPAD0:
    case VK_HOME:
      return ViewKey::Unzoom;
    case VK_LEFT:
      return ViewKey::PanLeft;
    case VK_RIGHT:
      return ViewKey::PanRight;
    case VK_UP:
      return ViewKey::PanUp;
    case VK_DOWN:
      return ViewKey::PanDown;
    default:
      return std::nullopt;
  }
}
constexpr COLORREF kGridColour = RGB(0xC0, 0xC0, 0xC0);
// GDI takes coordinates within about ±2^15 reliably.
constexpr double kFarthestPixel = 30000.0;

// The axis title font turned a quarter left, for the left axis.
HFONT UprightFont(const char* name, int pixel_height) {
  static std::map<std::pair<std::string, int>, HFONT> fonts;
  auto [it, added] = fonts.try_emplace({name, pixel_height}, nullptr);
  if (added) {
    it->second =
        ::CreateFontA(-pixel_height, 0, 900, 900, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name);
  }
  return it->second;
}

SIZE TextExtent(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  if (!text.empty()) ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

void DrawTextAt(HDC dc, int x, int y, const std::string& text) {
  ::TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// A label: as many decimals as the step needs, none for whole steps.
std::string LabelText(double value, double step) {
  int decimals = 0;
  if (step > 0.0 && step < 1.0)
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

int ToPixel(double value) {
  return static_cast<int>(std::lround(std::clamp(value, -kFarthestPixel, kFarthestPixel)));
}

// A colour of the class library as GDI shows it, in plain 0x00BBGGRR.
gui::Color PlainColor(gui::Color color) { return static_cast<gui::Color>(ToColorRef(color)); }

// The pen of a series' line. GDI's own dashes are long (18 pixels on, 6
// off), so a dashed series looked solid over the few pixels of its legend
// sample; the pen takes the pattern that the Qt view draws instead (in units
// of the line's width: a dash 4 on and 2 off, a dot 1 and 2), so the two
// systems draw the same lines.
HPEN LinePen(const SeriesLook& look) {
  static constexpr DWORD kDash[] = {4, 2};
  static constexpr DWORD kDot[] = {1, 2};
  static constexpr DWORD kDashDot[] = {4, 2, 1, 2};
  std::span<const DWORD> pattern;
  switch (look.line_style) {
    case LineStyle::Dash:
      pattern = kDash;
      break;
    case LineStyle::Dot:
      pattern = kDot;
      break;
    case LineStyle::DashDot:
      pattern = kDashDot;
      break;
    case LineStyle::Solid:
      break;
  }
  if (pattern.empty()) return ::CreatePen(PS_SOLID, look.width, look.line);
  const DWORD width = static_cast<DWORD>(std::max(1, look.width));
  DWORD scaled[std::size(kDashDot)] = {};
  for (std::size_t i = 0; i < pattern.size(); ++i) scaled[i] = pattern[i] * width;
  LOGBRUSH brush{BS_SOLID, look.line, 0};
  // A geometric pen, whose pattern is in pixels (a cosmetic pen's is in the
  // device's style units, three pixels each here).
  return ::ExtCreatePen(static_cast<DWORD>(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_ROUND),
                        width, &brush, static_cast<DWORD>(pattern.size()), scaled);
}

// A series in the legend: its title and how its line looks.
struct LegendEntry {
  std::string title;
  SeriesLook look;
};

class Win32Chart : public gui::win32::Win32Control, public NativeChart {
 public:
  Win32Chart(gui::Container& parent, ChartView& owner)
      : Win32Control(owner, dynamic_cast<Win32Control*>(parent.Native())), view_(owner) {
    RegisterOwnClass("TarvoChart");
    // A tab stop of its own, for its keyboard (its scroll buttons are pressed
    // with the mouse; the arrow keys pan the same way).
    CreateOwn("TarvoChart", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0, ParentHandle());
    Attach(Handle());
    // To screen readers a chart (a window of its own class is a plain client
    // area to the system); its description follows every drawing.
    gui::win32::SetWindowAccessibleRole(Handle(), ROLE_SYSTEM_CHART);
  }

  void ModelChanged() override {
    // Many changes, one repaint: the window is marked once until it is drawn.
    if (Handle() == nullptr || repaint_pending_) return;
    repaint_pending_ = true;
    ::InvalidateRect(Handle(), nullptr, FALSE);
  }
  // Drawn from the model with the next repaint.
  void PointAdded(std::size_t /*series*/, std::size_t /*index*/) override {}
  void StyleChanged() override { ModelChanged(); }

  void RepaintNow() override {
    // A chart that cannot be seen draws nothing now; it is drawn when shown.
    if (!Drawable() || !::IsWindowVisible(Handle())) return;
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }

  bool Drawable() const override {
    if (Handle() == nullptr) return false;
    RECT area;
    ::GetClientRect(Handle(), &area);
    if (area.right <= 0 || area.bottom <= 0) return false;
    // Shown within its window: it and its containers, not the window itself.
    const HWND root = ::GetAncestor(Handle(), GA_ROOT);
    for (HWND h = Handle(); h != nullptr && h != root; h = ::GetParent(h)) {
      if ((::GetWindowLongPtrA(h, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    }
    return true;
  }

  void Release() override { released_ = true; }

  std::pair<double, double> ToData(int x, int y) const override {
    const RECT& plot = drawn_.plot;
    const double width = std::max<double>(plot.right - plot.left, 1.0);
    const double height = std::max<double>(plot.bottom - plot.top, 1.0);
    return {drawn_.x_low + (x - plot.left) * (drawn_.x_high - drawn_.x_low) / width,
            drawn_.y_low + (plot.bottom - y) * (drawn_.y_high - drawn_.y_low) / height};
  }

  void ShowZoomRectangle(int x0, int y0, int x1, int y1) override {
    zoom_ = RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    ModelChanged();
  }

  void HideZoomRectangle() override {
    zoom_.reset();
    ModelChanged();
  }

  const std::optional<DrawnChart>& Drawing() const { return drawing_; }

 protected:
  LRESULT Message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override {
    if (released_) return 0;  // the view is going
    switch (message) {
      case WM_ERASEBKGND:
        handled = true;  // the drawing covers everything
        return 1;
      case WM_PAINT: {
        repaint_pending_ = false;
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(Handle(), &paint);
        RECT area;
        ::GetClientRect(Handle(), &area);
        // Drawn off screen first, so that a repaint does not flicker, into a
        // canvas that keeps the drawing: a repaint for which nothing changed
        // but points added at the ends of the series draws only the strip
        // where the lines grew (a whole drawing, clipped to it), and one for
        // which nothing changed at all draws nothing.
        const int width = std::max<LONG>(area.right, 1);
        const int height = std::max<LONG>(area.bottom, 1);
        if (canvas_ == nullptr || canvas_width_ != width || canvas_height_ != height) {
          ReleaseCanvas();
          canvas_ = ::CreateCompatibleDC(dc);
          canvas_bitmap_ = ::CreateCompatibleBitmap(dc, width, height);
          canvas_old_ = ::SelectObject(canvas_, canvas_bitmap_);
          canvas_width_ = width;
          canvas_height_ = height;
        }
        const DrawingPlan& plan = view_.PlanDrawing();
        Frame frame = FrameNow(area.right, area.bottom, plan);
        const std::optional<RECT> strip = canvas_frame_ ? StripSince(*canvas_frame_, frame) : std::nullopt;
        if (!strip) {
          Draw(canvas_, area.right, area.bottom, plan);
          ++whole_drawings_;
        } else if (strip->left < strip->right) {
          DrawStrip(canvas_, *strip, plan);
        }
        canvas_frame_ = std::move(frame);
        ::BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
                 paint.rcPaint.bottom - paint.rcPaint.top, canvas_, paint.rcPaint.left, paint.rcPaint.top,
                 SRCCOPY);
        ::EndPaint(Handle(), &paint);
        handled = true;
        return 0;
      }
      case WM_PRINTCLIENT: {
        RECT area;
        ::GetClientRect(Handle(), &area);
        Draw(reinterpret_cast<HDC>(wparam), area.right, area.bottom, view_.PlanDrawing());
        handled = true;
        return 0;
      }
      case WM_GETDLGCODE:
        // The arrow keys and characters come to the chart, Tab and Enter go on
        // to the window.
        handled = true;
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_KEYDOWN:
        if (const std::optional<ViewKey> key = ViewKeyFor(wparam)) {
          view_.KeyPressed(*key);
          handled = true;
          return 0;
        }
        return Win32Control::Message(message, wparam, lparam, handled);
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        ModelChanged();  // the focus frame
        return Win32Control::Message(message, wparam, lparam, handled);
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        ::SetFocus(Handle());
        ::SetCapture(Handle());
        view_.MousePressed(message == WM_LBUTTONDOWN ? MouseButton::Left : MouseButton::Right,
                           GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        handled = true;
        return 0;
      case WM_MOUSEMOVE:
        view_.MouseMoved(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        handled = true;
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        if (::GetCapture() == Handle()) ::ReleaseCapture();
        view_.MouseReleased(message == WM_LBUTTONUP ? MouseButton::Left : MouseButton::Right,
                            GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        handled = true;
        return 0;
      default:
        return Win32Control::Message(message, wparam, lparam, handled);
    }
  }

 private:
  // Everything a drawing shows but the points: a drawing with the same frame
  // differs from the one before only where the lines grew.
  struct Frame {
    int width = 0, height = 0;
    ChartStyle style;
    std::string title, bottom_title, left_title;
    double bottom_increment = 0, left_increment = 0;
    std::pair<double, double> x, y;
    bool focused = false;
    std::optional<std::pair<POINT, POINT>> zoom;
    struct Series {
      std::uint64_t generation = 0;
      std::size_t count = 0;
      SeriesStyle style;
      SeriesLook look;
      std::string title;
      bool visible = false;
      PointSpan span;
    };
    std::vector<Series> series;
  };

  Frame FrameNow(int width, int height, const DrawingPlan& plan) const {
    const Chart& chart = view_.Model();
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.style = view_.Style();
    frame.title = chart.Title();
    frame.bottom_title = chart.BottomAxis().Title();
    frame.left_title = chart.LeftAxis().Title();
    frame.bottom_increment = chart.BottomAxis().Increment();
    frame.left_increment = chart.LeftAxis().Increment();
    frame.x = plan.x;
    frame.y = plan.y;
    frame.focused = ::GetFocus() == Handle();
    if (zoom_)
      frame.zoom = std::make_pair(POINT{zoom_->left, zoom_->top}, POINT{zoom_->right, zoom_->bottom});
    for (std::size_t i = 0; i < chart.SeriesCount(); ++i) {
      const LineSeries& series = chart.SeriesAt(i);
      frame.series.push_back({series.Generation(), series.Count(), series.Style(),
                              view_.LookOf(i, PlainColor), series.Title(), series.Visible(),
                              i < plan.spans.size() ? plan.spans[i] : PointSpan{}});
    }
    return frame;
  }

  // The part of the plotting area that differs between the drawing of
  // `before` and that of `now` when only points were added at the ends of
  // the series (empty when none was); none when more changed.
  std::optional<RECT> StripSince(const Frame& before, const Frame& now) const {
    const auto same_style = [](const ChartStyle& a, const ChartStyle& b) {
      return a.background == b.background && a.series_color == b.series_color &&
             a.axis_title_color == b.axis_title_color && a.axis_title_font == b.axis_title_font &&
             a.axis_title_pixel_height == b.axis_title_pixel_height && a.tick_color == b.tick_color &&
             a.legend == b.legend && a.legend_below == b.legend_below;
    };
    const auto same_point = [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; };
    const bool same_zoom = before.zoom.has_value() == now.zoom.has_value() &&
                           (!now.zoom || (same_point(before.zoom->first, now.zoom->first) &&
                                          same_point(before.zoom->second, now.zoom->second)));
    if (before.width != now.width || before.height != now.height || !same_style(before.style, now.style) ||
        before.title != now.title || before.bottom_title != now.bottom_title ||
        before.left_title != now.left_title || before.bottom_increment != now.bottom_increment ||
        before.left_increment != now.left_increment || before.x != now.x || before.y != now.y ||
        before.focused != now.focused || !same_zoom || now.zoom ||
        before.series.size() != now.series.size()) {
      return std::nullopt;
    }
    const Chart& chart = view_.Model();
    int first_pixel = std::numeric_limits<int>::max();
    int last_pixel = std::numeric_limits<int>::min();
    int widest = 1;
    for (std::size_t i = 0; i < now.series.size(); ++i) {
      const Frame::Series& a = before.series[i];
      const Frame::Series& b = now.series[i];
      if (a.generation != b.generation || b.count < a.count || !(a.style == b.style) || !(a.look == b.look) ||
          a.title != b.title || a.visible != b.visible || a.span.first != b.span.first ||
          b.span.last < a.span.last) {
        return std::nullopt;
      }
      if (b.count == a.count) continue;
      // From the last point drawn (the line's new segment starts there) to the newest.
      const LineSeries& series = chart.SeriesAt(i);
      const POINT from = win32::PixelOf(drawn_, series.XValue(a.count > 0 ? a.count - 1 : 0), drawn_.y_low);
      const POINT to = win32::PixelOf(drawn_, series.XValue(b.count - 1), drawn_.y_low);
      first_pixel = std::min<int>(first_pixel, from.x);
      last_pixel = std::max<int>(last_pixel, to.x);
      widest = std::max(widest, b.look.width);
    }
    if (first_pixel > last_pixel) return RECT{0, 0, 0, 0};
    // A line of any width and the band's columns: a few pixels either side,
    // within the plotting area (its frame included).
    const RECT& plot = drawn_.plot;
    const RECT strip{std::max<int>(plot.left, first_pixel - widest - 4), plot.top,
                     std::min<int>(plot.right + 1, last_pixel + widest + 5), plot.bottom + 1};
    if (strip.left >= strip.right) return RECT{0, 0, 0, 0};
    return strip;
  }

  void ReleaseCanvas() {
    canvas_frame_.reset();
    if (canvas_ == nullptr) return;
    ::SelectObject(canvas_, canvas_old_);
    ::DeleteObject(canvas_bitmap_);
    ::DeleteDC(canvas_);
    canvas_ = nullptr;
  }

  // The back wall's grid and frame, and the bottom axis's ticks (the parts
  // of a drawing, besides the series, that lie in the plotting area); the
  // ticks' pen stays selected.
  static void DrawBackWall(HDC dc, const DrawnChart& drawn, const ChartStyle& style, HPEN grid, HPEN frame,
                           HPEN ticks) {
    const RECT& plot = drawn.plot;
    ::SelectObject(dc, grid);
    ::SetBkColor(dc, ToColorRef(style.background));
    for (double value : drawn.x_labels) {
      const POINT p = PixelOf(drawn, value, drawn.y_low);
      ::MoveToEx(dc, p.x, plot.top, nullptr);
      ::LineTo(dc, p.x, plot.bottom);
    }
    for (double value : drawn.y_labels) {
      const POINT p = PixelOf(drawn, drawn.x_low, value);
      ::MoveToEx(dc, plot.left, p.y, nullptr);
      ::LineTo(dc, plot.right, p.y);
    }
    ::SelectObject(dc, frame);
    ::Rectangle(dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
    ::SelectObject(dc, ticks);
    for (double value : drawn.x_labels) {
      const POINT p = PixelOf(drawn, value, drawn.y_low);
      ::MoveToEx(dc, p.x, plot.bottom, nullptr);
      ::LineTo(dc, p.x, plot.bottom + kTickLength);
    }
  }

  // The strip of the plotting area where lines grew, drawn again from the
  // last drawing's layout: the back wall and the series, clipped to it.
  void DrawStrip(HDC dc, const RECT& strip, const DrawingPlan& plan) {
    const ChartStyle& style = view_.Style();
    const Chart& chart = view_.Model();
    std::vector<SeriesLook> looks;
    looks.reserve(chart.SeriesCount());
    for (std::size_t i = 0; i < chart.SeriesCount(); ++i) looks.push_back(view_.LookOf(i, PlainColor));
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
    ::FillRect(dc, &strip, BrushFor(ToColorRef(style.background)));
    ::SetBkMode(dc, TRANSPARENT);
    const HPEN grid = ::CreatePen(PS_DOT, 1, kGridColour);
    const HPEN frame = ::CreatePen(PS_SOLID, 1, kGridColour);
    const HPEN ticks = ::CreatePen(PS_SOLID, 1, ToColorRef(style.tick_color));
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    DrawBackWall(dc, drawn_, style, grid, frame, ticks);
    DrawSeries(dc, drawn_, plan, looks, chart);
    ::RestoreDC(dc, saved);
    ::DeleteObject(grid);
    ::DeleteObject(frame);
    ::DeleteObject(ticks);
  }

  // The series as planned: the points in view and one on each side, so that
  // the lines run to the edges; nothing outside the plotting area. The bands
  // first, under every line.
  static void DrawSeries(HDC dc, const DrawnChart& drawn, const DrawingPlan& plan,
                         const std::vector<SeriesLook>& looks, const Chart& chart) {
    const RECT& plot = drawn.plot;
    const auto [x_low, x_high] = plan.x;
    const auto [y_low, y_high] = plan.y;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, plot.left, plot.top, plot.right + 1, plot.bottom + 1);
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::SetPolyFillMode(dc, WINDING);
    std::vector<POINT> points;
    std::vector<BandColumn> columns;
    const double x_scale = (plot.right - plot.left) / (x_high - x_low);
    const double y_scale = -(plot.bottom - plot.top) / (y_high - y_low);
    const PixelMap x_map{plot.left - x_low * x_scale, x_scale};
    const PixelMap y_map{plot.bottom - y_low * y_scale, y_scale};
    for (std::size_t i = 0; i < chart.SeriesCount() && i < plan.spans.size(); ++i) {
      if (plan.spans[i].Empty() || !looks[i].band_shown) continue;
      BandColumns(chart.SeriesAt(i), plan.spans[i], x_map, y_map, plot.left, plot.right, columns);
      if (columns.empty()) continue;
      // The columns as one outline of steps: along the tops, back along the
      // bottoms; a column covers the rows whose middles lie in the band.
      points.clear();
      const auto rows = [](const BandColumn& column) {
        const int first_row = ToPixel(std::ceil(column.top));
        return std::make_pair(first_row, std::max(first_row, ToPixel(std::floor(column.bottom)) + 1));
      };
      for (const BandColumn& column : columns) {
        const int upper = rows(column).first;
        points.push_back(POINT{column.column, upper});
        points.push_back(POINT{column.column + 1, upper});
      }
      for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
        const int lower = rows(*column).second;
        points.push_back(POINT{column->column + 1, lower});
        points.push_back(POINT{column->column, lower});
      }
      const HBRUSH band = ::CreateSolidBrush(looks[i].band);
      const HGDIOBJ previous = ::SelectObject(dc, band);
      ::Polygon(dc, points.data(), static_cast<int>(points.size()));
      ::SelectObject(dc, previous);
      ::DeleteObject(band);
    }
    for (std::size_t i = 0; i < chart.SeriesCount() && i < plan.spans.size(); ++i) {
      const LineSeries& series = chart.SeriesAt(i);
      const PointSpan span = plan.spans[i];
      if (span.Empty()) continue;
      points.clear();
      for (std::ptrdiff_t p = span.first; p <= span.last; ++p) {
        const auto at = static_cast<std::size_t>(p);
        points.push_back(PixelOf(drawn, series.XValue(at), series.YValue(at)));
      }
      if (points.size() == 1) {
        ::SetPixel(dc, points[0].x, points[0].y, looks[i].line);
        continue;
      }
      const HPEN line = LinePen(looks[i]);
      const HGDIOBJ previous = ::SelectObject(dc, line);
      ::Polyline(dc, points.data(), static_cast<int>(points.size()));
      ::SelectObject(dc, previous);
      ::DeleteObject(line);
    }
    ::RestoreDC(dc, saved);
  }

  void Draw(HDC dc, int width, int height, const DrawingPlan& plan) {
    const ChartStyle& style = view_.Style();
    const Chart& chart = view_.Model();
    RECT area{0, 0, width, height};
    ::FillRect(dc, &area, BrushFor(ToColorRef(style.background)));
    ::SetBkMode(dc, TRANSPARENT);

    const HFONT label_font = FontFor(kLabelFace, kLabelPixelHeight);
    const HFONT title_font = FontFor(style.axis_title_font, style.axis_title_pixel_height);
    const HGDIOBJ old_font = ::SelectObject(dc, label_font);
    const int label_height = TextExtent(dc, "0").cy;
    ::SelectObject(dc, title_font);
    const int title_height = TextExtent(dc, "Mg").cy;

    // What this drawing shows: the ranges as drawn and the points to draw.
    const auto [x_low, x_high] = plan.x;
    const auto [y_low, y_high] = plan.y;
    const std::string& bottom_title = chart.BottomAxis().Title();
    const std::string& left_title = chart.LeftAxis().Title();
    std::vector<SeriesLook> looks;
    looks.reserve(chart.SeriesCount());
    std::vector<LegendEntry> legend;
    for (std::size_t i = 0; i < chart.SeriesCount(); ++i) {
      looks.push_back(view_.LookOf(i, PlainColor));
      const LineSeries& series = chart.SeriesAt(i);
      if (style.legend && series.Visible() && series.Style().in_legend)
        legend.push_back({series.Title(), looks[i]});
    }

    // A legend under the plotting area takes rows at the bottom.
    const bool legend_below = style.legend_below && !legend.empty();
    LegendGrid legend_grid;
    int legend_entry = 0;
    if (legend_below) {
      ::SelectObject(dc, label_font);
      for (const LegendEntry& entry : legend)
        legend_entry = std::max<int>(legend_entry, TextExtent(dc, entry.title).cx + 30);
      legend_grid = LegendBelow(static_cast<int>(legend.size()), legend_entry, width - 2 * kMargin - 6);
    }
    const int legend_height = legend_below ? legend_grid.rows * (label_height + 2) + 6 + kMargin : 0;

    // The frame of the plotting area: the title above, the left axis's title
    // and labels to the left, the bottom axis's labels and title below.
    const int top = kMargin + (chart.Title().empty() ? label_height / 2 : title_height + kMargin);
    const int bottom = height - kMargin - legend_height - (bottom_title.empty() ? 0 : title_height + 2) -
                       label_height - 2 - kTickLength;
    ::SelectObject(dc, label_font);
    const int digit = TextExtent(dc, "0").cx;
    const double left_increment = chart.LeftAxis().Increment();
    const double y_step =
        left_increment > 0.0 ? LabelStep(y_low, y_high, left_increment, bottom - top, label_height / 2.0,
                                         [label_height](double) { return static_cast<double>(label_height); })
                             : RoundLabelStep(y_low, y_high, bottom - top, label_height * 1.5);
    const std::vector<double> y_values = LabelValues(y_low, y_high, y_step);
    // Grouped as the program writes figures for people, when the style asks for it.
    const auto label = [grouped = style.grouped_labels](double value, double step) {
      return grouped ? GroupedLabel(value, step, text::CurrentFormatSettings()) : LabelText(value, step);
    };
    int widest_y = 0;
    for (double value : y_values) widest_y = std::max<int>(widest_y, TextExtent(dc, label(value, y_step)).cx);
    const int left = kMargin + (left_title.empty() ? 0 : title_height + kMargin) + widest_y + 2 + kTickLength;
    const double bottom_increment = chart.BottomAxis().Increment();
    // The widest label of a step: its labels at the ends of the range.
    const auto x_room = [&](double step) {
      double widest = 0;
      for (double value : LabelValues(x_low, x_high, step)) {
        widest = std::max<double>(widest, TextExtent(dc, label(value, step)).cx);
      }
      return widest;
    };
    const int widest_x = static_cast<int>(std::max(TextExtent(dc, label(x_low, bottom_increment)).cx,
                                                   TextExtent(dc, label(x_high, bottom_increment)).cx));
    int legend_width = 0;
    if (!legend_below) {
      for (const LegendEntry& entry : legend)
        legend_width = std::max<int>(legend_width, TextExtent(dc, entry.title).cx + 30);
    }
    const int right = width - kMargin - std::max(widest_x / 2, 4) - legend_width;
    const RECT plot{left, top, std::max(right, left), std::max(bottom, top)};
    const double x_step =
        bottom_increment > 0.0
            ? LabelStep(x_low, x_high, bottom_increment, plot.right - plot.left, digit, x_room)
            : RoundLabelStep(x_low, x_high, plot.right - plot.left, widest_x + digit);
    const std::vector<double> x_values = LabelValues(x_low, x_high, x_step);

    DrawnChart drawn;
    drawn.plot = plot;
    drawn.x_low = x_low;
    drawn.x_high = x_high;
    drawn.y_low = y_low;
    drawn.y_high = y_high;
    drawn.x_labels = x_values;
    drawn.y_labels = y_values;
    for (double value : x_values) drawn.x_texts.push_back(label(value, x_step));
    for (double value : y_values) drawn.y_texts.push_back(label(value, y_step));
    drawn_ = drawn;

    // Grid and frame of the back wall, the bottom axis's ticks.
    const HPEN grid = ::CreatePen(PS_DOT, 1, kGridColour);
    const HPEN frame = ::CreatePen(PS_SOLID, 1, kGridColour);
    const HPEN ticks = ::CreatePen(PS_SOLID, 1, ToColorRef(style.tick_color));
    const HGDIOBJ old_pen = ::SelectObject(dc, grid);
    const HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    DrawBackWall(dc, drawn, style, grid, frame, ticks);

    // Labels, and the left axis's ticks.
    ::SelectObject(dc, label_font);
    ::SetTextColor(dc, ToColorRef(style.tick_color));
    for (double value : x_values) {
      const POINT p = PixelOf(drawn, value, y_low);
      const std::string text = label(value, x_step);
      DrawTextAt(dc, p.x - TextExtent(dc, text).cx / 2, plot.bottom + kTickLength + 1, text);
    }
    for (double value : y_values) {
      const POINT p = PixelOf(drawn, x_low, value);
      ::MoveToEx(dc, plot.left - kTickLength, p.y, nullptr);
      ::LineTo(dc, plot.left, p.y);
      const std::string text = label(value, y_step);
      const SIZE size = TextExtent(dc, text);
      DrawTextAt(dc, plot.left - kTickLength - 2 - size.cx, p.y - size.cy / 2, text);
    }

    // Titles.
    ::SetTextColor(dc, ToColorRef(style.axis_title_color));
    ::SelectObject(dc, title_font);
    if (!chart.Title().empty()) {
      DrawTextAt(dc, (width - TextExtent(dc, chart.Title()).cx) / 2, kMargin, chart.Title());
    }
    if (!bottom_title.empty()) {
      DrawTextAt(dc, (plot.left + plot.right - TextExtent(dc, bottom_title).cx) / 2,
                 height - kMargin - legend_height - title_height, bottom_title);
    }
    if (!left_title.empty()) {
      const int length = TextExtent(dc, left_title).cx;
      ::SelectObject(dc, UprightFont(style.axis_title_font, style.axis_title_pixel_height));
      DrawTextAt(dc, kMargin, (plot.top + plot.bottom + length) / 2, left_title);
    }

    DrawSeries(dc, drawn, plan, looks, chart);
    ::SelectObject(dc, ticks);

    if (legend_below) {
      const RECT legend_area{kMargin, height - legend_height, width - kMargin, height - kMargin};
      drawn.legend = DrawLegendBelow(dc, legend_area, legend, legend_grid, legend_entry, style);
    } else if (!legend.empty()) {
      drawn.legend = DrawLegend(dc, plot, legend, style);
    }

    if (zoom_) ::DrawFocusRect(dc, &*zoom_);
    // The focus frame: the keys now work on the chart.
    if (::GetFocus() == Handle() && Handle() != nullptr) {
      const RECT inner{1, 1, width - 1, height - 1};
      ::DrawFocusRect(dc, &inner);
    }

    ::SelectObject(dc, old_pen);
    ::SelectObject(dc, old_brush);
    ::SelectObject(dc, old_font);
    ::DeleteObject(grid);
    ::DeleteObject(frame);
    ::DeleteObject(ticks);
    drawing_ = drawn;
  }

  // The legend box right of the plotting area: a line of each series' look
  // and its title, one row each.
  static RECT DrawLegend(HDC dc, const RECT& plot, const std::vector<LegendEntry>& entries,
                         const ChartStyle& style) {
    ::SelectObject(dc, FontFor(kLabelFace, kLabelPixelHeight));
    int widest = 0;
    int row = 0;
    for (const LegendEntry& entry : entries) {
      const SIZE size = TextExtent(dc, entry.title.empty() ? std::string("0") : entry.title);
      widest = std::max<int>(widest, entry.title.empty() ? 0 : size.cx);
      row = std::max<int>(row, size.cy + 2);
    }
    const int rows = static_cast<int>(entries.size());
    const RECT box{plot.right + 4, plot.top, plot.right + 4 + widest + 26, plot.top + rows * row + 4};
    ::Rectangle(dc, box.left, box.top, box.right, box.bottom);
    ::SetTextColor(dc, ToColorRef(style.tick_color));
    for (int i = 0; i < rows; ++i) {
      const LegendEntry& entry = entries[static_cast<std::size_t>(i)];
      const int top = box.top + 3 + i * row;
      const int middle = top + (row - 2) / 2;
      const HPEN line = LinePen(entry.look);
      const HGDIOBJ old = ::SelectObject(dc, line);
      ::MoveToEx(dc, box.left + 3, middle, nullptr);
      ::LineTo(dc, box.left + 19, middle);
      ::SelectObject(dc, old);
      ::DeleteObject(line);
      DrawTextAt(dc, box.left + 22, top, entry.title);
    }
    return box;
  }

  // The legend in rows under the plotting area: the entries side by side in
  // the grid's columns, filled row by row.
  static RECT DrawLegendBelow(HDC dc, const RECT& area, const std::vector<LegendEntry>& entries,
                              const LegendGrid& grid, int entry_width, const ChartStyle& style) {
    ::SelectObject(dc, FontFor(kLabelFace, kLabelPixelHeight));
    const int row = TextExtent(dc, "0").cy + 2;
    const RECT box{area.left, area.top, area.right, area.top + grid.rows * row + 6};
    ::Rectangle(dc, box.left, box.top, box.right, box.bottom);
    ::SetTextColor(dc, ToColorRef(style.tick_color));
    const int column_width =
        std::max<int>(entry_width, static_cast<int>(box.right - box.left - 6) / std::max(grid.columns, 1));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const LegendEntry& entry = entries[i];
      const int left =
          box.left + 3 + static_cast<int>(i % static_cast<std::size_t>(grid.columns)) * column_width;
      const int top = box.top + 3 + static_cast<int>(i / static_cast<std::size_t>(grid.columns)) * row;
      const int middle = top + (row - 2) / 2;
      const HPEN line = LinePen(entry.look);
      const HGDIOBJ old = ::SelectObject(dc, line);
      ::MoveToEx(dc, left, middle, nullptr);
      ::LineTo(dc, left + 16, middle);
      ::SelectObject(dc, old);
      ::DeleteObject(line);
      DrawTextAt(dc, left + 19, top, entry.title);
    }
    return box;
  }

  ChartView& view_;
  DrawnChart drawn_;                   // the layout in force (mouse mapping)
  std::optional<DrawnChart> drawing_;  // the last finished drawing
  std::optional<RECT> zoom_;
  bool repaint_pending_ = false;  // the window is marked for a repaint
  bool released_ = false;
  // The drawing kept off screen, and what it shows.
  HDC canvas_ = nullptr;
  HBITMAP canvas_bitmap_ = nullptr;
  HGDIOBJ canvas_old_ = nullptr;
  int canvas_width_ = 0, canvas_height_ = 0;
  std::optional<Frame> canvas_frame_;

 public:
  ~Win32Chart() override { ReleaseCanvas(); }
  // Drawings of the whole chart into the canvas (not those of the strip alone).
  int WholeDrawings() const { return whole_drawings_; }

 private:
  int whole_drawings_ = 0;
};

}  // namespace

std::unique_ptr<NativeChart> MakeNativeChart(gui::Container& parent, ChartView& owner) {
  return std::make_unique<Win32Chart>(parent, owner);
}

namespace win32 {

int WholeDrawings(const ChartView& view) {
  const auto* chart = dynamic_cast<const Win32Chart*>(view.Native());
  return chart == nullptr ? 0 : chart->WholeDrawings();
}

std::optional<DrawnChart> LastDrawing(const ChartView& view) {
  const auto* chart = dynamic_cast<const Win32Chart*>(view.Native());
  if (chart == nullptr) return std::nullopt;
  return chart->Drawing();
}

POINT PixelOf(const DrawnChart& drawn, double x, double y) {
  const RECT& plot = drawn.plot;
  const double px = plot.left + (x - drawn.x_low) / (drawn.x_high - drawn.x_low) * (plot.right - plot.left);
  const double py = plot.bottom - (y - drawn.y_low) / (drawn.y_high - drawn.y_low) * (plot.bottom - plot.top);
  return POINT{ToPixel(px), ToPixel(py)};
}

}  // namespace win32

}  // namespace tarvo::chart
