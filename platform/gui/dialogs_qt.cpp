// The message box and the save dialog with Qt.
#include <algorithm>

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
#include "platform/gui/controls_qt.h"
#include "platform/gui/native.h"
#include "platform/text/format.h"

namespace tarvo::gui {

namespace {

// The window that a dialog belongs to: its owner while it is on screen, or
// else the main form while that is.
QWidget* DialogParent(const Form* owner = nullptr) {
  if (owner != nullptr) {
    if (QWidget* widget = WidgetOf(*owner); widget != nullptr && widget->isVisible()) return widget;
  }
  Application* app = Application::Instance();
  if (app == nullptr || app->MainForm() == nullptr) return nullptr;
  QWidget* widget = WidgetOf(*app->MainForm());
  return widget != nullptr && widget->isVisible() ? widget : nullptr;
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

int MessageLineLimit(int screen_width) {
  const int box_limit = screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
  return std::max(std::min(screen_width * 3 / 4, box_limit - 60), 0);
}

void NativeShowMessage(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok, DialogParent());
  box.setTextFormat(Qt::PlainText);
  KeepLinesWhole(box);
  // A loop of its own: timers and repaints go on while the box is open.
  box.exec();
}

bool NativeSaveDialog(const std::string& filter, std::string& file_name, const Form* owner) {
  // Over its owner, which it blocks while it is open.
  SaveFileDialog dialog(DialogParent(owner), QString(), QString::fromStdString(file_name),
                        ToQtFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // As the class library's dialog does by default, an existing file is not
  // questioned: choosing it replaces it. The toolkit's own dialog, also where
  // the desktop offers one of its own, so that what the user types is trimmed.
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
  file_name = chosen.front().toStdString();
  return true;
}

}  // namespace tarvo::gui
