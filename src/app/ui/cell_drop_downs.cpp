/*
 * Lays per-column drop-down boxes over the lookup cells of a week grid, with at most one open at a
 * time, held in FOpen. Selecting a cell, whether by a cell change, a click or tabbing into the
 * grid, goes through SelectCell. SelectCell commits any grid edit, preselects the item that
 * matches the cell's text and places the box over the cell; scrolling places it again. Leaving
 * goes through Exit, which returns the focus to the grid, hides the box and writes the chosen ID
 * before emitting exited. FLeaving marks a running Exit, so cell changes and focus events during
 * it reopen no box.
 */
#include "app/ui/cell_drop_downs.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QScrollBar>

#include <algorithm>

#include "app/ui/week_grid.h"
#include "desktop/controls/column_combo_box.h"

namespace hourglide {

TCellDropDowns::TCellDropDowns(TWeekGrid* grid, std::map<int, TColumnComboBox*> columns, QObject* parent)
    : QObject(parent), FGrid(grid), FColumns(std::move(columns)) {
  for (auto& [column, box] : FColumns) {
    box->hide();
    box->installEventFilter(this);
  }
  connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    // Writing the cell or moving the focus during Exit can change the current cell, and that
    // change must not reopen a box.
    if (FLeaving) return;
    if (FOpen) Exit();
    SelectCell(row, column);
  });
  // A click on the cell whose drop-down was just left opens it again.
  connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (!FOpen) SelectCell(row, column);
  });
  grid->installEventFilter(this);
  // Scrolling moves the cell, so the open box is placed again to follow it.
  for (QScrollBar* bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()})
    connect(bar, &QScrollBar::valueChanged, this, [this] { place(); });
}

void TCellDropDowns::SelectCell(int row, int column) {
  const auto found = FColumns.find(column);
  // Only existing rows of lookup columns open a box. Any other cell returns at once.
  if (found == FColumns.end() || row < 0 || row >= FGrid->rowCount()) return;
  if (FOpen && FOpen != found->second) Exit();
  TColumnComboBox* box = found->second;
  FRow = row;
  FColumn = column;
  // Any pending grid edit is committed first, so the cell text read next is current.
  FGrid->CommitEdit();
  const QString text = FGrid->Cell(row, column);
  int index = -1;
  // Matching is by ID with letter case ignored. An empty or unknown text selects no item, leaving
  // the index at -1.
  if (!text.isEmpty()) {
    for (int i = 0; i < box->ItemCount(); ++i) {
      if (box->ItemID(i).compare(text, Qt::CaseInsensitive) == 0) {
        index = i;
        break;
      }
    }
  }
  {
    // Blocking signals keeps this preselection from being reported as a user's choice.
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
  }
  FOpen = box;
  place();
  box->show();
  box->raise();
  box->setFocus(Qt::OtherFocusReason);
}

void TCellDropDowns::place() {
  if (!FOpen) return;
  const QRect cell = FGrid->visualRect(FGrid->model()->index(FRow, FColumn));
  // The cell's rect is in viewport coordinates. It is mapped into the box's parent so the box
  // covers the cell at the column's width.
  const QPoint at = FGrid->viewport()->mapTo(FOpen->parentWidget(), cell.topLeft());
  FOpen->setGeometry(at.x(), at.y(), cell.width(), FOpen->sizeHint().height());
}

void TCellDropDowns::Exit() {
  if (!FOpen || FLeaving) return;
  FLeaving = true;
  TColumnComboBox* box = FOpen;
  // FOpen is cleared first, so calls made while the focus moves and the box hides find no open
  // box.
  FOpen = nullptr;
  const int row = FRow, column = FColumn;
  const bool chosen = box->currentIndex() >= 0;
  const QString id = box->SelectedID();
  // A focused box that hides hands the focus to the grid as Tab would, and
  // the grid moves its current cell on: the focus goes back to the grid first.
  if (box->hasFocus()) FGrid->setFocus(Qt::OtherFocusReason);
  box->hide();
  // A row that no longer exists is not written.
  if (chosen && row < FGrid->rowCount()) {
    if (FGrid->item(row, column) == nullptr) FGrid->setItem(row, column, new QTableWidgetItem);
    FGrid->item(row, column)->setText(id);  // an edit like typing: the grid reports it
  }
  FLeaving = false;
  // exited is emitted even when nothing was chosen, carrying the cell's current text.
  emit exited(row, column, FGrid->Cell(row, column));
}

void TCellDropDowns::leaveTo(int step) {
  const int row = FRow, column = FColumn;
  Exit();
  FGrid->setFocus(Qt::OtherFocusReason);
  // Going past the last column wraps to column 0 of the next row, clamped at the last row. Going
  // before column 0 wraps to the last column of the previous row, clamped at row 0. With 5
  // columns, stepping forward from row 2, column 4 lands on row 3, column 0.
  int r = row, c = column + step;
  if (c >= FGrid->columnCount()) {
    c = 0;
    r = std::min(r + 1, FGrid->rowCount() - 1);
  } else if (c < 0) {
    c = FGrid->columnCount() - 1;
    r = std::max(r - 1, 0);
  }
  FGrid->setCurrentCell(r, c);
}

bool TCellDropDowns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FGrid) {
    // Tabbing into the grid onto a lookup cell opens its drop-down.
    if (event->type() == QEvent::FocusIn && !FOpen && !FLeaving) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        SelectCell(FGrid->currentRow(), FGrid->currentColumn());
    }
    return false;
  }
  if (watched != FOpen) return false;
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Escape leaves the drop-down (below), not the window: the window's own
    // Escape shortcut must not see it.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Tab and Ctrl+Shift+Tab leave the grid altogether instead of moving between cells.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
      const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
      Exit();
      FGrid->setFocus(Qt::OtherFocusReason);
      FGrid->LeaveGrid(forward);
      return true;
    }
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
      leaveTo(1);
      return true;
    }
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
      leaveTo(-1);
      return true;
    }
    // While the list is open, Escape is left to the box to close it. Only an Escape on the closed
    // box leaves the cell.
    if (key->key() == Qt::Key_Escape && !FOpen->view()->isVisible()) {
      {
        const QSignalBlocker block(FOpen.data());
        FOpen->setCurrentIndex(-1);  // leaving by Escape writes nothing
      }
      Exit();
      FGrid->setFocus(Qt::OtherFocusReason);
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Losing the focus to the box's own popup or to another window keeps the box open.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) Exit();
  }
  return false;
}

}  // namespace hourglide
