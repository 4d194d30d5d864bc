#include "desktop/controls/date_edit.h"

#include <QLocale>

namespace hourglide {

TDateEdit::TDateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  QString format = locale().dateFormat(QLocale::ShortFormat);
  // Two-digit years are ambiguous in a timesheet that lives for years.
  if (!format.contains("yyyy")) format.replace("yy", "yyyy");
  setDisplayFormat(format);
  setDate(QDate::currentDate());
}

}  // namespace hourglide
