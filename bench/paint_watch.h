// For the benchmarks that repaint the way the running program does: through
// the event loop. A watch on a widget counts its paint events and keeps the
// area of the last one, so that a benchmark can handle the events until the
// widget has been drawn and tell a repaint of a strip (the chart's lines
// redrawn alone) from a whole one.
#pragma once

#include <time.h>

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

#include "platform/gui/application.h"

namespace tarvo::bench {

class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  ~PaintWatch() override {
    if (widget_ != nullptr) widget_->removeEventFilter(this);
  }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  int Paints() const { return paints_; }
  // Whether the last paint covered the whole widget.
  bool LastWasWhole() const { return last_.contains(widget_->rect()); }

  // Handles the events (at most `passes` passes of the loop) until the widget
  // has been painted once more; false when it was not.
  bool DrainUntilPainted(gui::Application& application, int passes = 8) {
    const int before = paints_;
    for (int pass = 0; pass < passes && paints_ == before; ++pass) application.ProcessMessages();
    return paints_ != before;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) {
      ++paints_;
      last_ = static_cast<QPaintEvent*>(event)->rect();
    }
    return false;
  }

 private:
  QWidget* widget_;
  int paints_ = 0;
  QRect last_;
};

// The processor time of the calling thread, in seconds.
inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace tarvo::bench
