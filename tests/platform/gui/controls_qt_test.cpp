// The controls' own behaviours: events from code and from the user, colours,
// the default button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>

#include "platform/gui/controls.h"
#include "platform/gui/controls_qt.h"
#include "platform/gui/dialogs.h"
#include "tests/platform/gui/gui_test_support.h"

namespace tarvo::gui {
namespace {

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestApplication();
    form = std::make_unique<Form>();
    form->SetBounds(0, 0, 392, 300);
  }
  void TearDown() override { form.reset(); }

  std::unique_ptr<Form> form;
  DialogHook dialogs;
};

// --- Check box ---------------------------------------------------------------------
// (Its clicks from code and from the user, on each backend: check_box_test.cpp.)

TEST_F(ControlsTest, CheckBoxHandlerMayChangeTheBoxAgain) {
  CheckBox box(*form);
  int clicks = 0;
  // A handler that refuses the checked state: the second change raises again.
  box.OnClick = [&] {
    ++clicks;
    if (box.Checked()) box.SetChecked(false);
  };
  qobject_cast<QCheckBox*>(WidgetOf(box))->click();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box.Checked());
  EXPECT_FALSE(qobject_cast<QCheckBox*>(WidgetOf(box))->isChecked());
}

// --- Button ------------------------------------------------------------------------

TEST_F(ControlsTest, ButtonRunsItsHandlerOnlyWhileEnabled) {
  Button button(*form);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  auto* widget = qobject_cast<QPushButton*>(WidgetOf(button));

  button.Click();
  widget->click();
  EXPECT_EQ(clicks, 2);

  button.SetEnabled(false);
  EXPECT_FALSE(widget->isEnabled());
  button.Click();
  widget->click();
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, AmpersandInCaptionGivesTheAccessKey) {
  Button button(*form);
  button.SetCaption("Se&t");
  auto* widget = qobject_cast<QPushButton*>(WidgetOf(button));
  EXPECT_EQ(QKeySequence::mnemonic(widget->text()), QKeySequence(Qt::ALT | Qt::Key_T));
  EXPECT_EQ(button.Caption(), "Se&t");
}

TEST_F(ControlsTest, EnterPressesTheEnabledDefaultButton) {
  Button other(*form);
  Button start(*form);
  start.SetDefault(true);
  std::vector<std::string> pressed;
  other.OnClick = [&] { pressed.push_back("other"); };
  start.OnClick = [&] { pressed.push_back("start"); };
  form->Show();

  auto press_enter = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(WidgetOf(*form), &press);
  };
  start.SetEnabled(false);
  press_enter();
  EXPECT_TRUE(pressed.empty());
  start.SetEnabled(true);
  press_enter();
  EXPECT_EQ(pressed, std::vector<std::string>{"start"});

  // A push button with the focus takes Enter itself, once.
  WidgetOf(other)->setFocus(Qt::TabFocusReason);
  QKeyEvent on_button(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(WidgetOf(other), &on_button);
  EXPECT_EQ(pressed, (std::vector<std::string>{"start", "other"}));
  form->Close();
}

// --- Combo box -----------------------------------------------------------------------

TEST_F(ControlsTest, ComboBoxRaisesChangeForTheUserOnly) {
  ComboBox combo(*form);
  int changes = 0;
  std::string seen;
  combo.OnChange = [&] {
    ++changes;
    seen = combo.Text();
  };
  combo.SetText("1");
  combo.SetItems({"4", "4.5", "5"});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(combo.Text(), "1");  // setting the items keeps the text
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"4", "4.5", "5"}));
  auto* widget = qobject_cast<QComboBox*>(WidgetOf(combo));
  EXPECT_EQ(widget->currentText(), QString("1"));
  EXPECT_EQ(widget->count(), 3);

  combo.UserSetText("7.5");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(seen, "7.5");

  combo.UserPick(1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(seen, "4.5");
  EXPECT_EQ(widget->currentText(), QString("4.5"));

  combo.SetText("");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(widget->currentText(), QString());
  EXPECT_THROW(combo.UserPick(3), std::out_of_range);
}

// --- Track bar -----------------------------------------------------------------------

TEST_F(ControlsTest, TrackBarClampsAndRaisesChangeOnlyOnAChange) {
  TrackBar bar(*form);
  bar.SetRange(1, 100);
  bar.SetPosition(10);
  std::vector<int> seen;
  bar.OnChange = [&] { seen.push_back(bar.Position()); };
  auto* slider = qobject_cast<QSlider*>(WidgetOf(bar));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);

  struct Case {
    int asked;
    int position;
    bool raises;
  };
  const Case cases[] = {{10, 10, false},  {0, 1, true},      {-5, 1, false},
                        {150, 100, true}, {100, 100, false}, {37, 37, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::size_t before = seen.size();
    bar.SetPosition(c.asked);
    EXPECT_EQ(bar.Position(), c.position);
    EXPECT_EQ(slider->value(), c.position);
    EXPECT_EQ(seen.size(), before + (c.raises ? 1u : 0u));
  }

  slider->setValue(55);  // as the user's drag delivers it
  EXPECT_EQ(bar.Position(), 55);
  EXPECT_EQ(seen.back(), 55);
}

// --- Status bar ----------------------------------------------------------------------

TEST_F(ControlsTest, StatusBarPanelsHoldTheirTexts) {
  StatusBar bar(*form);
  bar.AddPanel(150, "panel 0");
  bar.AddPanel(50, "panel 1");
  ASSERT_EQ(bar.PanelCount(), 2);
  bar.SetPanelText(0, "Intel CPU detected.");
  EXPECT_EQ(bar.PanelText(0), "Intel CPU detected.");
  EXPECT_EQ(bar.PanelText(1), "panel 1");

  bar.SetBounds(0, 0, 384, 24);
  form->Show();
  QCoreApplication::processEvents();
  const QList<QLabel*> labels = WidgetOf(bar)->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), QString("Intel CPU detected."));
  EXPECT_EQ(labels[0]->width(), 150);
  EXPECT_EQ(labels[1]->text(), QString("panel 1"));
  EXPECT_GT(labels[1]->width(), 150);  // the last one reaches the right edge
  EXPECT_GT(labels[1]->geometry().left(), labels[0]->geometry().right());
  EXPECT_THROW(bar.SetPanelText(2, "x"), std::out_of_range);
  EXPECT_THROW(bar.PanelText(-1), std::out_of_range);
}

// --- Colours and labels ------------------------------------------------------------------

TEST(ColorTest, ClassLibraryColoursMapToToolkitColours) {
  testing::TestApplication();
  const QPalette palette = QApplication::palette();
  struct Case {
    Color color;
    QColor expected;
  };
  const Case cases[] = {
      {clBlack, QColor(0, 0, 0)},
      {clRed, QColor(255, 0, 0)},
      {clBlue, QColor(0, 0, 255)},
      {clYellow, QColor(255, 255, 0)},
      {clWhite, QColor(255, 255, 255)},
      {0x00336699, QColor(0x99, 0x66, 0x33)},
      {clActiveCaption, palette.color(QPalette::Active, QPalette::Highlight)},
      {clInactiveCaption, QColor(0x80, 0x80, 0x80)},
      {clWindowText, palette.color(QPalette::Active, QPalette::WindowText)},
      {clBtnFace, palette.color(QPalette::Active, QPalette::Window)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.color);
    EXPECT_EQ(ToQColor(c.color), c.expected);
  }
}

TEST_F(ControlsTest, LabelKeepsItsFontColourAndPaintsWithIt) {
  Label label(*form);
  label.SetFont(Font{"Courier New", clYellow, 19});
  label.SetColor(clBlack);
  EXPECT_EQ(label.FontColor(), clYellow);
  QWidget* widget = WidgetOf(label);
  EXPECT_EQ(widget->font().pixelSize(), 19);
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  EXPECT_EQ(widget->palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_TRUE(widget->autoFillBackground());

  label.SetFontColor(clActiveCaption);
  EXPECT_EQ(label.FontColor(), clActiveCaption);
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), ToQColor(clActiveCaption));
  label.SetFontColor(clInactiveCaption);
  EXPECT_EQ(label.FontColor(), clInactiveCaption);
}

TEST_F(ControlsTest, SelfSizingLabelFitsItsTextAndAFixedOneKeepsItsSize) {
  Label fitted(*form);
  fitted.SetBounds(361, 26, 18, 13);
  fitted.SetCaption("1s");
  const int narrow = fitted.Width();
  fitted.SetCaption("10.5s");
  EXPECT_GT(fitted.Width(), narrow);
  EXPECT_EQ(fitted.Left(), 361);
  EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(fitted))->text(), QString("10.5s"));

  Label fixed(*form);
  fixed.SetBounds(0, 0, 384, 21);
  fixed.SetAutoSize(false);
  fixed.SetCaption("Calibrating... and a much longer text than fits");
  EXPECT_EQ(fixed.Width(), 384);
  EXPECT_EQ(fixed.Height(), 21);
}

TEST_F(ControlsTest, EditHoldsItsText) {
  Edit edit(*form);
  edit.SetText("Ticks");
  EXPECT_EQ(edit.Text(), "Ticks");
  qobject_cast<QLineEdit*>(WidgetOf(edit))->setText("12345");  // typed
  EXPECT_EQ(edit.Text(), "12345");
}

}  // namespace
}  // namespace tarvo::gui
