#pragma once
// TDateEdit: a date box in the desktop's short date format with a calendar
// that drops down from it (Alt+Down or the arrow button). The calendar is made
// when it first drops down: building it costs a noticeable part of the main
// window's start.
#include <QDateEdit>

namespace hourglide {

class TDateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit TDateEdit(QWidget* parent = nullptr);
};

}  // namespace hourglide
