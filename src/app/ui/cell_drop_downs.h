#pragma once
// TCellDropDowns: the drop-down lists laid over the lookup cells of a grid
// (client, project and task IDs). Selecting such a cell puts its column's
// drop-down onto the cell with the item of the cell's ID selected (letter
// case ignored) and focuses it; leaving the drop-down hides it and writes
// the chosen item's ID into the cell (no item chosen: the cell keeps its
// text). Tab and Shift+Tab leave it for the next or previous cell, Escape for
// the grid without a change. Shared by the week grid and the default sheet.
#include <QObject>
#include <QPointer>

#include "desktop/controls/column_combo_box.h"

#include <map>

namespace hourglide {

class TWeekGrid;

class TCellDropDowns : public QObject {
  Q_OBJECT
 public:
  // The drop-downs must be children of the grid's viewport or of a widget
  // that covers it; they are hidden until used.
  TCellDropDowns(TWeekGrid* grid, std::map<int, TColumnComboBox*> columns, QObject* parent = nullptr);

  // StringGrid1SelectCell: lays the column's drop-down over the cell (data
  // rows of lookup columns only).
  void SelectCell(int row, int column);
  // cboAccountExit: hides the open drop-down and writes its choice.
  void Exit();
  // The drop-down on the screen, or nullptr.
  TColumnComboBox* Open() const { return FOpen; }
  int EditRow() const { return FRow; }
  int EditColumn() const { return FColumn; }

 signals:
  // A drop-down was left; `id` is what the cell holds now.
  void exited(int row, int column, const QString& id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  // Leaves the drop-down and moves the grid's current cell by `step` columns.
  void leaveTo(int step);

  TWeekGrid* FGrid;
  std::map<int, TColumnComboBox*> FColumns;
  QPointer<TColumnComboBox> FOpen;
  int FRow = -1;
  int FColumn = -1;
  bool FLeaving = false;
};

}  // namespace hourglide
