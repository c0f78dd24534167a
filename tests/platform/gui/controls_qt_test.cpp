// The controls on Qt widgets: what the widgets show, what the user does on
// them reaches the controls (and what code does is not reported back),
// colours, fonts, the access key and Enter. (The controls' own rules:
// tests/platform/gui/rules.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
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

// Checks controls against the Qt widgets behind them, which WidgetOf returns and a qobject_cast
// narrows to the Qt class. Traffic is followed both ways: what is set on a control must show on
// its widget, and signals or events given to the widget must reach the control's handlers, where
// counters and vectors record how often and in what order. The fixture creates the application
// before the form, as widgets need one. Controls are locals of the test body, so they are gone
// before TearDown destroys the form they were built on.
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

// --- Button ------------------------------------------------------------------------
// (The check box's native: check_box_test.cpp, shared with the Win32 backend.)

TEST_F(ControlsTest, ButtonsClickReachesItsHandlerAndItsStatesReachTheWidget) {
  Button button(*form);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  auto* widget = qobject_cast<QPushButton*>(WidgetOf(button));
  // The click has to come before SetEnabled(false), because a disabled button ignores click().
  widget->click();
  EXPECT_EQ(clicks, 1);
  button.SetEnabled(false);
  EXPECT_FALSE(widget->isEnabled());
  button.SetVisible(false);
  // isHidden tells the button's own state. The form is never shown here, so isVisible would be
  // false even without SetVisible(false).
  EXPECT_TRUE(widget->isHidden());
  button.SetDefault(true);
  EXPECT_TRUE(widget->isDefault());
}

TEST_F(ControlsTest, AmpersandInCaptionGivesTheAccessKey) {
  Button button(*form);
  button.SetCaption("Se&t");
  auto* widget = qobject_cast<QPushButton*>(WidgetOf(button));
  // The ampersand marks the letter after it, so "Se&t" gives Alt+T. The marker must reach the
  // widget's text for Qt to find it, and Caption still returns it.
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

  // Sends the key to the form's widget and not to a button, so it is the form that has to find the
  // default button.
  auto press_enter = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(WidgetOf(*form), &press);
  };
  press_enter();
  EXPECT_EQ(pressed, std::vector<std::string>{"start"});

  // A push button with the focus takes Enter itself, once.
  WidgetOf(other)->setFocus(Qt::TabFocusReason);
  // Key_Enter is the keypad's key, Key_Return the one used above. Only "other" is added although
  // "start" is still the default, so the focused button's press must not reach the form as well.
  QKeyEvent on_button(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(WidgetOf(other), &on_button);
  EXPECT_EQ(pressed, (std::vector<std::string>{"start", "other"}));
  form->Close();
}

// --- Combo box -----------------------------------------------------------------------

TEST_F(ControlsTest, ComboBoxReportsTypingAndPickingButNotCode) {
  ComboBox combo(*form);
  std::vector<std::string> changes;  // the text each OnChange saw
  combo.OnChange = [&] { changes.push_back(combo.Text()); };
  combo.SetText("1");
  // Filling an empty QComboBox makes its first item current, which would replace "1" with "4"; the
  // text set earlier has to survive that.
  combo.SetItems({"4", "4.5", "5"});
  auto* widget = qobject_cast<QComboBox*>(WidgetOf(combo));
  EXPECT_EQ(widget->currentText(), QString("1"));  // the items keep the text
  EXPECT_EQ(widget->count(), 3);
  EXPECT_EQ(widget->itemText(1), QString("4.5"));

  // Typing into the box's line edit and picking from its list, as the widget
  // delivers them.
  widget->lineEdit()->setText("7.5");
  // QLineEdit sends textEdited for the user's edits but not for setText, so the signal is emitted
  // by hand. The same holds for activated, which setCurrentIndex does not send.
  emit widget->lineEdit()->textEdited("7.5");
  widget->setCurrentIndex(2);
  emit widget->activated(2);
  // The same through the control's helpers, which drive the widget.
  combo.UserSetText("2");
  combo.UserPick(1);
  // Four user actions give four entries, and SetText and SetItems gave none. Picks count from 0:
  // index 2 is "5" and index 1 is "4.5".
  EXPECT_EQ(changes, (std::vector<std::string>{"7.5", "5", "2", "4.5"}));
  EXPECT_EQ(widget->currentText(), QString("4.5"));

  combo.SetText("");
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(widget->currentText(), QString());
  EXPECT_EQ(combo.Text(), "");
}

// --- Track bar -----------------------------------------------------------------------

TEST_F(ControlsTest, TrackBarShowsItsRangeAndPositionAndReportsTheUsersDrag) {
  TrackBar bar(*form);
  bar.SetRange(1, 100);
  std::vector<int> seen;
  bar.OnChange = [&] { seen.push_back(bar.Position()); };
  auto* slider = qobject_cast<QSlider*>(WidgetOf(bar));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 100);
  bar.SetPosition(150);  // one change, clamped: not echoed by the slider
  EXPECT_EQ(slider->value(), 100);
  // Unlike the combo box's SetText, SetPosition does call OnChange from code. The handler already
  // sees the limited value: 150 in a range of 1 to 100 becomes 100.
  EXPECT_EQ(seen, std::vector<int>{100});

  // QSlider reports a new value in the same way whether code or a drag sets it, which is why
  // SetPosition must keep the slider's echo from becoming a second OnChange.
  slider->setValue(55);  // as the user's drag delivers it
  EXPECT_EQ(bar.Position(), 55);
  EXPECT_EQ(seen, (std::vector<int>{100, 55}));
}

// --- Status bar ----------------------------------------------------------------------

TEST_F(ControlsTest, StatusBarPanelsHoldTheirTexts) {
  StatusBar bar(*form);
  bar.AddPanel(150, "panel 0");
  bar.AddPanel(50, "panel 1");
  bar.SetPanelText(0, "Intel CPU detected.");
  bar.SetBounds(0, 0, 384, 24);
  form->Show();
  // Lets pending layout events run first, since the widths and positions read below are settled
  // only then.
  QCoreApplication::processEvents();
  const QList<QLabel*> labels = WidgetOf(bar)->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), QString("Intel CPU detected."));
  EXPECT_EQ(labels[0]->width(), 150);
  EXPECT_EQ(labels[1]->text(), QString("panel 1"));
  // This panel asked for 50, but it takes what the first leaves: 384 less 150 is 234, minus any
  // gaps, so still over 150.
  EXPECT_GT(labels[1]->width(), 150);  // the last one reaches the right edge
  EXPECT_GT(labels[1]->geometry().left(), labels[0]->geometry().right());
}

// --- Colours and labels ------------------------------------------------------------------

TEST(ColorTest, ClassLibraryColoursMapToToolkitColours) {
  testing::TestApplication();
  const QPalette palette = QApplication::palette();
  struct Case {
    Color color;
    QColor expected;
  };
  // Plain colours keep red in the low byte, then green, then blue: 0x00336699 gives red 0x99,
  // green 0x66 and blue 0x33. The system colours follow the application's palette, except
  // clInactiveCaption, which is a fixed grey.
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
  QWidget* widget = WidgetOf(label);
  EXPECT_EQ(widget->font().pixelSize(), 19);
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), QColor(255, 255, 0));
  EXPECT_EQ(widget->palette().color(QPalette::Window), QColor(0, 0, 0));
  // A child widget does not paint its Window colour by default, so without this the black would be
  // in the palette but not on the screen.
  EXPECT_TRUE(widget->autoFillBackground());

  // Changing the colour alone must leave the rest of the font as it was, so the size is checked
  // again afterwards.
  label.SetFontColor(clActiveCaption);
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), ToQColor(clActiveCaption));
  EXPECT_EQ(widget->font().pixelSize(), 19);
}

TEST_F(ControlsTest, ALabelMeasuresItsTextInItsFont) {
  Label fitted(*form);
  fitted.SetBounds(361, 26, 18, 13);
  fitted.SetCaption("1s");
  // Sizes are compared with earlier ones and not with fixed numbers, because they depend on the
  // fonts installed. Position is different: left 361 and top 26 must stay exact while the measured
  // size replaces 18 by 13.
  const int narrow = fitted.Width();
  const int low = fitted.Height();
  fitted.SetCaption("10.5s");
  EXPECT_GT(fitted.Width(), narrow);
  EXPECT_EQ(qobject_cast<QLabel*>(WidgetOf(fitted))->text(), QString("10.5s"));
  EXPECT_EQ(WidgetOf(fitted)->geometry(), QRect(361, 26, fitted.Width(), fitted.Height()));
  fitted.SetFont(Font{"Courier New", clYellow, 19});
  EXPECT_GT(fitted.Height(), low);
}

// A label of two lines in a box, as the core clock's beside the read-out: each
// new caption reaches the widget, which wraps as its label says and paints
// the new caption just as a label made with it does.
TEST_F(ControlsTest, AWrappingLabelShowsEachNewCaptionWrappedAsSet) {
  struct Case {
    bool wrap;
    const char* caption;
  };
  // The order counts, since one label passes through all the cases: wrapping goes on, off and on
  // again, and captions repeat, grow and shrink.
  const std::vector<Case> cases = {
      {true, "Core clock 3,400 MHz\nCPU 0, mul. chain, away 0.1 %"},
      {true, "Core clock 3,401 MHz\nCPU 1: 10-90 % 3,390-3,450"},
      {true, "Core clock 3,401 MHz\nCPU 1: 10-90 % 3,390-3,450"},  // the same again
      {false, "Core clock 3,402 MHz and a tail that runs past the box"},
      {false, "Core clock 3,403 MHz and a tail that runs past the box, longer"},
      {true, "Core clock 3,404 MHz and a tail that runs past the box"},
      {true, "Core clock: no figure yet\nCPU 0: not reachable"},
  };
  // Bounds, colours and font are the same for every label made here, so two pictures can differ
  // only through the wrapping and the caption.
  const auto make = [this](bool wrap, const std::string& caption) {
    auto label = std::make_unique<Label>(*form);
    label->SetAutoSize(false);
    label->SetWordWrap(wrap);
    label->SetBounds(200, 0, 163, 30);
    label->SetColor(clBlack);
    label->SetFont(Font{"MS Sans Serif", clWhite, 11});
    label->SetCaption(caption);
    return label;
  };
  // Kept through the whole loop, so anything left over from an earlier caption or wrap setting
  // would show up against the fresh label.
  const std::unique_ptr<Label> label = make(false, "Calibrating...");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    label->SetWordWrap(c.wrap);
    label->SetCaption(c.caption);
    auto* widget = qobject_cast<QLabel*>(WidgetOf(*label));
    EXPECT_EQ(widget->text(), QString(c.caption));
    EXPECT_EQ(widget->wordWrap(), c.wrap);
    const std::unique_ptr<Label> fresh = make(c.wrap, c.caption);
    const QImage drawn = widget->grab().toImage();
    EXPECT_EQ(drawn, WidgetOf(*fresh)->grab().toImage());
    // Guards the comparison above, which two blank pictures would also pass: another caption has
    // to give another picture. The temporary label lives until its picture has been taken.
    EXPECT_NE(drawn, WidgetOf(*make(c.wrap, "Core clock"))->grab().toImage());
  }
}

TEST_F(ControlsTest, EditHoldsItsText) {
  Edit edit(*form);
  edit.SetText("Ticks");
  EXPECT_EQ(edit.Text(), "Ticks");
  // Only the widget is changed here, so Text returns "12345" only if it follows the widget and not
  // the string last given to SetText.
  qobject_cast<QLineEdit*>(WidgetOf(edit))->setText("12345");  // typed
  EXPECT_EQ(edit.Text(), "12345");
}

}  // namespace
}  // namespace tarvo::gui
