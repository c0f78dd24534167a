// What assistive technology reads from the controls: the names and
// descriptions they are given, the labels that name other controls, and the
// captions and texts left as they were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

QAccessibleInterface* Accessible(const Control& control) {
  return QAccessible::queryAccessibleInterface(WidgetOf(control));
}

std::string Read(const Control& control, QAccessible::Text text) {
  QAccessibleInterface* iface = Accessible(control);
  return iface != nullptr ? iface->text(text).toStdString() : "<no interface>";
}

// One kind of control: how to make it on a form with a caption or text, and
// what the user sees of it afterwards.
struct ControlKind {
  const char* name;
  std::function<std::unique_ptr<Control>(Container&)> make;  // caption or text "Shown"
  std::function<std::string(const Control&)> shown;
};

void PrintTo(const ControlKind& kind, std::ostream* os) { *os << kind.name; }

template <typename T, typename Set, typename Get>
ControlKind Kind(const char* name, Set set, Get get) {
  return ControlKind{name,
                     [set](Container& parent) {
                       auto control = std::make_unique<T>(parent);
                       set(*control);
                       return std::unique_ptr<Control>(std::move(control));
                     },
                     [get](const Control& control) { return get(static_cast<const T&>(control)); }};
}

class AccessibleNameTest : public ::testing::TestWithParam<ControlKind> {
 protected:
  void SetUp() override {
    testing::TestApplication();
    form = std::make_unique<Form>();
    form->SetBounds(0, 0, 392, 300);
  }
  void TearDown() override { form.reset(); }
  std::unique_ptr<Form> form;
};

TEST_P(AccessibleNameTest, NameAndDescriptionAreAnnouncedAndTheCaptionStays) {
  std::unique_ptr<Control> control = GetParam().make(*form);
  control->SetAccessibleName("What it is");
  control->SetAccessibleDescription("What it does");

  EXPECT_EQ(control->AccessibleName(), "What it is");
  EXPECT_EQ(control->AccessibleDescription(), "What it does");
  EXPECT_EQ(Read(*control, QAccessible::Name), "What it is");
  EXPECT_EQ(Read(*control, QAccessible::Description), "What it does");
  EXPECT_EQ(GetParam().shown(*control), "Shown");

  // A new name replaces the old one.
  control->SetAccessibleName("Renamed");
  EXPECT_EQ(Read(*control, QAccessible::Name), "Renamed");
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AccessibleNameTest,
    ::testing::Values(
        Kind<Button>(
            "Button", [](Button& b) { b.SetCaption("Shown"); }, [](const Button& b) { return b.Caption(); }),
        Kind<CheckBox>(
            "CheckBox", [](CheckBox& c) { c.SetCaption("Shown"); },
            [](const CheckBox& c) { return c.Caption(); }),
        Kind<Label>(
            "Label", [](Label& l) { l.SetCaption("Shown"); }, [](const Label& l) { return l.Caption(); }),
        Kind<Edit>(
            "Edit", [](Edit& e) { e.SetText("Shown"); }, [](const Edit& e) { return e.Text(); }),
        Kind<TrackBar>(
            "TrackBar", [](TrackBar& bar) { bar.SetRange(1, 100); },
            [](const TrackBar& bar) {
              return bar.Min() == 1 && bar.Max() == 100 ? std::string("Shown") : "range lost";
            }),
        Kind<Panel>(
            "Panel", [](Panel&) {}, [](const Panel&) { return std::string("Shown"); }),
        Kind<StatusBar>(
            "StatusBar", [](StatusBar& s) { s.AddPanel(50, "Shown"); },
            [](const StatusBar& s) { return s.PanelText(0); })),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class LabelForTest : public AccessibleNameTest {};

TEST_F(LabelForTest, ALabelNamesItsFocusControlAndKeepsItsCaption) {
  Label label(*form);
  label.SetCaption("Update Period (s):");
  ComboBox combo(*form);
  combo.SetItems({"0.5", "1", "2"});
  combo.SetText("1");
  ASSERT_EQ(label.FocusControl(), nullptr);

  label.SetFocusControl(&combo);
  EXPECT_EQ(label.FocusControl(), &combo);
  EXPECT_EQ(label.Caption(), "Update Period (s):");
  EXPECT_EQ(Read(label, QAccessible::Name), "Update Period (s):");
  // The combo box is labelled by the label, and the label labels it.
  const auto labelled_by = Accessible(combo)->relations(QAccessible::Label);
  ASSERT_EQ(labelled_by.size(), 1);
  EXPECT_EQ(labelled_by.front().first->object(), WidgetOf(label));
  EXPECT_EQ(combo.Text(), "1");

  label.SetFocusControl(nullptr);
  EXPECT_TRUE(Accessible(combo)->relations(QAccessible::Label).isEmpty());
}

TEST_F(LabelForTest, AComboBoxWithoutTextIsAnnouncedByItsName) {
  // With a text, Linux announces a combo box by its text and its label
  // (above); without one, by the name it was given.
  ComboBox combo(*form);
  combo.SetItems({"4", "4.5"});
  combo.SetText("");
  combo.SetAccessibleName("VIA CPU clock ratio");
  EXPECT_EQ(Read(combo, QAccessible::Name), "VIA CPU clock ratio");
}

}  // namespace
}  // namespace tarvo::gui
