/*
 * Implements the core's prompt interface with modal Qt boxes. Each method passes its text through
 * BoxText, titles the box with the application's display name, parents it through parent(), and
 * turns the pressed button into the result the core expects.
 */
#include "app/ui/message_boxes.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace hourglide {

QString BoxText(const std::string& text) {
  QString s = QString::fromStdString(text);
  // Order matters here: CR LF pairs are folded first, so "a\r\nb" becomes "a\nb". If only the next
  // line ran, the CR and the LF would each break the line, giving "a\n\nb".
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

QWidget* TMessageBoxPrompts::parent() const {
  // The active window is preferred over FParent. When neither exists, the box gets a null parent.
  if (QWidget* active = QApplication::activeWindow()) return active;
  return FParent;
}

void TMessageBoxPrompts::ShowMessage(const std::string& text) {
  QMessageBox::information(parent(), QApplication::applicationDisplayName(), BoxText(text));
}

void TMessageBoxPrompts::ShowError(const std::string& text) {
  QMessageBox::critical(parent(), QApplication::applicationDisplayName(), BoxText(text));
}

bool TMessageBoxPrompts::ErrorYesNo(const std::string& text) {
  // Yes is the default button. No, or any other way of closing the box, returns false.
  return QMessageBox::critical(parent(), QApplication::applicationDisplayName(), BoxText(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool TMessageBoxPrompts::ConfirmYesNo(const std::string& text) {
  return QMessageBox::question(parent(), QApplication::applicationDisplayName(), BoxText(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

TAnswer TMessageBoxPrompts::ConfirmYesNoCancel(const std::string& text) {
  switch (QMessageBox::question(parent(), QApplication::applicationDisplayName(), BoxText(text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    // Cancel, and any result other than Yes or No, maps to TAnswer::Cancel.
    default:
      return TAnswer::Cancel;
  }
}

bool TMessageBoxPrompts::InputQuery(const std::string& title, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent(), QString::fromStdString(title), QString::fromStdString(prompt),
                                               QLineEdit::Normal, QString::fromStdString(value), &ok);
  // On cancel, value keeps what the caller passed in, because the edited text is copied back only
  // when ok is true.
  if (ok) value = answer.toStdString();
  return ok;
}

}  // namespace hourglide
