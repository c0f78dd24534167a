// The controls on Qt widgets (see controls_qt.h).
#include "platform/gui/controls_qt.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

namespace tarvo::gui {

namespace {

// The std::string side is UTF-8 throughout: fromStdString decodes it here, and toStdString in the
// event handlers below encodes it back.
QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// A control's background colour, filled behind everything it draws.
void PaintBackground(QWidget* widget, Color color) {
  // Callers pass Widget() straight in, which is null once the toolkit widget is gone; the call
  // then does nothing.
  if (widget == nullptr) return;
  // Starts from the widget's own palette so that a text colour set earlier by ApplyFontTo
  // survives.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  // A plain child widget lets its parent show through unless this is on, so the palette entry
  // alone would not be seen.
  widget->setAutoFillBackground(true);
}

// A control's font and text colour.
void ApplyFontTo(QWidget* widget, const Font& font) {
  if (widget == nullptr) return;
  widget->setFont(ToQFont(font.name, font.pixel_height));
  QPalette palette = widget->palette();
  // Sets only the WindowText role, the one labels draw with; the background role set by
  // PaintBackground stays as it was.
  palette.setColor(QPalette::WindowText, ToQColor(font.color));
  widget->setPalette(palette);
}

// The widget of a container, for its children's widgets.
QWidget* ParentWidget(Container& parent) { return WidgetOf(parent); }

}  // namespace

// The requested face comes first and the substitutes follow in order of preference; the toolkit
// takes the first family that is installed. A face without a list of its own is passed on alone
// and left to the toolkit's font matching.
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
  // The toolkit accepts only pixel sizes above zero, so a height of 0 or -11 becomes 1.
  font.setPixelSize(std::max(pixel_height, 1));
  return font;
}

// Two encodings share one value. With 0xFF in the top byte, the low byte is the index of a system
// colour, so 0xFF00000F asks for the button face. Otherwise red is the lowest byte, then green,
// then blue: 0x000080FF gives red 255, green 128, blue 0. The result is a fixed colour; a later
// change of the application's palette does not alter colours already handed out.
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
  // The top byte is dropped here, so the colour comes out opaque whatever that byte held.
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

// Gives null both for a control that has no native part yet and for one whose native part is not a
// QtControl, since dynamic_cast turns either into null. Callers have to allow for null: as a
// parent it makes the new widget a top-level window.
QWidget* WidgetOf(const Control& control) {
  const auto* native = dynamic_cast<const QtControl*>(control.Native());
  return native != nullptr ? native->Widget() : nullptr;
}

// --- QtControl -----------------------------------------------------------------------

QtControl::~QtControl() {
  // A parent widget deletes its children, so this widget may have gone with its container before
  // the control does. The test keeps it from being deleted twice.
  if (widget_) delete widget_.data();
}

void QtControl::SetGeometry(int left, int top, int width, int height) {
  // Layout arithmetic can yield negative sizes; a width of -5 becomes 0 while the position is kept
  // as given.
  if (widget_) widget_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}

void QtControl::SetVisible(bool visible) {
  if (widget_) widget_->setVisible(visible);
}

void QtControl::SetEnabled(bool enabled) {
  if (widget_) widget_->setEnabled(enabled);
}

void QtControl::SetAccessibleName(const std::string& name) {
  if (widget_) widget_->setAccessibleName(QString::fromStdString(name));
}

void QtControl::SetAccessibleDescription(const std::string& description) {
  if (widget_) widget_->setAccessibleDescription(QString::fromStdString(description));
}

void QtControl::SetHint(const std::string& hint) {
  if (widget_) widget_->setToolTip(QString::fromStdString(hint));
}

namespace {

// --- Label -------------------------------------------------------------------------

class QtLabel : public QtControl, public NativeLabel {
 public:
  // Plain text keeps captions literal: with the toolkit's automatic detection, a caption that
  // looks like markup would be rendered as rich text.
  explicit QtLabel(Container& parent) : QtControl(new QLabel(ParentWidget(parent))) {
    Label()->setTextFormat(Qt::PlainText);
    Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

  void SetGeometry(int left, int top, int width, int height) override {
    QtControl::SetGeometry(left, top, width, height);
    // Whether to wrap depends on the width, so the choice is made again after each change of
    // geometry, and likewise after a change of text or font.
    ApplyWordWrap();
  }
  void SetText(const std::string& text) override {
    if (Label() == nullptr) return;
    Label()->setText(ToQString(text));
    ApplyWordWrap();
  }
  void SetWordWrap(bool wrap) override {
    // Remembers the request apart from the label's own setting, because ApplyWordWrap may turn
    // wrapping off for one text and must be able to turn it on again for the next.
    wrap_ = wrap;
    ApplyWordWrap();
  }
  void SetColor(Color background) override { PaintBackground(Widget(), background); }
  void SetFont(const Font& font) override {
    ApplyFontTo(Widget(), font);
    ApplyWordWrap();
  }
  // The size the label would like for its current text, font and wrapping, not the size it has.
  // Without a widget there is no answer, which is not the same as an empty size.
  std::optional<Size> TextSize() const override {
    if (Label() == nullptr) return std::nullopt;
    const QSize hint = Label()->sizeHint();
    return Size{hint.width(), hint.height()};
  }
  // The label's buddy: the toolkit tells assistive technology that the label
  // names it (captions here have no '&', so no access key comes with it).
  void SetFocusControl(const Control* control) override {
    if (Label() != nullptr) Label()->setBuddy(control != nullptr ? WidgetOf(*control) : nullptr);
  }

 private:
  QLabel* Label() const { return qobject_cast<QLabel*>(Widget()); }

  void ApplyWordWrap() {
    QLabel* label = Label();
    if (label == nullptr) return;
    bool wrap = wrap_;
    // Text with line breaks is left out because horizontalAdvance measures it as one run, which
    // says nothing about how wide its longest line is.
    if (wrap && !label->text().contains(QLatin1Char('\n'))) {
      // The faces that stand in for the form's are a fraction of a pixel wider
      // here and there: a one-line text that misses the width by less than a
      // pixel stays on its line instead of being broken.
      const qreal overflow = QFontMetricsF(label->font()).horizontalAdvance(label->text()) - label->width();
      // With a label 100 pixels wide, a text of 100.4 overflows by 0.4 and stays on one line; a
      // text of 101 overflows by 1.0 and wraps. A text that fits needs no exception.
      if (overflow > 0.0 && overflow < 1.0) wrap = false;
    }
    // The toolkit lays the label out and repaints it again for every call,
    // even one that changes nothing; a new caption has done both already.
    if (label->wordWrap() != wrap) label->setWordWrap(wrap);
  }

  // What the caller asked for; the label's wordWrap() holds what was applied.
  bool wrap_ = false;
};

// --- Panel, Bevel --------------------------------------------------------------------

class QtPanel : public QtControl, public NativePanel {
 public:
  explicit QtPanel(Container& parent) : QtControl(new QFrame(ParentWidget(parent))) {
    auto* frame = static_cast<QFrame*>(Widget());
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
  }
};

// A sunken line down the left edge of its rectangle.
class LeftLine : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Only the two leftmost pixel columns are drawn, dark at x = 0 and light at x = 1, which
  // together look like a groove. The rest of the rectangle is left unpainted, however wide it is.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(1, 0, 1, height() - 1);
  }
};

class QtBevel : public QtControl, public NativeBevel {
 public:
  explicit QtBevel(Container& parent) : QtControl(new LeftLine(ParentWidget(parent))) {}
};

// --- CheckBox ------------------------------------------------------------------------

class QtCheckBox : public QtControl, public NativeCheckBox {
 public:
  QtCheckBox(Container& parent, CheckBox& owner) : QtControl(new QCheckBox(ParentWidget(parent))) {
    auto* box = static_cast<QCheckBox*>(Widget());
    // The box is also the connection's context object, so the connection ends with the widget. The
    // handler holds the owner by reference, so the owner has to live at least as long as the
    // widget; the other controls below connect in the same way.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [&owner](bool checked) { NativeEvents::Toggled(owner, checked); });
  }

  void SetText(const std::string& text) override {
    if (auto* box = qobject_cast<QCheckBox*>(Widget())) box->setText(ToQString(text));
  }
  void SetChecked(bool checked) override {
    auto* box = qobject_cast<QCheckBox*>(Widget());
    if (box == nullptr) return;
    // Without the blocker, a state set from code would come back as NativeEvents::Toggled, as if
    // the user had clicked. The blocker restores signals when it goes out of scope.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
  }
};

// --- Button --------------------------------------------------------------------------

// A push button that Enter presses while it has the focus, as Enter presses
// the focused button on the class library's forms. With the focus elsewhere,
// Enter goes on to the form, which presses its default button.
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Return is the main key and Enter the keypad's. The keypad key arrives with KeypadModifier
    // set, so that bit is masked out before checking that no modifier is held; Ctrl+Enter
    // therefore goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // Returning without ignoring the event keeps it from travelling up to FormWidget, which
      // would press the default button as well. click() does nothing on a disabled button.
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

class QtButton : public QtControl, public NativeButton {
 public:
  QtButton(Container& parent, Button& owner) : QtControl(new PushButton(ParentWidget(parent))) {
    auto* button = static_cast<QPushButton*>(Widget());
    // Leaves SetDefault as the one place that decides which button is the default.
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [&owner] { NativeEvents::Clicked(owner); });
  }

  // '&' marks the access key in the toolkit as well ("&&" is a plain '&').
  void SetText(const std::string& text) override {
    if (auto* button = qobject_cast<QPushButton*>(Widget())) button->setText(ToQString(text));
  }
  void SetDefault(bool is_default) override {
    // FormWidget is not a dialog of the toolkit's, so this affects how the button looks; the Enter
    // key reaches the form's default button through FormWidget::keyPressEvent.
    if (auto* button = qobject_cast<QPushButton*>(Widget())) button->setDefault(is_default);
  }
};

// --- ComboBox ------------------------------------------------------------------------

class QtComboBox : public QtControl, public NativeComboBox {
 public:
  QtComboBox(Container& parent, ComboBox& owner) : QtControl(new QComboBox(ParentWidget(parent))) {
    auto* combo = static_cast<QComboBox*>(Widget());
    // Has to come before the connections: a combo box has a line edit only while it is editable,
    // and lineEdit() would be null below.
    combo->setEditable(true);
    // By default the toolkit adds typed text to the list when Enter is pressed; this keeps the
    // list to what SetItems put there.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Every change of the text, from code or from the user, keeps the model.
    QObject::connect(combo, &QComboBox::editTextChanged, combo,
                     [&owner](const QString& text) { NativeEvents::TextShown(owner, text.toStdString()); });
    // Only what the user does raises OnChange.
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [&owner](const QString& text) { NativeEvents::TextEdited(owner, text.toStdString()); });
    // The toolkit sends activated only for a choice made by the user, even when the same item is
    // chosen again, so setCurrentIndex from code does not land here.
    QObject::connect(combo, &QComboBox::activated, combo, [&owner, combo](int index) {
      NativeEvents::Picked(owner, combo->itemText(index).toStdString());
    });
  }

  void SetText(const std::string& text) override {
    auto* combo = Combo();
    if (combo == nullptr) return;
    // Blocking the combo box is enough although its line edit still sends signals: editTextChanged
    // is the combo box's own signal, and the line edit sends textEdited only for typing. So
    // neither TextShown nor TextEdited is raised.
    const QSignalBlocker blocker(combo);
    combo->setEditText(ToQString(text));
  }

  void SetItems(const std::vector<std::string>& items, const std::string& text) override {
    auto* combo = Combo();
    if (combo == nullptr) return;
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const std::string& item : items) combo->addItem(ToQString(item));
    // Adding the first item to an empty combo box makes it current and puts its text in the edit
    // field. With items "a" and "b" and text "c", the field would show "a" at this point; the
    // index is reset first and the text is set last, so it ends up showing "c", which need not be
    // in the list.
    combo->setCurrentIndex(-1);
    combo->setEditText(ToQString(text));
  }

  // Plays the user's typing. Signals stay on: setText raises TextShown through editTextChanged if
  // the text differs, and the explicit textEdited then raises TextEdited, which setText alone
  // would not.
  void UserType(const std::string& text) override {
    auto* combo = Combo();
    if (combo == nullptr) return;
    QLineEdit* edit = combo->lineEdit();
    const QString qtext = ToQString(text);
    edit->setText(qtext);
    emit edit->textEdited(qtext);  // what typing the text delivers
  }

  void UserPick(int index) override {
    auto* combo = Combo();
    if (combo == nullptr) return;
    // Moves the selection first, so that a changed text is reported as TextShown before Picked
    // arrives.
    combo->setCurrentIndex(index);
    emit combo->activated(index);  // what picking the item from the list delivers
  }

  // The list's rows follow the style's metrics.
  void SetItemHeight(int /*height*/) override {}

 private:
  QComboBox* Combo() const { return qobject_cast<QComboBox*>(Widget()); }
};

// --- Edit ----------------------------------------------------------------------------

class QtEdit : public QtControl, public NativeEdit {
 public:
  QtEdit(Container& parent, Edit& owner) : QtControl(new QLineEdit(ParentWidget(parent))) {
    auto* edit = static_cast<QLineEdit*>(Widget());
    // textChanged covers typing and changes from code alike, and setting the text that is already
    // there sends nothing.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [&owner](const QString& text) { NativeEvents::TextChanged(owner, text.toStdString()); });
  }

  void SetText(const std::string& text) override {
    // Signals are not blocked here, so a new text set from code is reported to the owner as
    // TextChanged, unlike SetText of the combo box.
    if (auto* edit = qobject_cast<QLineEdit*>(Widget())) edit->setText(ToQString(text));
  }
};

// --- Memo ----------------------------------------------------------------------------

class QtMemo : public QtControl, public NativeMemo {
 public:
  explicit QtMemo(Container& parent) : QtControl(new QPlainTextEdit(ParentWidget(parent))) {
    auto* text = static_cast<QPlainTextEdit*>(Widget());
    // Must come before the interaction flags: setReadOnly replaces them with its own set, which
    // would drop selection by keyboard.
    text->setReadOnly(true);
    // Read and selected from the keyboard too; Tab goes on to the next control.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setTabChangesFocus(true);
    text->setFocusPolicy(Qt::StrongFocus);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  }

  void SetText(const std::string& text) override {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(Widget())) edit->setPlainText(ToQString(text));
  }
};

// --- TrackBar ------------------------------------------------------------------------

class QtTrackBar : public QtControl, public NativeTrackBar {
 public:
  QtTrackBar(Container& parent, TrackBar& owner)
      : QtControl(new QSlider(Qt::Horizontal, ParentWidget(parent))) {
    auto* slider = static_cast<QSlider*>(Widget());
    slider->setTickPosition(QSlider::NoTicks);
    // valueChanged does not tell the user's moves from those made in code, so SetRange and
    // SetPosition block it while they work.
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [&owner](int value) { NativeEvents::Moved(owner, value); });
  }

  void SetRange(int min, int max) override {
    auto* slider = Slider();
    if (slider == nullptr) return;
    const QSignalBlocker blocker(slider);
    // The slider pulls its value into the new range at once. With the value at 80, a range of 0 to
    // 50 moves it to 50, and the blocker keeps that from being reported as a move.
    slider->setRange(min, max);
  }
  void SetPosition(int position) override {
    auto* slider = Slider();
    if (slider == nullptr) return;
    const QSignalBlocker blocker(slider);
    // A value outside the range is clamped to it, so the range has to be set first. A new slider
    // runs from 0 to 99, and 500 would end up as 99.
    slider->setValue(position);
  }
  void SetTickFrequency(int frequency) override {
    // The interval is stored, but the constructor chose NoTicks, so no marks are drawn.
    if (auto* slider = Slider()) slider->setTickInterval(frequency);
  }
  // The thumb follows the style's metrics.
  void SetThumbLength(int /*length*/) override {}

 private:
  QSlider* Slider() const { return qobject_cast<QSlider*>(Widget()); }
};

// --- ProgressBar ---------------------------------------------------------------------

class QtProgressBar : public QtControl, public NativeProgressBar {
 public:
  // Takes no owner because the bar only displays and has nothing to report.
  explicit QtProgressBar(Container& parent) : QtControl(new QProgressBar(ParentWidget(parent))) {}

  void SetRange(int min, int max) override {
    if (auto* bar = Bar()) bar->setRange(min, max);
  }
  void SetPosition(int position) override {
    // Unlike the slider, a progress bar ignores a value outside its range instead of clamping it,
    // so here too the range comes first: with 0 to 10 set, 50 leaves the bar where it was.
    if (auto* bar = Bar()) bar->setValue(position);
  }

 private:
  QProgressBar* Bar() const { return qobject_cast<QProgressBar*>(Widget()); }
};

// --- StatusBar -----------------------------------------------------------------------

class QtStatusBar : public QtControl, public NativeStatusBar {
 public:
  explicit QtStatusBar(Container& parent) : QtControl(new QStatusBar(ParentWidget(parent))) {}

  // Labels are made once and reused: a later call creates only those still lacking, then gives
  // each its text and width anew. There must be a text for each panel, as texts.at throws
  // otherwise.
  void SetPanels(const std::vector<int>& widths, const std::vector<std::string>& texts) override {
    auto* bar = qobject_cast<QStatusBar*>(Widget());
    if (bar == nullptr) return;
    while (panels_.size() < widths.size()) {
      auto* label = new QLabel(bar);
      label->setTextFormat(Qt::PlainText);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      panels_.push_back(label);
    }
    // Lay the panels out again: fixed widths, the last one stretching.
    for (QLabel* panel : panels_) bar->removeWidget(panel);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
      QLabel* panel = panels_[i];
      // For widths 100, 50 and 80, the first two panels are held at exactly 100 and 50 with no
      // stretch, while the third is at least 80 wide and takes the space that is left.
      const bool last = i + 1 == panels_.size();
      panel->setText(ToQString(texts.at(i)));
      panel->setMinimumWidth(widths[i]);
      panel->setMaximumWidth(last ? QWIDGETSIZE_MAX : widths[i]);
      bar->addWidget(panel, last ? 1 : 0);
      // removeWidget takes a label out of the layout and hides it without deleting it, so a label
      // that is added again has to be shown again.
      panel->show();
    }
  }

  void SetPanelText(int index, const std::string& text) override {
    // Has to be tested before panels_ is touched: the labels are children of the bar's widget, and
    // once that is gone the stored pointers lead nowhere.
    if (Widget() == nullptr) return;  // the labels went with it
    // The index must be that of a panel made by SetPanels. at() throws for one past the end, and
    // also for a negative one, which the cast turns into a huge number.
    panels_.at(static_cast<std::size_t>(index))->setText(ToQString(text));
  }

 private:
  std::vector<QLabel*> panels_;  // owned by the status bar's widget
};

// --- Table ---------------------------------------------------------------------------

// A table widget without editing, one row selected at a time; Tab leaves it.
class QtTable : public QtControl, public NativeTable {
 public:
  QtTable(Container& parent, Table& owner) : QtControl(new QTableWidget(ParentWidget(parent))) {
    auto* table = static_cast<QTableWidget*>(Widget());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    table->setFocusPolicy(Qt::StrongFocus);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Rows as high as a line of text and a little room, as a list view's.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Taken from the font the table has at construction: a line height of 15 gives rows of 19
    // pixels. A font set later does not change it.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->horizontalHeader()->setHighlightSections(false);
    QObject::connect(table, &QTableWidget::itemSelectionChanged, table, [&owner, table] {
      // With single selection by whole rows there is at most one range, and its top row is the
      // selected row. An empty selection is reported as -1, the same convention SetSelectedRow
      // reads.
      const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
      NativeEvents::RowSelected(owner, ranges.isEmpty() ? -1 : ranges.front().topRow());
    });
  }

  void SetColumns(const std::vector<std::string>& titles, const std::vector<int>& widths) override {
    QTableWidget* table = Table();
    if (table == nullptr) return;
    // Silences the table's own signals, so a selection lost with the rows is not reported. The
    // view still updates, because its model is a separate object whose signals are not blocked.
    const QSignalBlocker blocker(table);
    // Drops the rows with their items, so the contents have to be supplied again through SetRows
    // after the columns change.
    table->setRowCount(0);
    table->setColumnCount(static_cast<int>(titles.size()));
    QStringList labels;
    for (const std::string& title : titles) labels << ToQString(title);
    table->setHorizontalHeaderLabels(labels);
    // As wide as asked, and at least as wide as the title needs in the
    // header's font and style, so that the title is never cut.
    const QHeaderView* header = table->horizontalHeader();
    for (int i = 0; i < table->columnCount(); ++i) {
      // A column without a width of its own counts as 0, so its title decides. If 40 is asked and
      // the title needs 62, the column gets 62; if 120 is asked, it gets 120.
      const int asked = static_cast<std::size_t>(i) < widths.size() ? widths[static_cast<std::size_t>(i)] : 0;
      table->setColumnWidth(i, std::max(asked, header->sectionSizeHint(i)));
    }
  }

  void SetRows(const std::vector<std::vector<std::string>>& rows) override {
    QTableWidget* table = Table();
    if (table == nullptr) return;
    // Replacing the contents is the program's doing, so the selection changes it causes are kept
    // from the owner.
    const QSignalBlocker blocker(table);
    table->clearSelection();
    // Rows beyond the new count are removed with their items; the items of the remaining rows are
    // reused by SetItem.
    table->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (std::size_t column = 0; column < rows[row].size(); ++column) {
        SetItem(static_cast<int>(row), static_cast<int>(column), rows[row][column]);
      }
    }
  }

  void SetCell(int row, int column, const std::string& text) override {
    if (Table() == nullptr) return;
    const QSignalBlocker blocker(Table());
    SetItem(row, column, text);
  }

  void SetSelectedRow(int row) override {
    QTableWidget* table = Table();
    if (table == nullptr) return;
    const QSignalBlocker blocker(table);
    // A negative row means no selection. The current item is cleared too, since the toolkit tracks
    // it apart from the selection and would keep it as the keyboard's position.
    if (row < 0) {
      table->clearSelection();
      table->setCurrentItem(nullptr);
    } else {
      // The toolkit ignores a row past the end, so the selection then stays as it was.
      table->selectRow(row);
    }
  }

 private:
  QTableWidget* Table() const { return qobject_cast<QTableWidget*>(Widget()); }

  // Expects the table to exist, which SetRows and SetCell check first. An existing item only gets
  // a new text; a new one passes into the table's ownership with setItem.
  void SetItem(int row, int column, const std::string& text) {
    QTableWidget* table = Table();
    if (QTableWidgetItem* item = table->item(row, column)) {
      item->setText(ToQString(text));
      return;
    }
    auto* item = new QTableWidgetItem(ToQString(text));
    // Replaces the default flags, which include editing, dragging and dropping.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, column, item);
  }
};

// --- Window --------------------------------------------------------------------------

// The window: reports the user's resizing and closing to its form, and lets
// Enter press the form's default button when no push button has the focus
// (a focused push button takes Enter itself).
class FormWidget : public QWidget {
 public:
  // Passes no parent to QWidget, which makes this a top-level window.
  explicit FormWidget(Form* form) : form_(form) {}
  // From here on resizing, closing and Enter get only the toolkit's own handling, and the form is
  // not called any more.
  void Detach() { form_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A resize made by QtWindow::SetGeometry arrives here as well, so the form also hears of sizes
    // it set itself.
    if (form_ != nullptr) NativeEvents::Resized(*form_, event->size().width(), event->size().height());
  }

  void closeEvent(QCloseEvent* event) override {
    event->accept();
    // Comes last, so that neither the event nor the widget is used after the form's own code has
    // run. Accepting the event lets the toolkit hide the window.
    if (form_ != nullptr) NativeEvents::Closed(*form_);
  }

  void keyPressEvent(QKeyEvent* event) override {
    // Keys come here when the focused widget left them unhandled. If the form does not use Enter,
    // EnterPressed returns false and the key takes the toolkit's usual path.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && form_ != nullptr &&
        NativeEvents::EnterPressed(*form_, nullptr)) {
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  Form* form_;
};

class QtWindow : public QtControl, public NativeWindow {
 public:
  explicit QtWindow(Form& owner) : QtControl(new FormWidget(&owner)), form_(owner) {}

  // Cuts both ways back to the form: Detach stops the events of the widget, and released_ stops
  // the shortcuts, whose handler goes through form_ and not through the widget.
  void Release() override {
    released_ = true;
    if (auto* window = dynamic_cast<FormWidget*>(Widget())) window->Detach();
  }

  // The size of the window's client area; its place stays.
  void SetGeometry(int /*left*/, int /*top*/, int width, int height) override {
    if (QWidget* widget = Widget()) widget->resize(width, height);
  }
  void SetText(const std::string& text) override {
    if (QWidget* widget = Widget()) widget->setWindowTitle(ToQString(text));
  }
  void SetColor(Color color) override { PaintBackground(Widget(), color); }
  void SetFont(const Font& font) override { ApplyFontTo(Widget(), font); }

  // The pixels come row by row from the top, width * height of them, each with alpha in the
  // highest byte, then red, green and blue. At a width of 16, the pixel at x = 3, y = 2 is
  // argb[35]. The values are copied into the image, so the array is not needed after the call.
  void SetIcon(int width, int height, const std::uint32_t* argb) override {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      // Each row is addressed through scanLine because the image decides for itself how its rows
      // are laid out in memory.
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x)
        line[x] =
            argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    widget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
  }

  void CenterOnScreen(int width, int height) override {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    QScreen* screen = widget->screen() != nullptr ? widget->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    // The area leaves out task bars and the like, and its origin matters on a second screen: with
    // x = 1920 and a width of 1280, a window 400 wide goes to 1920 + 440 = 2360.
    widget->move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
  }

  // Brings the window to the front and asks for the focus; it does not make a hidden window
  // visible, which is the work of SetVisible.
  void Show() override {
    if (QWidget* widget = Widget()) {
      widget->raise();
      widget->activateWindow();
    }
  }

  void Close() override {
    // Runs through FormWidget::closeEvent, so closing from code is reported to the form just as
    // closing by the user is.
    if (QWidget* widget = Widget()) widget->close();
  }

  void SetShortcut(int id, const Shortcut& shortcut) override {
    QWidget* widget = Widget();
    if (widget == nullptr) return;
    // A reference into the map: an unknown id gets a null entry, which is filled in below. A
    // second call for the same id finds its shortcut and only changes the key, so the handler is
    // not connected twice.
    QShortcut*& key = shortcuts_[id];
    if (key == nullptr) {
      // A child of the window: active while the window is, and gone with it.
      key = new QShortcut(widget);
      key->setContext(Qt::WindowShortcut);
      QObject::connect(key, &QShortcut::activated, key, [this, id] {
        if (!released_) NativeEvents::ShortcutPressed(form_, id);
      });
    }
    key->setKey(KeySequenceOf(shortcut));
  }

 private:
  static QKeySequence KeySequenceOf(const Shortcut& shortcut) {
    int key = 0;
    if (shortcut.key == Shortcut::kEscape) {
      key = Qt::Key_Escape;
    } else if (shortcut.key >= Shortcut::kF1 && shortcut.key <= Shortcut::kF12) {
      // The toolkit numbers its function keys consecutively, so F5 becomes Key_F1 + 4, which is
      // Key_F5.
      key = Qt::Key_F1 + (shortcut.key - Shortcut::kF1);
    } else {
      // Letters have to be capitals: 'S' is 0x53, the same as Qt::Key_S, whereas a small 's' is
      // 0x73 and matches no letter key.
      key = shortcut.key;  // Qt::Key_A to Qt::Key_Z and Qt::Key_0 to Qt::Key_9 are their characters
    }
    Qt::KeyboardModifiers modifiers;
    if (shortcut.ctrl) modifiers |= Qt::ControlModifier;
    if (shortcut.shift) modifiers |= Qt::ShiftModifier;
    if (shortcut.alt) modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
  }

  Form& form_;
  std::map<int, QShortcut*> shortcuts_;  // owned by the window's widget
  bool released_ = false;
};

// --- Timer ---------------------------------------------------------------------------

class QtTimer : public NativeTimer {
 public:
  explicit QtTimer(Timer& owner) {
    // The timer is a member and its own context object, so no expiry can reach the owner once this
    // object is gone.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [&owner] { NativeEvents::Expired(owner); });
  }

  void Start(std::uint32_t milliseconds) override {
    // Toolkit timers need the toolkit's application.
    if (QCoreApplication::instance() == nullptr) return;
    // Repeats at this interval until Stop, and starting a timer that is already running begins the
    // interval afresh.
    timer_.start(static_cast<int>(milliseconds));
  }
  void Stop() override { timer_.stop(); }
  std::int64_t Remaining() const override {
    if (!timer_.isActive()) return -1;
    // Overdue time counts as 0, so an active timer's answer cannot be mistaken for the -1 that
    // means stopped.
    return std::clamp<std::int64_t>(timer_.remainingTime(), 0, timer_.interval());
  }

 private:
  QTimer timer_;
};

}  // namespace

// The factories that follow hand the owner on only to controls that report events; the others
// leave the parameter unnamed. A container's widget has to exist before its children are made,
// because the constructors look it up through ParentWidget.
std::unique_ptr<NativeWindow> MakeNativeWindow(Form& owner) { return std::make_unique<QtWindow>(owner); }
std::unique_ptr<NativeLabel> MakeNativeLabel(Container& parent, Label& /*owner*/) {
  return std::make_unique<QtLabel>(parent);
}
std::unique_ptr<NativePanel> MakeNativePanel(Container& parent, Panel& /*owner*/) {
  return std::make_unique<QtPanel>(parent);
}
std::unique_ptr<NativeBevel> MakeNativeBevel(Container& parent, Bevel& /*owner*/) {
  return std::make_unique<QtBevel>(parent);
}
std::unique_ptr<NativeCheckBox> MakeNativeCheckBox(Container& parent, CheckBox& owner) {
  return std::make_unique<QtCheckBox>(parent, owner);
}
std::unique_ptr<NativeButton> MakeNativeButton(Container& parent, Button& owner) {
  return std::make_unique<QtButton>(parent, owner);
}
std::unique_ptr<NativeComboBox> MakeNativeComboBox(Container& parent, ComboBox& owner) {
  return std::make_unique<QtComboBox>(parent, owner);
}
std::unique_ptr<NativeEdit> MakeNativeEdit(Container& parent, Edit& owner) {
  return std::make_unique<QtEdit>(parent, owner);
}
std::unique_ptr<NativeMemo> MakeNativeMemo(Container& parent, Memo& /*owner*/) {
  return std::make_unique<QtMemo>(parent);
}
std::unique_ptr<NativeTable> MakeNativeTable(Container& parent, Table& owner) {
  return std::make_unique<QtTable>(parent, owner);
}
std::unique_ptr<NativeProgressBar> MakeNativeProgressBar(Container& parent, ProgressBar& /*owner*/) {
  return std::make_unique<QtProgressBar>(parent);
}
std::unique_ptr<NativeTrackBar> MakeNativeTrackBar(Container& parent, TrackBar& owner) {
  return std::make_unique<QtTrackBar>(parent, owner);
}
std::unique_ptr<NativeStatusBar> MakeNativeStatusBar(Container& parent, StatusBar& /*owner*/) {
  return std::make_unique<QtStatusBar>(parent);
}
std::unique_ptr<NativeTimer> MakeNativeTimer(Timer& owner) { return std::make_unique<QtTimer>(owner); }

}  // namespace tarvo::gui
