// The progress bar's rules on the recording backend.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/controls.h"
#include "tests/platform/gui/rules/rules_test_support.h"

namespace tarvo::gui {
namespace {

using testing::Arguments;
using testing::Of;

// A bar is given ranges and positions, and the clamped position is read back both from the bar and
// from the last call its native control received.
class ProgressBarRulesTest : public testing::RulesTest {};

TEST_F(ProgressBarRulesTest, PositionStaysWithinTheRangeAndTheNativeBarShowsIt) {
  ProgressBar bar(*form);
  EXPECT_EQ(Of(bar).Last("SetRange"), (Arguments{"0", "100"}));
  struct Case {
    int min, max, asked, position;
  };
  const Case cases[] = {{0, 100, 40, 40}, {0, 100, 140, 100}, {0, 100, -3, 0},
                        {10, 20, 15, 15}, {10, 20, 5, 10},    {30, 20, 25, 30}};
  // In the last case the range is reversed, 30 to 20: asking for 25 gives 30, and Min() still does
  // not exceed Max().
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " + std::to_string(c.asked));
    bar.SetRange(c.min, c.max);
    bar.SetPosition(c.asked);
    EXPECT_EQ(bar.Position(), c.position);
    EXPECT_EQ(Of(bar).Last("SetPosition"), (Arguments{std::to_string(c.position)}));
    EXPECT_LE(bar.Min(), bar.Max());
  }
  // A narrower range moves the position into it.
  bar.SetRange(0, 1000);
  bar.SetPosition(900);
  // No SetPosition follows: the narrower range alone brings 900 down to 500 and tells the native
  // bar.
  bar.SetRange(0, 500);
  EXPECT_EQ(bar.Position(), 500);
  EXPECT_EQ(Of(bar).Last("SetPosition"), (Arguments{"500"}));
}

}  // namespace
}  // namespace tarvo::gui
