#pragma once
// TStrGrid: the cells of a delimited text file, row after row, each row with
// an identifier. The text table data set keeps its rows here; loading and
// saving follow the file format of that data set: the first line names the
// columns, fields are divided by one separator character, nothing is quoted
// or escaped, and the data ends at the end of the file or at the first empty
// line.
#include <cstdint>
#include <string>
#include <vector>

namespace hourglide {

class TStrGrid {
 public:
  char Separator = '\t';

  int RowCount() const { return FRowCount; }
  int ColCount() const { return FColCount; }
  bool Empty() const { return FCells.empty(); }

  // The cell of column `col` and row `row`, both from 0 (std::out_of_range
  // outside the grid).
  const std::string& Cell(int col, int row) const { return FCells.at(Index(col, row)); }
  void SetCell(int col, int row, std::string text) { FCells.at(Index(col, row)) = std::move(text); }

  // The identifier stored with a row.
  int32_t RowId(int row) const { return FIds.at(static_cast<size_t>(row)); }
  void SetRowId(int row, int32_t id) { FIds.at(static_cast<size_t>(row)) = id; }
  // The row holding the identifier, or -1.
  int RowOfId(int32_t id) const;

  // A row at `row` (0 ... RowCount) with `firstCell` in column 0, the other
  // cells empty.
  void InsertRow(int row, std::string firstCell, int32_t id);
  void DeleteRow(int row);
  // No rows and no columns.
  void Clear();
  // An empty grid of `cols` columns.
  void Reset(int cols);
  // A row at the end; `cells` is cut or padded with empty cells to ColCount.
  void AppendRow(std::vector<std::string> cells, int32_t id = 0);

  // Replaces the grid with the file's lines: row 0 from the first line (one
  // cell per separated piece), then one row of exactly ColCount cells per
  // further line up to the end or the first empty line. A data line with
  // fewer pieces gets empty cells; pieces beyond ColCount are ignored. An
  // empty or missing first line gives an empty grid. Returns false, leaving
  // the grid as it was, when the file cannot be opened.
  bool LoadFromFile(const std::string& path);
  // Every row as a line: cells joined by the separator, ended by CR LF.
  // Raises Exception with the reason when the file cannot be written.
  void SaveToFile(const std::string& path) const;
  std::string Text() const;

 private:
  size_t Index(int col, int row) const;

  std::vector<std::string> FCells;
  std::vector<int32_t> FIds;
  int FRowCount = 0;
  int FColCount = 0;
};

}  // namespace hourglide
