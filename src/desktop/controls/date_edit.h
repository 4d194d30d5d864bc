#pragma once
// TDateEdit: a date box in the desktop's short date format with a calendar
// that drops down from it (Alt+Down or the arrow button).
#include <QDateEdit>

namespace hourglide {

class TDateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit TDateEdit(QWidget* parent = nullptr);
};

}  // namespace hourglide
