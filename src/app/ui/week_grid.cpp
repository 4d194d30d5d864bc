/*
 * An editable text grid built on QTableWidget: its delegate stores typed or pasted text without
 * line breaks, and its editors claim Escape from the window. Edits by the user raise cellsEdited.
 * Changes the code makes itself raise FQuiet first, so the itemChanged handler stays silent for
 * them. Rows and SetRows round-trip every cell as plain strings, and header-click sorting is built
 * on that pair. keyPressEvent adds Ctrl+Tab to leave the grid and Down on the last row to append a
 * row.
 */
#include "app/ui/week_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace hourglide {

// CR LF is replaced first, so it becomes one blank rather than two: "a\r\nb" gives "a b".
QString WithoutLineBreaks(QString text) {
  text.replace("\r\n", " ");
  text.replace('\n', ' ');
  text.replace('\r', ' ');
  return text;
}

namespace {

// Claims Escape for a cell's editor before the window's shortcuts see it:
// Escape in an open cell undoes the typing (the delegate's job) and must not
// reach the main window's Escape, which closes the program.
class EscapeClaim : public QObject {
 public:
  using QObject::QObject;
  // Accepting the ShortcutOverride hands Escape to the editor as an ordinary key press instead of
  // a shortcut. Only Escape with no modifiers is claimed.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      event->accept();
      return true;
    }
    return false;
  }
};

// Stores what the editor holds with its line breaks turned into blanks; a
// paste of several lines would otherwise hide all but the first.
class CellDelegate : public QStyledItemDelegate {
 public:
  explicit CellDelegate(TWeekGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The filter is parented to the editor, so it goes away with it.
    if (editor != nullptr) editor->installEventFilter(new EscapeClaim(editor));
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      const int row = index.row(), column = index.column();
      // Row and column are captured when the editor is made. Each keystroke therefore reports the
      // cell the editor was opened on.
      QObject::connect(line, &QLineEdit::textEdited, FGrid,
                       [grid = FGrid, row, column](const QString& text) { emit grid->editorTextChanged(row, column, text); });
    }
    return editor;
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // Only line edits are cleaned here; any other editor falls back to the default storing.
      model->setData(index, WithoutLineBreaks(line->text()), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  TWeekGrid* FGrid;
};

}  // namespace

TWeekGrid::TWeekGrid(int columns, QWidget* parent) : QTableWidget(parent) {
  setColumnCount(columns);
  setItemDelegate(new CellDelegate(this));
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setTabKeyNavigation(true);
  setWordWrap(false);
  setShowGrid(true);
  verticalHeader()->hide();
  // Rows are the font height plus 8 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  // One flag serves every column: clicking A and then B sorts B descending.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    SortByColumn(column, FAscendingNext);
    FAscendingNext = !FAscendingNext;
  });
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Edits the grid makes itself report nothing. The re-entrant itemChanged raised by the setText
    // below also returns here.
    if (FQuiet > 0) return;
    const QString text = item->text();
    if (text.contains('\n') || text.contains('\r')) {
      ++FQuiet;
      item->setText(WithoutLineBreaks(text));
      --FQuiet;
    }
    emit cellsEdited();
  });
}

QString TWeekGrid::Cell(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  return it != nullptr ? it->text() : QString();
}

void TWeekGrid::SetCell(int row, int column, const QString& text) {
  ++FQuiet;
  QTableWidgetItem* it = item(row, column);
  if (it == nullptr) {
    // An empty text on a cell with no item creates none; Cell reads a missing item as empty.
    if (!text.isEmpty()) setItem(row, column, new QTableWidgetItem(text));
  } else {
    it->setText(text);
  }
  --FQuiet;
}

std::vector<std::vector<std::string>> TWeekGrid::Rows() const {
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(rowCount()));
  for (int r = 0; r < rowCount(); ++r) {
    rows[static_cast<size_t>(r)].resize(static_cast<size_t>(columnCount()));
    for (int c = 0; c < columnCount(); ++c) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = Cell(r, c).toStdString();
  }
  return rows;
}

void TWeekGrid::SetRows(const std::vector<std::vector<std::string>>& rows, int minRows) {
  ++FQuiet;
  // The count is set outright, so rows beyond max(minRows, rows.size()) are dropped.
  setRowCount(std::max(minRows, static_cast<int>(rows.size())));
  // The cells' items are kept and given their new texts with the model's
  // notifications held back: a reset or a change report per cell would have
  // the view and the totals beside it recompute their layout every time.
  // One repaint follows.
  {
    // With the model's signals blocked, neither dataChanged nor itemChanged is raised for these
    // cells.
    const QSignalBlocker quiet(model());
    const int columns = columnCount();
    for (int r = 0; r < rowCount(); ++r) {
      const std::vector<std::string>* row = r < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(r)] : nullptr;
      for (int c = 0; c < columns; ++c) {
        // Empty strings count as no text: existing items are blanked, not deleted, and missing
        // items stay missing.
        const bool have = row != nullptr && static_cast<size_t>(c) < row->size() && !(*row)[static_cast<size_t>(c)].empty();
        QTableWidgetItem* it = item(r, c);
        if (!have) {
          if (it != nullptr && !it->text().isEmpty()) it->setText(QString());
          continue;
        }
        const QString text = QString::fromStdString((*row)[static_cast<size_t>(c)]);
        if (it == nullptr)
          setItem(r, c, new QTableWidgetItem(text));
        else if (it->text() != text)
          it->setText(text);
      }
    }
  }
  // The blocked model reported no change, so the viewport is repainted here.
  viewport()->update();
  --FQuiet;
}

void TWeekGrid::ClearCells() {
  ++FQuiet;
  clearContents();
  --FQuiet;
}

QWidget* TWeekGrid::openEditor() const {
  if (state() != QAbstractItemView::EditingState) return nullptr;
  // The editor of the current cell (indexWidget also answers for editors).
  return indexWidget(currentIndex());
}

void TWeekGrid::CommitEdit() {
  if (QWidget* editor = openEditor()) {
    commitData(editor);
    // NoHint leaves the current cell where it is after the editor closes.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void TWeekGrid::DiscardEdit() {
  if (QWidget* editor = openEditor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TWeekGrid::InsertRowBelow(int row) {
  // The clamp maps -1 to the top and anything past the end to an append. For example, row 2 of 3
  // inserts at index 3.
  insertRow(std::clamp(row + 1, 0, rowCount()));
  emit cellsEdited();
}

void TWeekGrid::DeleteRowAt(int row) {
  if (row < 0 || row >= rowCount()) return;
  const int top = verticalScrollBar()->value();
  const QModelIndex current = currentIndex();
  ++FQuiet;
  // The last row is emptied instead of removed, so the grid never loses its final row. takeItem
  // hands over each item, which is then freed.
  if (row == rowCount() - 1) {
    for (int c = 0; c < columnCount(); ++c) delete takeItem(row, c);
  } else {
    removeRow(row);
  }
  --FQuiet;
  // Because a row was removed only when it wasn't the last, at least one row remains and this
  // index stays valid.
  if (current.isValid()) setCurrentCell(std::min(current.row(), rowCount() - 1), current.column());
  verticalScrollBar()->setValue(top);
  emit cellsEdited();
}

void TWeekGrid::SortByColumn(int column, bool ascending) {
  CommitEdit();
  std::vector<std::vector<std::string>> rows = Rows();
  // stable_sort keeps rows with equal texts in their order. Rows pads every row to columnCount, so
  // indexing by column is in range.
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    const int order = QString::fromStdString(a[static_cast<size_t>(column)])
                          .compare(QString::fromStdString(b[static_cast<size_t>(column)]), Qt::CaseInsensitive);
    return ascending ? order < 0 : order > 0;
  });
  // SetRows is quiet, so a sort raises no cellsEdited.
  SetRows(rows, rowCount());
}

void TWeekGrid::LeaveGrid(bool forward) {
  CommitEdit();
  // The item view's own version moves between cells.
  QWidget::focusNextPrevChild(forward);
}

void TWeekGrid::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
    LeaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  // The rowCount check matters because on an empty grid currentRow() is -1, which would equal
  // rowCount() - 1.
  if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && currentRow() == rowCount() - 1 &&
      rowCount() > 0) {
    const int column = currentColumn();
    insertRow(rowCount());
    setCurrentCell(rowCount() - 1, column);
    emit cellsEdited();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace hourglide
