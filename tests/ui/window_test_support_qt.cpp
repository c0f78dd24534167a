// The shared window tests' helpers on the Qt backend: keys as QTest delivers
// them (shortcuts included), clicks and closing on the widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <qcustomplot.h>

#include "platform/chart/chart_view_qt.h"
#include "platform/gui/controls_qt.h"
#include "platform/gui/shortcut.h"
#include "tests/ui/window_test_support.h"

namespace tarvo::testing {

namespace {

int QtKeyOf(const gui::Shortcut& shortcut) {
  if (shortcut.key == gui::Shortcut::kEscape) return Qt::Key_Escape;
  if (shortcut.key >= gui::Shortcut::kF1 && shortcut.key <= gui::Shortcut::kF12) {
    return Qt::Key_F1 + (shortcut.key - gui::Shortcut::kF1);
  }
  return shortcut.key;  // Qt::Key_A to Qt::Key_Z and Qt::Key_0 to Qt::Key_9 are their characters
}

}  // namespace

void ShowActive(gui::Form& form) {
  form.Show();
  QWidget* window = gui::WidgetOf(form);
  window->activateWindow();
  // The limit only keeps a broken build from hanging; nothing is timed.
  QElapsedTimer waited;
  waited.start();
  while (QApplication::activeWindow() != window && waited.elapsed() < 10'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(QApplication::activeWindow(), window) << "the window did not become active";
}

void UserPressesKeys(const gui::Control& control, const std::string& keys) {
  const gui::Shortcut shortcut = gui::Shortcut::Parse(keys);
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if (shortcut.ctrl) modifiers |= Qt::ControlModifier;
  if (shortcut.shift) modifiers |= Qt::ShiftModifier;
  if (shortcut.alt) modifiers |= Qt::AltModifier;
  QWidget* widget = gui::WidgetOf(control);
  ASSERT_TRUE(widget->isVisible()) << "no user reaches a hidden control";
  widget->setFocus(Qt::TabFocusReason);
  // The key goes where the focus is: the control, or a part of it (a combo box's text).
  QWidget* target = QApplication::focusWidget();
  ASSERT_TRUE(target == widget || widget->isAncestorOf(target)) << "the control did not take the focus";
  QTest::keyClick(target, static_cast<Qt::Key>(QtKeyOf(shortcut)), modifiers);
}

void UserPressesChartKey(const chart::ChartView& chart, chart::ViewKey key) {
  int qt_key = 0;
  switch (key) {
    case chart::ViewKey::ZoomIn:
      qt_key = Qt::Key_Plus;
      break;
    case chart::ViewKey::ZoomOut:
      qt_key = Qt::Key_Minus;
      break;
    case chart::ViewKey::Unzoom:
      qt_key = Qt::Key_Home;
      break;
    case chart::ViewKey::PanLeft:
      qt_key = Qt::Key_Left;
      break;
    case chart::ViewKey::PanRight:
      qt_key = Qt::Key_Right;
      break;
    case chart::ViewKey::PanUp:
      qt_key = Qt::Key_Up;
      break;
    case chart::ViewKey::PanDown:
      qt_key = Qt::Key_Down;
      break;
  }
  QCustomPlot* plot = chart::PlotOf(chart);
  ASSERT_NE(plot, nullptr);
  QKeyEvent press(QEvent::KeyPress, qt_key, Qt::NoModifier);
  QApplication::sendEvent(plot, &press);
  EXPECT_TRUE(press.isAccepted()) << "the chart left the key " << qt_key << " to the window";
  QKeyEvent release(QEvent::KeyRelease, qt_key, Qt::NoModifier);
  QApplication::sendEvent(plot, &release);
}

void UserClicks(const gui::Button& button) {
  auto* widget = qobject_cast<QAbstractButton*>(gui::WidgetOf(button));
  ASSERT_NE(widget, nullptr) << "the control is no button";
  widget->click();
}

void UserCloses(const gui::Form& form) { gui::WidgetOf(form)->close(); }

std::vector<std::string> LeftAxisLabelsDrawn(const chart::ChartView& chart) {
  QCustomPlot* plot = chart::PlotOf(chart);
  std::vector<std::string> labels;
  if (plot == nullptr) return labels;
  plot->replot(QCustomPlot::rpImmediateRefresh);
  const QVector<double> ticks = plot->yAxis->tickVector();
  const QVector<QString> texts = plot->yAxis->tickVectorLabels();
  // The ticker keeps a tick beyond each end, which is not drawn.
  for (qsizetype i = 0; i < ticks.size() && i < texts.size(); ++i) {
    if (plot->yAxis->range().contains(ticks[i])) labels.push_back(texts[i].toStdString());
  }
  return labels;
}

}  // namespace tarvo::testing
