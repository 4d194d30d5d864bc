#pragma once
// TWeekTotalsView: the week grid with its read-only totals: each line's
// hours in a column to its right, each day's hours in a row under it, and
// the week's hours in the corner. The totals follow the grid's rows, column
// widths and scrolling; they are shown, never saved.
#include <QStringList>
#include <QWidget>

#include "app/core/week_sheet.h"

namespace hourglide {

class TWeekGrid;
class TTotalsStrip;

class TWeekTotalsView : public QWidget {
  Q_OBJECT
 public:
  // Takes `grid` into its layout.
  TWeekTotalsView(TWeekGrid* grid, QWidget* parent = nullptr);
  ~TWeekTotalsView() override;

  void ShowTotals(const TWeekTotals& totals);
  // What a total cell shows: line `row`, day `day` (0 to 6), or the week.
  QString LineTotalText(int row) const;
  QString DayTotalText(int day) const;
  QString WeekTotalText() const;

 private:
  TWeekGrid* FGrid;
  TTotalsStrip* FLines;
  TTotalsStrip* FDays;
  TTotalsStrip* FWeek;
};

}  // namespace hourglide
