// How a series is drawn, on each backend: its own colour or the view's, the
// band's own colour or the line's blended towards the background, the band
// only where the series has one and shows it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "tests/platform/chart/chart_test_support.h"

namespace tarvo::chart {
namespace {

// Each channel is share times the first colour plus the rest of the second, rounded to the nearest
// whole number: 0xB2 (178) at 0.3 towards 255 gives 53.4 + 178.5 = 231.9, so 0xE8. A share of 1
// returns the first colour, a share of 0 the second.
TEST(BlendTest, MixesChannelByChannel) {
  struct Case {
    gui::Color a, b;
    double share;
    gui::Color expected;
  };
  const Case cases[] = {
      {0x0000FF, 0xFFFFFF, 0.3, 0xB3B3FF},  // red towards white: 0.7 * 255 = 178.5 → 179
      {0xB27200, 0xFFFFFF, 0.3, 0xE8D5B3},  // Okabe-Ito blue towards white
      {0x123456, 0xABCDEF, 1.0, 0x123456}, {0x123456, 0xABCDEF, 0.0, 0xABCDEF},
      {0xFFFFFF, 0x000000, 0.5, 0x808080},
  };
  for (const Case& c : cases) EXPECT_EQ(Blend(c.a, c.b, c.share), c.expected) << std::hex << c.a;
}

TEST(SeriesLookTest, FillsInTheViewsColoursWhereTheSeriesHasNone) {
  testing::SharedTestApplication();
  gui::Form form;
  form.SetBounds(0, 0, 408, 327);
  ChartView view(form);
  ChartStyle chart_style;
  chart_style.series_color = gui::clBlue;
  chart_style.background = gui::clBtnFace;  // a system colour, made plain by the backend
  view.SetStyle(chart_style);
  // LookOf must send colours through the function it is given before it blends. The band colours
  // expected below are worked out from kFace, so blending with clBtnFace itself would miss them.
  constexpr gui::Color kFace = 0x303030;
  const auto plain = [](gui::Color color) { return color == gui::clBtnFace ? kFace : color; };

  struct Case {
    const char* name;
    bool band;
    SeriesStyle style;
    SeriesLook expected;
  };
  SeriesStyle own;
  own.color = 0x00FF00;
  own.line = LineStyle::Dash;
  own.width = 3;
  // A copy of own, so the two cases differ in the band colour alone: the band is then taken as
  // given, unblended, and the line stays green.
  SeriesStyle own_band = own;
  own_band.band_color = 0x0000FF;
  SeriesStyle band_hidden;
  band_hidden.band_shown = false;
  SeriesStyle no_width;
  no_width.width = 0;
  SeriesStyle face;
  face.color = gui::clBtnFace;
  // The band's colour is expected even where the last field says no band is drawn.
  const Case cases[] = {
      {"the view's colour",
       false,
       {},
       {0xFF0000, Blend(0xFF0000, kFace, kBandShare), LineStyle::Solid, 1, false}},
      {"with its band", true, {}, {0xFF0000, Blend(0xFF0000, kFace, kBandShare), LineStyle::Solid, 1, true}},
      {"its own colour and line",
       true,
       own,
       {0x00FF00, Blend(0x00FF00, kFace, kBandShare), LineStyle::Dash, 3, true}},
      {"its own band colour", true, own_band, {0x00FF00, 0x0000FF, LineStyle::Dash, 3, true}},
      {"the band hidden",
       true,
       band_hidden,
       {0xFF0000, Blend(0xFF0000, kFace, kBandShare), LineStyle::Solid, 1, false}},
      {"at least a pixel wide",
       false,
       no_width,
       {0xFF0000, Blend(0xFF0000, kFace, kBandShare), LineStyle::Solid, 1, false}},
      {"a system colour made plain", false, face, {kFace, kFace, LineStyle::Solid, 1, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one view, so series pile up in it and each look is asked for by the new
    // series' own index.
    LineSeries& series = view.Model().AddSeries(SeriesKind::Timed, c.band);
    series.SetStyle(c.style);
    EXPECT_EQ(view.LookOf(series.Index(), plain), c.expected);
  }
}

}  // namespace
}  // namespace tarvo::chart
