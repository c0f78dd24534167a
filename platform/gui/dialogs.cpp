#include "platform/gui/dialogs.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/text/format.h"

namespace tarvo::gui {

namespace {

DialogHook* current_hook = nullptr;

// The window that dialogs belong to: the main form while it is on screen.
QWidget* DialogParent() {
  Application* app = Application::Instance();
  if (app == nullptr || app->MainForm() == nullptr) return nullptr;
  QWidget* widget = app->MainForm()->Widget();
  return widget != nullptr && widget->isVisible() ? widget : nullptr;
}

bool CanShowWindows() {
  Application* app = Application::Instance();
  return app != nullptr && !app->Headless() && QApplication::instance() != nullptr;
}

// "Text files|*.txt|All files|*" (description, pattern, ...) becomes
// "Text files (*.txt);;All files (*)"; a filter without '|' is used as it is.
QString ToQtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  if (parts.size() < 2) return QString::fromStdString(filter);
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace

// Where a message's lines may be as wide as they are: three quarters of the
// screen, and within what the toolkit's box allows before it breaks lines
// anywhere, even inside words (the whole screen up to 1024 pixels, else the
// screen less 480 up to 1000), less the box's margins.
int MessageLineLimit(int screen_width) {
  const int box_limit = screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
  return std::max(std::min(screen_width * 3 / 4, box_limit - 60), 0);
}

namespace {

// The toolkit's box breaks any text wider than 500 pixels (half the screen on
// small ones), mid-phrase. Make its text at least as wide as its longest
// line, within MessageLineLimit, so that lines stay whole where there is room.
void KeepLinesWhole(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  if (label == nullptr || screen == nullptr) return;
  label->ensurePolished();
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (QString line : label->text().split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  // A little slack: a line exactly as wide as the label may still be broken.
  const int slack = metrics.horizontalAdvance(QLatin1Char(' '));
  label->setMinimumWidth(std::min(widest + slack, MessageLineLimit(screen->availableGeometry().width())));
}

// The toolkit's save dialog resolves what the user typed before handing it
// back, so a name typed with leading blanks became a name in the current
// folder. The save steps trim the chosen name: trim what was typed, before
// the dialog resolves it.
class SaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      const std::string typed = edit->text().toStdString();
      const std::string trimmed = text::Trim(typed);
      if (trimmed != typed) edit->setText(QString::fromStdString(trimmed));
    }
    QFileDialog::accept();
  }
};

}  // namespace

void ShowMessage(const std::string& text) {
  if (DialogHook* hook = current_hook) {
    hook->messages.push_back(text);
    if (hook->on_message) hook->on_message(text);
    return;
  }
  if (!CanShowWindows()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    return;
  }
  Application* app = Application::Instance();
  const QString title = QString::fromStdString(
      app->Title().empty() ? QApplication::applicationName().toStdString() : app->Title());
  QMessageBox box(QMessageBox::NoIcon, title, QString::fromStdString(text), QMessageBox::Ok, DialogParent());
  box.setTextFormat(Qt::PlainText);
  KeepLinesWhole(box);
  // A loop of its own: timers and repaints go on while the box is open.
  box.exec();
}

bool SaveDialog::Execute() {
  if (DialogHook* hook = current_hook) {
    hook->save_requests.push_back({filter_, file_name_});
    if (hook->answers_.empty()) return false;
    const std::optional<std::string> answer = hook->answers_.front();
    hook->answers_.erase(hook->answers_.begin());
    if (!answer) return false;
    file_name_ = *answer;
    return true;
  }
  if (!CanShowWindows()) {
    std::fprintf(stderr, "No display: the save dialog for %s is cancelled.\n", file_name_.c_str());
    return false;
  }
  SaveFileDialog dialog(DialogParent(), QString(), QString::fromStdString(file_name_), ToQtFilter(filter_));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // As the class library's dialog does by default, an existing file is not
  // questioned: choosing it replaces it. The toolkit's own dialog, also where
  // the desktop offers one of its own, so that what the user types is trimmed.
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
  file_name_ = chosen.front().toStdString();
  return true;
}

DialogHook::DialogHook() : previous_(current_hook) { current_hook = this; }

DialogHook::~DialogHook() {
  if (current_hook == this) {
    current_hook = previous_;
    return;
  }
  // Not the newest: take it out of the chain.
  for (DialogHook* hook = current_hook; hook != nullptr; hook = hook->previous_) {
    if (hook->previous_ == this) {
      hook->previous_ = previous_;
      break;
    }
  }
}

void DialogHook::AnswerSave(const std::string& file_name) { answers_.emplace_back(file_name); }

void DialogHook::CancelSave() { answers_.emplace_back(std::nullopt); }

}  // namespace tarvo::gui
