// The GDI chart view as a screen reader on Windows reads it: a chart, with
// its name, and a description that each drawing brings up to date.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <oleacc.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/chart/chart_view.h"
#include "platform/gui/controls.h"
#include "tests/platform/chart/chart_test_support.h"
#include "tests/platform/gui/msaa_test_support.h"
#include "tests/platform/gui/win32_test_support.h"

namespace tarvo::chart {
namespace {

using gui::testing::ClientObject;
using gui::testing::Hwnd;
using gui::testing::Wide;

class Win32ChartAccessibilityTest : public testing::ChartOnFormTest {
 protected:
  void SetUp() override {
    ChartOnFormTest::SetUp();
    view->Model().SetTitle("CPU Clock Speed");
    view->BottomAxis().SetTitle("Sample");
    view->LeftAxis().SetTitle("MHz");
  }

  // A drawing, as one on screen (the view is hidden: it draws on request).
  void Draw() const {
    const HWND hwnd = Hwnd(*view);
    const HDC dc = ::CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(dc, 400, 300);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }

  gui::testing::ComApartment apartment;
};

TEST_F(Win32ChartAccessibilityTest, IsAChartWithItsName) {
  const ClientObject reader(Hwnd(*view));
  EXPECT_EQ(reader.Role(), ROLE_SYSTEM_CHART);
  view->SetAccessibleName("CPU clock speed chart");
  EXPECT_EQ(reader.Name(), L"CPU clock speed chart");
  EXPECT_EQ(ClientObject(Hwnd(*view)).Role(), ROLE_SYSTEM_CHART);
}

TEST_F(Win32ChartAccessibilityTest, TheDescriptionFollowsEveryDrawing) {
  view->Series().Add(612.0);
  Draw();
  const std::string first = view->AccessibleDescription();
  ASSERT_NE(first.find("612"), std::string::npos) << first;
  const ClientObject reader(Hwnd(*view));
  EXPECT_EQ(reader.Description(), Wide(first));

  // A new sample: the next drawing describes it, to the object a screen
  // reader holds already.
  view->Series().Add(640.0);
  Draw();
  const std::string second = view->AccessibleDescription();
  ASSERT_NE(second.find("640"), std::string::npos) << second;
  EXPECT_EQ(reader.Description(), Wide(second));
  EXPECT_EQ(reader.Role(), ROLE_SYSTEM_CHART);
}

}  // namespace
}  // namespace tarvo::chart
