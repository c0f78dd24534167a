#include "platform/gui/controls.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/text/exception.h"

namespace tarvo::gui {

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void Guard(const Event& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const tarvo::Exception& e) {
    ShowMessage(e.Message);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  } catch (...) {
    ShowMessage("Unknown exception");
  }
}

QFont ToQFont(const char* name, int pixel_height) {
  const QString face = QString::fromLatin1(name);
  QStringList families{face};
  if (face == "MS Sans Serif" || face == "Arial") {
    families << "Liberation Sans"
             << "Arial"
             << "Nimbus Sans"
             << "DejaVu Sans Condensed"
             << "DejaVu Sans";
  } else if (face == "Courier New") {
    families << "Liberation Mono"
             << "Nimbus Mono PS"
             << "DejaVu Sans Mono";
  }
  QFont font(face);
  font.setFamilies(families);
  font.setPixelSize(std::max(pixel_height, 1));
  return font;
}

QColor ToQColor(Color color) {
  if ((color & 0xFF000000u) == 0xFF000000u) {
    const QPalette palette = QGuiApplication::palette();
    switch (color & 0xFFu) {
      case 2:  // active caption
        return palette.color(QPalette::Active, QPalette::Highlight);
      case 3:  // inactive caption
        return QColor(0x80, 0x80, 0x80);
      case 8:  // window text
        return palette.color(QPalette::Active, QPalette::WindowText);
      case 15:  // button face
        return palette.color(QPalette::Active, QPalette::Window);
      default:
        return palette.color(QPalette::Active, QPalette::WindowText);
    }
  }
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

namespace {

// A control's background colour, filled behind everything it draws.
void PaintBackground(QWidget* widget, Color color) {
  if (widget == nullptr) return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// A control's font and text colour.
void ApplyFontTo(QWidget* widget, const Font& font) {
  if (widget == nullptr) return;
  widget->setFont(ToQFont(font.name, font.pixel_height));
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ToQColor(font.color));
  widget->setPalette(palette);
}

}  // namespace

// --- Control -------------------------------------------------------------------

Control::Control(Container* parent, QWidget* widget) : parent_(parent), widget_(widget) {
  if (parent_ != nullptr) {
    parent_->children_.push_back(this);
    if (widget_) {
      widget_->setGeometry(0, 0, 0, 0);
      widget_->setVisible(true);  // shown with its parent
    }
  } else {
    visible_ = false;  // a window starts hidden
  }
}

Control::~Control() {
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  if (widget_) delete widget_.data();
}

void Control::SetBounds(int left, int top, int width, int height) {
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  design_top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
  if (resized) Resized();
  ParentRealign();
}

void Control::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  ApplyGeometry();
  Resized();
  ParentRealign();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (widget_) widget_->setVisible(visible);
  ParentRealign();
}

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (widget_) widget_->setEnabled(enabled);
}

void Control::SetAlign(Align align) {
  if (align == align_) return;
  align_ = align;
  if (parent_ != nullptr) parent_->Realign();
}

void Control::ApplyGeometry() {
  if (widget_) widget_->setGeometry(left_, top_, std::max(width_, 0), std::max(height_, 0));
}

void Control::TakeSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Resized();
  ParentRealign();
}

void Control::SetGeometryFromLayout(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  ApplyGeometry();
  if (resized) Resized();
}

void Control::ParentRealign() {
  if (parent_ != nullptr && align_ != Align::None) parent_->Realign();
}

// --- Container -----------------------------------------------------------------

Container::~Container() {
  // Children that outlive their container lose it; their widgets went with the
  // container's widget.
  for (Control* child : children_) child->parent_ = nullptr;
}

void Container::Realign() {
  const int width = std::max(ClientWidth(), 0);
  int top = 0;
  int bottom = std::max(ClientHeight(), 0);

  for (Control* child : children_) {
    if (child->align_ != Align::Top || !child->visible_) continue;
    child->SetGeometryFromLayout(0, top, width, child->height_);
    top += child->height_;
  }

  std::vector<Control*> bottoms;
  for (Control* child : children_) {
    if (child->align_ == Align::Bottom && child->visible_) bottoms.push_back(child);
  }
  std::stable_sort(bottoms.begin(), bottoms.end(),
                   [](const Control* a, const Control* b) { return a->design_top_ > b->design_top_; });
  for (Control* child : bottoms) {
    bottom -= child->height_;
    child->SetGeometryFromLayout(0, bottom, width, child->height_);
  }

  for (Control* child : children_) {
    if (child->align_ != Align::Client || !child->visible_) continue;
    child->SetGeometryFromLayout(0, top, width, std::max(bottom - top, 0));
  }
}

// --- Label ---------------------------------------------------------------------

Label::Label(Container& parent) : Control(&parent, new QLabel(parent.Widget())) {
  if (auto* label = qobject_cast<QLabel*>(Widget())) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
}

void Label::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (auto* label = qobject_cast<QLabel*>(Widget())) label->setText(ToQString(caption));
  ApplyWordWrap();
  FitText();
}

void Label::SetWordWrap(bool wrap) {
  word_wrap_ = wrap;
  ApplyWordWrap();
  FitText();
}

void Label::ApplyWordWrap() {
  auto* label = qobject_cast<QLabel*>(Widget());
  if (label == nullptr) return;
  bool wrap = word_wrap_;
  if (wrap && !label->text().contains(QLatin1Char('\n'))) {
    // The faces that stand in for the form's are a fraction of a pixel wider
    // here and there: a one-line text that misses the width by less than a
    // pixel stays on its line instead of being broken.
    const qreal overflow = QFontMetricsF(label->font()).horizontalAdvance(label->text()) - Width();
    if (overflow > 0.0 && overflow < 1.0) wrap = false;
  }
  label->setWordWrap(wrap);
}

void Label::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  FitText();
}

void Label::SetColor(Color background) { PaintBackground(Widget(), background); }

void Label::SetFont(const Font& font) {
  font_ = font;
  ApplyFont();
  ApplyWordWrap();
  FitText();
}

void Label::SetFontColor(Color color) {
  font_.color = color;
  ApplyFont();
}

void Label::ApplyFont() { ApplyFontTo(Widget(), font_); }

void Label::FitText() {
  if (!auto_size_ || word_wrap_) return;
  auto* label = qobject_cast<QLabel*>(Widget());
  if (label == nullptr) return;
  const QSize hint = label->sizeHint();
  if (GetAlign() == Align::None) {
    SetBounds(Left(), Top(), hint.width(), hint.height());
  } else {
    SetHeight(hint.height());
  }
}

// --- Panel, Bevel ------------------------------------------------------------------

Panel::Panel(Container& parent) : Container(&parent, new QFrame(parent.Widget())) {
  if (auto* frame = qobject_cast<QFrame*>(Widget())) {
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
  }
}

namespace {

// A sunken line down the left edge of its rectangle.
class LeftLine : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(1, 0, 1, height() - 1);
  }
};

}  // namespace

Bevel::Bevel(Container& parent) : Control(&parent, new LeftLine(parent.Widget())) {}

// --- CheckBox ------------------------------------------------------------------------

CheckBox::CheckBox(Container& parent) : Control(&parent, new QCheckBox(parent.Widget())) {
  auto* box = static_cast<QCheckBox*>(Widget());
  QObject::connect(box, &QCheckBox::toggled, box, [this](bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    const Event handler = OnClick;
    Guard(handler);
  });
}

void CheckBox::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (auto* box = qobject_cast<QCheckBox*>(Widget())) box->setText(ToQString(caption));
}

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (auto* box = qobject_cast<QCheckBox*>(Widget())) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
  }
  const Event handler = OnClick;
  Guard(handler);
}

// --- Button --------------------------------------------------------------------------

namespace {

// A push button that Enter presses while it has the focus, as Enter presses
// the focused button on the class library's forms. With the focus elsewhere,
// Enter goes on to the form, which presses its default button.
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace

Button::Button(Container& parent) : Control(&parent, new PushButton(parent.Widget())) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

void Button::SetCaption(const std::string& caption) {
  caption_ = caption;
  // '&' marks the access key in the toolkit as well ("&&" is a plain '&').
  if (auto* button = qobject_cast<QPushButton*>(Widget())) button->setText(ToQString(caption));
}

void Button::SetDefault(bool is_default) {
  default_ = is_default;
  if (auto* button = qobject_cast<QPushButton*>(Widget())) button->setDefault(is_default);
}

void Button::Click() {
  if (!Enabled()) return;
  const Event handler = OnClick;
  Guard(handler);
}

// --- ComboBox ------------------------------------------------------------------------

ComboBox::ComboBox(Container& parent) : Control(&parent, new QComboBox(parent.Widget())) {
  auto* combo = static_cast<QComboBox*>(Widget());
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  // Every change of the text, from code or from the user, keeps the model.
  QObject::connect(combo, &QComboBox::editTextChanged, combo,
                   [this](const QString& text) { text_ = text.toStdString(); });
  // Only what the user does raises OnChange.
  QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [this](const QString& text) {
    text_ = text.toStdString();
    RaiseChange();
  });
  QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int index) {
    text_ = combo->itemText(index).toStdString();
    RaiseChange();
  });
}

std::string ComboBox::Text() const { return text_; }

void ComboBox::SetText(const std::string& text) {
  text_ = text;
  if (auto* combo = qobject_cast<QComboBox*>(Widget())) {
    const QSignalBlocker blocker(combo);
    combo->setEditText(ToQString(text));
  }
}

void ComboBox::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  auto* combo = qobject_cast<QComboBox*>(Widget());
  if (combo == nullptr) return;
  const QSignalBlocker blocker(combo);
  combo->clear();
  for (const std::string& item : items) combo->addItem(ToQString(item));
  // The text stays what it was, as it does in the class library.
  combo->setCurrentIndex(-1);
  combo->setEditText(ToQString(text_));
}

std::vector<std::string> ComboBox::Items() const { return items_; }

void ComboBox::SetItemHeight(int height) { item_height_ = height; }

void ComboBox::UserSetText(const std::string& text) {
  auto* combo = qobject_cast<QComboBox*>(Widget());
  if (combo == nullptr) {
    text_ = text;
    RaiseChange();
    return;
  }
  QLineEdit* edit = combo->lineEdit();
  const QString qtext = ToQString(text);
  edit->setText(qtext);
  emit edit->textEdited(qtext);  // what typing the text delivers
}

void ComboBox::UserPick(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    throw std::out_of_range("ComboBox::UserPick: no item " + std::to_string(index));
  }
  auto* combo = qobject_cast<QComboBox*>(Widget());
  if (combo == nullptr) {
    text_ = items_[static_cast<std::size_t>(index)];
    RaiseChange();
    return;
  }
  combo->setCurrentIndex(index);
  emit combo->activated(index);  // what picking the item from the list delivers
}

void ComboBox::RaiseChange() {
  const Event handler = OnChange;
  Guard(handler);
}

// --- Edit ----------------------------------------------------------------------------

Edit::Edit(Container& parent) : Control(&parent, new QLineEdit(parent.Widget())) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  QObject::connect(edit, &QLineEdit::textChanged, edit,
                   [this](const QString& text) { text_ = text.toStdString(); });
}

std::string Edit::Text() const { return text_; }

void Edit::SetText(const std::string& text) {
  text_ = text;
  if (auto* edit = qobject_cast<QLineEdit*>(Widget())) edit->setText(ToQString(text));
}

// --- TrackBar ------------------------------------------------------------------------

TrackBar::TrackBar(Container& parent) : Control(&parent, new QSlider(Qt::Horizontal, parent.Widget())) {
  auto* slider = static_cast<QSlider*>(Widget());
  slider->setRange(min_, max_);
  slider->setValue(position_);
  slider->setTickPosition(QSlider::NoTicks);
  QObject::connect(slider, &QSlider::valueChanged, slider, [this](int value) { MoveTo(value); });
}

void TrackBar::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  if (auto* slider = qobject_cast<QSlider*>(Widget())) {
    const QSignalBlocker blocker(slider);
    slider->setRange(min_, max_);
  }
  MoveTo(position_);
}

void TrackBar::SetPosition(int position) { MoveTo(position); }

void TrackBar::MoveTo(int position) {
  position = std::clamp(position, min_, max_);
  if (auto* slider = qobject_cast<QSlider*>(Widget())) {
    const QSignalBlocker blocker(slider);
    slider->setValue(position);
  }
  if (position == position_) return;
  position_ = position;
  const Event handler = OnChange;
  Guard(handler);
}

void TrackBar::SetFrequency(int frequency) {
  frequency_ = frequency;
  if (auto* slider = qobject_cast<QSlider*>(Widget())) slider->setTickInterval(frequency);
}

void TrackBar::SetThumbLength(int length) { thumb_length_ = length; }

// --- StatusBar ---------------------------------------------------------------------

StatusBar::StatusBar(Container& parent) : Control(&parent, new QStatusBar(parent.Widget())) {}

void StatusBar::AddPanel(int width, const std::string& text) {
  texts_.push_back(text);
  widths_.push_back(std::max(width, 0));
  auto* bar = qobject_cast<QStatusBar*>(Widget());
  if (bar == nullptr) return;
  auto* label = new QLabel(ToQString(text), bar);
  label->setTextFormat(Qt::PlainText);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panels_.push_back(label);
  // Lay the panels out again: fixed widths, the last one stretching.
  for (QWidget* panel : panels_) bar->removeWidget(panel);
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    QWidget* panel = panels_[i];
    const bool last = i + 1 == panels_.size();
    panel->setMinimumWidth(widths_[i]);
    panel->setMaximumWidth(last ? QWIDGETSIZE_MAX : widths_[i]);
    bar->addWidget(panel, last ? 1 : 0);
    panel->show();
  }
}

std::string StatusBar::PanelText(int index) const { return texts_.at(static_cast<std::size_t>(index)); }

void StatusBar::SetPanelText(int index, const std::string& text) {
  texts_.at(static_cast<std::size_t>(index)) = text;
  if (Widget() == nullptr) return;  // the labels went with it
  if (auto* label = qobject_cast<QLabel*>(panels_.at(static_cast<std::size_t>(index)))) {
    label->setText(ToQString(text));
  }
}

int StatusBar::PanelCount() const { return static_cast<int>(texts_.size()); }

// --- Form ----------------------------------------------------------------------------

// The window: reports the user's resizing and closing to its form, and lets
// Enter press the form's default button when no push button has the focus
// (a focused push button takes Enter itself).
class FormWidget : public QWidget {
 public:
  explicit FormWidget(Form* form) : form_(form) {}
  void Detach() { form_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (form_ != nullptr) form_->WidgetResized(event->size().width(), event->size().height());
  }

  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (form_ != nullptr) form_->WidgetClosed();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isEnabled() && button->isVisibleTo(this)) {
          button->click();
          return;
        }
      }
    }
    QWidget::keyPressEvent(event);
  }

 private:
  Form* form_;
};

Form::Form() : Container(nullptr, new FormWidget(this)) {}

Form::~Form() {
  if (auto* window = dynamic_cast<FormWidget*>(Widget())) window->Detach();
  if (Application* app = Application::Instance()) app->ReleaseMainForm(*this);
}

void Form::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (QWidget* widget = Widget()) widget->setWindowTitle(ToQString(caption));
}

void Form::SetColor(Color color) { PaintBackground(Widget(), color); }

void Form::SetFont(const Font& font) { ApplyFontTo(Widget(), font); }

void Form::SetIcon(int width, int height, const std::uint32_t* argb) {
  QWidget* widget = Widget();
  if (widget == nullptr || argb == nullptr || width <= 0 || height <= 0) return;
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] =
          argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  widget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

void Form::CenterOnScreen() {
  center_on_show_ = true;
  QWidget* widget = Widget();
  if (widget == nullptr) return;
  QScreen* screen = widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  widget->move(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2);
}

void Form::Show() {
  if (!shown_ && center_on_show_) CenterOnScreen();
  shown_ = true;
  SetVisible(true);
  if (QWidget* widget = Widget()) {
    widget->raise();
    widget->activateWindow();
  }
}

void Form::Close() {
  if (QWidget* widget = Widget()) {
    widget->close();
  } else {
    WidgetClosed();
  }
}

void Form::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  const Event handler = OnDestroy;
  Guard(handler);
}

void Form::ApplyGeometry() {
  QWidget* widget = Widget();
  if (widget == nullptr) return;
  widget->resize(std::max(ClientWidth(), 0), std::max(ClientHeight(), 0));
}

void Form::WidgetResized(int client_width, int client_height) {
  // Our own resizing comes back here with the size the model already has.
  if (client_width == std::max(ClientWidth(), 0) && client_height == std::max(ClientHeight(), 0)) return;
  TakeSize(client_width + kFrameWidth, client_height + kFrameHeight);
}

void Form::WidgetClosed() {
  SetVisible(false);
  Application* app = Application::Instance();
  if (app != nullptr && app->MainForm() == this) app->Terminate();
}

// --- Timer ---------------------------------------------------------------------------

namespace {

// The longest piece the toolkit timer is asked for (about 11.5 days); longer
// intervals are counted in pieces.
constexpr std::uint32_t kLongestPiece = 1'000'000'000;

}  // namespace

Timer::Timer() : timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Expired(); });
  Update();
}

Timer::~Timer() = default;

void Timer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Update();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

bool Timer::Running() const { return enabled_ && interval_ > 0; }

bool Timer::Fire() {
  if (!Running()) return false;
  const Event handler = OnTimer;
  Guard(handler);
  return true;
}

std::int64_t Timer::RemainingTime() const {
  if (!timer_->isActive()) return -1;
  const std::int64_t piece = std::clamp<std::int64_t>(timer_->remainingTime(), 0, timer_->interval());
  return piece + left_;
}

void Timer::Update() {
  timer_->stop();
  left_ = 0;
  if (!Running() || QCoreApplication::instance() == nullptr) return;
  left_ = interval_;
  StartPiece();
}

void Timer::StartPiece() {
  const std::uint32_t piece = std::min(left_, kLongestPiece);
  left_ -= piece;
  timer_->start(static_cast<int>(piece));
}

void Timer::Expired() {
  if (left_ > 0) {  // a piece of a long interval
    StartPiece();
    return;
  }
  if (interval_ > kLongestPiece) {  // the next long interval begins
    left_ = interval_;
    StartPiece();
  }
  Fire();
}

}  // namespace tarvo::gui
