#include "platform/gui/dialogs.h"

#include <cstdio>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"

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
  // As the class library's dialog does by default, an existing file is not
  // questioned: choosing it replaces it.
  const QString chosen =
      QFileDialog::getSaveFileName(DialogParent(), QString(), QString::fromStdString(file_name_),
                                   ToQtFilter(filter_), nullptr, QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return false;
  file_name_ = chosen.toStdString();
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
