#pragma once
// TWeekGrid: the editable string grid of the week (and of the default sheet):
// one line per row, cells edited in place, Tab moving between cells, Down on
// the last row adding a row, a header click sorting the rows by that column
// (ignoring case; ascending, then descending, alternating), and line breaks
// typed or pasted into a cell turned into blanks. Cells are plain texts; the
// grid knows nothing of clients, hours or the server.
#include <QTableWidget>

#include <array>
#include <string>
#include <vector>

namespace hourglide {

class TWeekGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TWeekGrid(int columns, QWidget* parent = nullptr);

  QString Cell(int row, int column) const;
  // Sets a cell without reporting an edit.
  void SetCell(int row, int column, const QString& text);
  // All rows as texts, in grid order.
  std::vector<std::vector<std::string>> Rows() const;
  // Replaces every row: at least `minRows` rows, more when `rows` has more.
  void SetRows(const std::vector<std::vector<std::string>>& rows, int minRows);
  // Empties every cell, keeping the rows.
  void ClearCells();
  // Puts a cell being typed into the model now (before a save reads it).
  void CommitEdit();
  // Closes a cell being typed without keeping what was typed (a reload).
  void DiscardEdit();

  // "&Add row": an empty row below `row` (-1: at the top).
  void InsertRowBelow(int row);
  // "&Delete row": the row goes; the last row is only emptied. The
  // selection and the first visible row stay where they were.
  void DeleteRowAt(int row);
  // Sorts by the texts of `column`, ignoring case; empty texts first when ascending.
  void SortByColumn(int column, bool ascending);
  // Ctrl+Tab and Ctrl+Shift+Tab: the focus leaves the grid for the window's
  // next or previous control (Tab alone moves between cells).
  void LeaveGrid(bool forward);

 signals:
  // The user changed the cells: typing, a row added, deleted or emptied.
  void cellsEdited();
  // The text of a cell being typed, at every keystroke (before it is stored).
  void editorTextChanged(int row, int column, const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* openEditor() const;
  bool FAscendingNext = true;
  int FQuiet = 0;  // programmatic changes in progress
};

// Blanks for line breaks (CR LF, LF, CR), as the grid stores typed text.
QString WithoutLineBreaks(QString text);

}  // namespace hourglide
