/*
 * Makes the box editable, stops typed text from becoming a new item, and completes inline from the
 * box's own model while ignoring letter case.
 */
#include "desktop/controls/completing_combo_box.h"

#include <QCompleter>

namespace hourglide {

TCompletingComboBox::TCompletingComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  auto* completer = new QCompleter(model(), this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::InlineCompletion);
  setCompleter(completer);
}

}  // namespace hourglide
