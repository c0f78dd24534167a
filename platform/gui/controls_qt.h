// The Qt backend of the controls: each native control is a Qt widget. Shared by
// the backend's files (the chart view's too) and by the tests that look at the
// widgets themselves.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include "platform/gui/color.h"
#include "platform/gui/controls.h"
#include "platform/gui/native.h"

namespace tarvo::gui {

// The toolkit colour for a class-library colour: 0x00BBGGRR as it is, system
// colours through the application palette (active caption: highlight,
// inactive caption: grey, window text, button face: window).
QColor ToQColor(Color color);

// The toolkit font for a class-library font name and pixel height. The
// Windows faces the form names are rarely installed elsewhere, so each comes
// with metric-compatible stand-ins, tried in order ("MS Sans Serif" and
// "Arial" -> Liberation Sans, Nimbus Sans, DejaVu Sans Condensed; "Courier
// New" -> Liberation Mono, Nimbus Mono PS, DejaVu Sans Mono).
QFont ToQFont(const char* name, int pixel_height);

// The widget of a control, or null when it has none (it went with its
// parent's).
QWidget* WidgetOf(const Control& control);

// Where a message's lines may be as wide as they are: three quarters of the
// screen, and within what the toolkit's box allows before it breaks lines
// anywhere, even inside words (the whole screen up to 1024 pixels, else the
// screen less 480 up to 1000), less the box's margins.
int MessageLineLimit(int screen_width);

// The common part of every Qt kind's native control: a widget, which it
// deletes when it goes, unless the widget has gone already (with its
// parent's). The kinds (and the chart view) derive from it and from their
// kind's interface.
class QtControl : public virtual NativeControl {
 public:
  explicit QtControl(QWidget* widget) : widget_(widget) {}
  ~QtControl() override;

  QWidget* Widget() const { return widget_; }
  bool Exists() const override { return !widget_.isNull(); }
  // The widget's reports go through connections that go with it.
  void Release() override {}
  void SetGeometry(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetAccessibleName(const std::string& name) override;
  void SetAccessibleDescription(const std::string& description) override;
  void SetHint(const std::string& hint) override;

 private:
  QPointer<QWidget> widget_;
};

}  // namespace tarvo::gui
