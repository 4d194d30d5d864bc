/*
 * Stores a table of text cells in one flat row-major vector, with a parallel vector of row
 * identifiers whose length follows the row count. Index checks the bounds and maps a column and
 * row to col + row * ColCount. Insertion and deletion move a whole row's block of cells together
 * with its identifier. LoadFromFile reads the header line to fix the column count and then reads
 * the data rows against it; Text and SaveToFile write every row back with CR LF endings.
 */
#include "reports/data/str_grid.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/exceptions.h"

namespace hourglide {

namespace {

// The pieces of a line divided at every separator; the text after the last
// separator is a piece too.
std::vector<std::string> SplitAll(const std::string& line, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    // Example: "a\t\tb" split at tab gives a, an empty piece and b; a line ending in a separator
    // gets an empty last piece.
    const size_t at = line.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

// Reads one line ended by CR LF, LF or a lone CR; false at the end of the stream.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  bool any = false;
  for (;;) {
    // Reading through the stream buffer lets one loop handle CR LF, LF and a lone CR, which
    // std::getline does not do for a lone CR.
    const int c = buf->sbumpc();
    // When the stream ends after some characters, that last line without an ending is still
    // returned.
    if (c == std::char_traits<char>::eof()) return any;
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      if (buf->sgetc() == '\n') buf->sbumpc();
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

size_t TStrGrid::Index(int col, int row) const {
  if (col < 0 || col >= FColCount || row < 0 || row >= FRowCount)
    throw std::out_of_range("grid cell " + std::to_string(col) + "," + std::to_string(row) + " out of range");
  // Example: with 3 columns, cell (2, 1) is at 2 + 1 * 3 = 5.
  return static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(FColCount);
}

int TStrGrid::RowOfId(int32_t id) const {
  for (size_t r = 0; r < FIds.size(); ++r)
    if (FIds[r] == id) return static_cast<int>(r);
  return -1;
}

void TStrGrid::InsertRow(int row, std::string firstCell, int32_t id) {
  if (row < 0 || row > FRowCount) throw std::out_of_range("grid row " + std::to_string(row) + " out of range");
  // With no columns a row has no cells, so nothing is stored, not even the identifier, and the row
  // count stays unchanged.
  if (FColCount == 0) return;
  const auto at = FCells.begin() + static_cast<std::ptrdiff_t>(row) * FColCount;
  // The row's empty cells are inserted as one block, so every cell after it shifts by exactly one
  // row.
  FCells.insert(at, static_cast<size_t>(FColCount), std::string());
  FCells[static_cast<size_t>(row) * static_cast<size_t>(FColCount)] = std::move(firstCell);
  FIds.insert(FIds.begin() + row, id);
  ++FRowCount;
}

void TStrGrid::DeleteRow(int row) {
  if (row < 0 || row >= FRowCount) throw std::out_of_range("grid row " + std::to_string(row) + " out of range");
  const auto at = FCells.begin() + static_cast<std::ptrdiff_t>(row) * FColCount;
  FCells.erase(at, at + FColCount);
  FIds.erase(FIds.begin() + row);
  --FRowCount;
}

void TStrGrid::Clear() { Reset(0); }

void TStrGrid::Reset(int cols) {
  FCells.clear();
  FIds.clear();
  FRowCount = 0;
  FColCount = cols;
}

void TStrGrid::AppendRow(std::vector<std::string> cells, int32_t id) {
  if (FColCount == 0) return;
  // Cutting or padding keeps every row at exactly ColCount cells, which the row-major Index
  // depends on.
  cells.resize(static_cast<size_t>(FColCount));
  for (std::string& cell : cells) FCells.push_back(std::move(cell));
  FIds.push_back(id);
  ++FRowCount;
}

bool TStrGrid::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The grid is cleared only after the file has opened, so a failed open keeps the old contents.
  Clear();
  std::string line;
  if (!ReadLine(in, line) || line.empty()) return true;
  std::vector<std::string> header = SplitAll(line, Separator);
  // The header fixes the column count; a header without a separator gives one column.
  Reset(static_cast<int>(header.size()));
  AppendRow(std::move(header));
  // Whole lines are read: a line cut at a fixed length would lose its end
  // when the table is written back.
  while (ReadLine(in, line) && !line.empty()) {
    std::vector<std::string> cells;
    cells.reserve(static_cast<size_t>(FColCount));
    size_t start = 0;
    // Splitting stops at ColCount pieces, so the last cell ends at the next separator. Example:
    // with 2 columns, "a\tb\tc" gives a and b.
    while (cells.size() < static_cast<size_t>(FColCount)) {
      const size_t at = line.find(Separator, start);
      cells.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    AppendRow(std::move(cells));
  }
  return true;
}

std::string TStrGrid::Text() const {
  std::string text;
  for (int r = 0; r < FRowCount; ++r) {
    for (int c = 0; c < FColCount; ++c) {
      if (c > 0) text += Separator;
      text += FCells[Index(c, r)];
    }
    // Every row ends with CR LF, the last row too.
    text += "\r\n";
  }
  return text;
}

void TStrGrid::SaveToFile(const std::string& path) const {
  const std::string text = Text();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.close();
  if (!out) {
    // errno is copied at once, before building the message makes other calls that could change it.
    const int error = errno;
    throw Exception("Cannot write \"" + path + "\": " + std::strerror(error));
  }
}

}  // namespace hourglide
