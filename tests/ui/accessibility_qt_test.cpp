// The window as assistive technology reads it: every control says what it is,
// the captions and texts stay the window's own, and the chart describes its
// latest sample.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include "platform/gui/controls_qt.h"
#include "tests/ui/window_fixture.h"

namespace tarvo::testing {
namespace {

QAccessibleInterface* Accessible(const QWidget* widget) {
  return QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
}

std::string NameOf(const QWidget* widget) {
  return Accessible(widget)->text(QAccessible::Name).toStdString();
}

// The captions of the labels that name `widget`.
std::vector<std::string> LabelsOf(const QWidget* widget) {
  std::vector<std::string> labels;
  for (const auto& [label, relation] : Accessible(widget)->relations(QAccessible::Label)) {
    labels.push_back(label->text(QAccessible::Name).toStdString());
  }
  return labels;
}

struct NameCase {
  const char* name;
  std::function<const gui::Control&(const TfrmCPUSpeed&)> control;
  const char* accessible_name;  // what the control is announced as (nullptr: its text, see the label)
  const char* label;            // the label that names it, if any
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ControlNameTest : public WindowTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ControlNameTest, SaysWhatItIs) {
  const TfrmCPUSpeed& w = Create();
  const NameCase& c = GetParam();
  const QWidget* widget = gui::WidgetOf(c.control(w));
  if (c.accessible_name != nullptr) {
    EXPECT_EQ(NameOf(widget), c.accessible_name);
  }
  EXPECT_EQ(LabelsOf(widget), c.label ? std::vector<std::string>{c.label} : std::vector<std::string>{});
}

using W = const TfrmCPUSpeed&;
INSTANTIATE_TEST_SUITE_P(
    Window, ControlNameTest,
    ::testing::Values(
        NameCase{"TrackBar", [](W w) -> const gui::Control& { return w.tbTime; }, "Sample time",
                 "Sample time (0.1-10s):"},
        NameCase{"TicksBox", [](W w) -> const gui::Control& { return w.edTicks; }, "Tick count", nullptr},
        NameCase{"Chart", [](W w) -> const gui::Control& { return w.chartClockSpeed; },
                 "CPU clock speed chart", nullptr},
        NameCase{"ScrollLeft", [](W w) -> const gui::Control& { return w.btnScrollLeft; },
                 "Scroll chart left", nullptr},
        NameCase{"ScrollRight", [](W w) -> const gui::Control& { return w.btnScrollRight; },
                 "Scroll chart right", nullptr},
        NameCase{"StatusBar", [](W w) -> const gui::Control& { return w.StatusBar1; }, "Status", nullptr},
        // Without a text the ratio box is announced by its name; with one
        // (the period box shows "1"), Linux announces a combo box by its text
        // and its label.
        NameCase{"RatioBox", [](W w) -> const gui::Control& { return w.cboViaRatio; }, "VIA CPU clock ratio",
                 "Set VIA CPU Clock Ratio (needs ZedUvari in directory):"},
        NameCase{"PeriodBox", [](W w) -> const gui::Control& { return w.cboLogPeriod; }, nullptr,
                 "Update Period (s):"},
        NameCase{"GraphOptions", [](W w) -> const gui::Control& { return w.pnlGraphOptions; },
                 "Graph options", nullptr},
        NameCase{"GetCpuSpeedPanel", [](W w) -> const gui::Control& { return w.pnlGetCpuSpeed; },
                 "Get CPU Speed", nullptr},
        NameCase{"ViaPanel", [](W w) -> const gui::Control& { return w.pnlVia; }, "VIA CPU clock ratio",
                 nullptr},
        NameCase{"LoggingPanel", [](W w) -> const gui::Control& { return w.pnlLogCpuSpeed; }, "Logging",
                 nullptr},
        NameCase{"CoreClockInfo", [](W w) -> const gui::Control& { return w.btnCoreClockInfo; },
                 "About the core clock", nullptr},
        NameCase{"StartButton", [](W w) -> const gui::Control& { return w.btnCounter; }, "Start", nullptr},
        NameCase{"SaveButton", [](W w) -> const gui::Control& { return w.btnSave; }, "Save", nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

using WindowAccessibilityTest = WindowTest;

TEST_F(WindowAccessibilityTest, NoControlIsLeftWithoutAName) {
  // Every control a user works, found in the window itself (so that one
  // added later is held to it too): a name with a letter in it, or a label.
  const TfrmCPUSpeed& w = Create();
  const QRegularExpression letter("[A-Za-z]");
  int controls = 0;
  for (const QWidget* widget : gui::WidgetOf(w)->findChildren<QWidget*>()) {
    // A combo box's own parts (its line edit, its list and the list's scroll
    // bars) are announced as parts of it.
    bool inside_combo = false;
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
      inside_combo = inside_combo || qobject_cast<const QComboBox*>(up) != nullptr;
    }
    if (inside_combo) continue;
    const bool control = qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
                         qobject_cast<const QComboBox*>(widget) != nullptr ||
                         qobject_cast<const QLineEdit*>(widget) != nullptr ||
                         Accessible(widget)->role() == QAccessible::Chart;
    if (!control) continue;
    ++controls;
    const std::string name = NameOf(widget);
    EXPECT_TRUE(QString::fromStdString(name).contains(letter) || !LabelsOf(widget).empty())
        << widget->metaObject()->className() << " announced as \"" << name << "\"";
  }
  EXPECT_GE(controls, 20);
}

TEST_F(WindowAccessibilityTest, NamesChangeNoCaptionOrText) {
  TfrmCPUSpeed& w = Create();
  EXPECT_EQ(w.edTicks.Text(), "Ticks");
  EXPECT_EQ(w.cboLogPeriod.Text(), "1");
  EXPECT_EQ(w.cboViaRatio.Text(), "");
  EXPECT_EQ(w.Label6.Caption(), "Sample time (0.1-10s):");
  EXPECT_EQ(w.Label7.Caption(), "Update Period (s):");
  EXPECT_EQ(w.lblClockRatio.Caption(), "Set VIA CPU Clock Ratio (needs ZedUvari in directory):");
  EXPECT_EQ(w.btnScrollLeft.Caption(), "<");
  EXPECT_EQ(w.btnScrollRight.Caption(), ">");
  EXPECT_EQ(w.btnCoreClockInfo.Caption(), "?");
  EXPECT_EQ(qobject_cast<QPushButton*>(gui::WidgetOf(w.btnScrollLeft))->text().toStdString(), "<");
  EXPECT_EQ(qobject_cast<QLineEdit*>(gui::WidgetOf(w.edTicks))->text().toStdString(), "Ticks");
  EXPECT_EQ(qobject_cast<QComboBox*>(gui::WidgetOf(w.cboLogPeriod))->currentText().toStdString(), "1");
}

TEST_F(WindowAccessibilityTest, TheChartDescribesItsLatestSample) {
  TfrmCPUSpeed& w = Create();  // estimate 600 MHz: the ceiling is 660
  w.tmrSpeedUpdate.SetEnabled(false);
  w.Show();
  QueuePrimingTick();
  Tick();
  QueueTimedTick(617'283'945.5L);
  Tick();
  w.chartClockSpeed.Repaint();
  const QWidget* plot = gui::WidgetOf(w.chartClockSpeed);
  EXPECT_EQ(
      Accessible(plot)->text(QAccessible::Description).toStdString(),
      "CPU Clock Speed: latest 617 MHz at 0. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 660.");

  QueueTimedTick(631'000'000.0L);
  Tick();
  w.chartClockSpeed.Repaint();
  EXPECT_EQ(
      Accessible(plot)->text(QAccessible::Description).toStdString(),
      "CPU Clock Speed: latest 631 MHz at 1. In view: Sample number x 1 second(s) 0 to 60, MHz 0 to 660.");
}

}  // namespace
}  // namespace tarvo::testing
