/*
 * Adapts a TStrGrid to the data set engine as a table kept in a delimited text file. InternalOpen
 * loads the file, moves the header row into the field names, sizes each string field to its
 * longest value plus spare room, and numbers the rows. GetRecord moves a row cursor and copies
 * that row into a one-record buffer, which field reads and writes go through. InternalPost and
 * InternalDelete change the grid and mark it changed, and InternalClose writes it back with the
 * header restored. The file name and separator can only be changed while the table is closed.
 */
#include "reports/data/text_table.h"

#include <algorithm>
#include <exception>

#include "datasets/engine/link_dataset.h"

namespace hourglide {

namespace {

// Room a field gets beyond its column's longest text, so that a value can
// grow a little when edited.
constexpr int kFieldSpare = 5;

// The text cut to at most `size` bytes, never inside a UTF-8 character.
std::string CutToSize(const char* data, size_t length, size_t size) {
  if (length <= size) return std::string(data, length);
  size_t cut = size;
  while (cut > 0 && (static_cast<unsigned char>(data[cut]) & 0xC0) == 0x80) --cut;
  return std::string(data, cut);
}

}  // namespace

TTextTable::TTextTable(std::string name) : TDataSet(std::move(name)) {}

TTextTable::~TTextTable() {
  // The destructor must not throw, so a failed write during close is passed to
  // HandleDataSetException instead.
  if (!Active()) return;
  try {
    Close();
  } catch (const std::exception& e) {
    HandleDataSetException(e);
  }
}

void TTextTable::SetFileName(const std::string& fileName) {
  CheckInactive();
  FFileName = fileName;
}

void TTextTable::SetDivChar(char divChar) {
  CheckInactive();
  FGrid.Separator = divChar;
}

int TTextTable::RecNo() const {
  if (!Active()) return -1;
  // Before the first fetch the cursor is -1; 1 is reported when there are rows, and 0 for an empty
  // table.
  if (FCursor < 0) return FGrid.RowCount() > 0 ? 1 : 0;
  return FCursor + 1;
}

bool TTextTable::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && bookmark && FGrid.RowOfId(*bookmark) >= 0;
}

void TTextTable::InternalOpen() {
  // A file that cannot be read leaves what the table holds in memory, changes
  // not yet written included.
  if (!FFileName.empty() && FGrid.LoadFromFile(FFileName)) {
    FChanged = false;
    FFieldNames.clear();
    if (FGrid.RowCount() > 0) {
      for (int c = 0; c < FGrid.ColCount(); ++c) FFieldNames.push_back(FGrid.Cell(c, 0));
      // Row 0 held the header; once it is removed, the grid rows are exactly the data rows.
      FGrid.DeleteRow(0);
    }
  }
  // Without field names there are no columns, so any rows left in memory are dropped.
  if (FFieldNames.empty()) FGrid.Clear();

  const int cols = static_cast<int>(FFieldNames.size());
  FSizes.assign(FFieldNames.size(), 0);
  for (int c = 0; c < cols; ++c) {
    size_t longest = FFieldNames[c].size();
    for (int r = 0; r < FGrid.RowCount(); ++r) longest = std::max(longest, FGrid.Cell(c, r).size());
    // Example: a column named Hours whose longest value is 7.25 gets 5 + 5 = 10 bytes.
    FSizes[c] = static_cast<int>(longest) + kFieldSpare;
  }
  FieldDefs().clear();
  // Field numbers start at 1; SlotOf subtracts 1 to find the record slot.
  for (int c = 0; c < cols; ++c) FieldDefs().push_back(TFieldDef{FFieldNames[c], ftString, FSizes[c], c + 1, false});

  // Rows get identifiers 1 to RowCount, and FNextId continues from the highest, so inserted rows
  // get new identifiers.
  for (int r = 0; r < FGrid.RowCount(); ++r) FGrid.SetRowId(r, r + 1);
  FNextId = FGrid.RowCount();
  FCursor = -1;
  FRecord.assign(FFieldNames.size(), std::string());
  FRecordId = 0;
  FCursorOpen = cols > 0;
}

void TTextTable::InternalClose() {
  std::exception_ptr failure;
  if (!FFieldNames.empty() && !FFileName.empty() && FChanged) {
    // The header row is put back in front for the write and removed again afterwards, whether or
    // not the write succeeded.
    FGrid.InsertRow(0, std::string(), 0);
    for (int c = 0; c < FGrid.ColCount(); ++c) FGrid.SetCell(c, 0, FFieldNames[static_cast<size_t>(c)]);
    try {
      FGrid.SaveToFile(FFileName);
      FChanged = false;
    } catch (...) {
      // The user must learn that the rows did not reach the file; the table
      // closes all the same.
      failure = std::current_exception();
    }
    FGrid.DeleteRow(0);
  }
  // With KeepData set, the rows and field names stay in memory, so a reopen whose file cannot be
  // read still has them.
  if (!KeepData) {
    FGrid.Clear();
    FFieldNames.clear();
    FChanged = false;
  }
  FieldDefs().clear();
  FRecord.clear();
  FNextId = 0;
  FCursor = -1;
  FCursorOpen = false;
  // The failure is raised only after the table has been reset to its closed state.
  if (failure) std::rethrow_exception(failure);
}

void TTextTable::LoadRecord(int row) {
  for (size_t c = 0; c < FRecord.size(); ++c) {
    const std::string& cell = FGrid.Cell(static_cast<int>(c), row);
    // The buffer gets each cell cut to the field size fixed at open, so a longer cell is shortened
    // in the buffer only.
    FRecord[c] = CutToSize(cell.data(), cell.size(), static_cast<size_t>(FSizes[c]));
  }
  FRecordId = FGrid.RowId(row);
}

TGetResult TTextTable::GetRecord(TGetMode mode, bool doCheck) {
  const int rows = FGrid.RowCount();
  // An empty table gives EOF for every mode, gmCurrent included.
  if (rows == 0) return TGetResult::grEOF;
  switch (mode) {
    case TGetMode::gmCurrent:
      if (FCursor < 0 || FCursor >= rows) {
        if (doCheck) DatabaseError("No Records");
        return TGetResult::grError;
      }
      break;
    case TGetMode::gmNext:
      if (FCursor >= rows - 1) return TGetResult::grEOF;
      ++FCursor;
      break;
    case TGetMode::gmPrior:
      if (FCursor <= 0) return TGetResult::grBOF;
      // The min keeps the cursor inside the grid if it was past the last row.
      FCursor = std::min(FCursor - 1, rows - 1);
      break;
  }
  LoadRecord(FCursor);
  return TGetResult::grOK;
}

void TTextTable::InternalInsert(bool append) {
  std::fill(FRecord.begin(), FRecord.end(), std::string());
  FRecordId = 0;
  // Append places the new row after the last row. Insert places it at the cursor, clamped so that
  // a cursor of -1 becomes 0.
  FCursor = append ? FGrid.RowCount() : std::clamp(FCursor, 0, FGrid.RowCount());
}

void TTextTable::InternalPost() {
  FChanged = true;
  if (State() == TDataSetState::dsInsert) {
    ++FNextId;
    // The row enters the grid only on post, so cancelling an insert has nothing to undo, which is
    // why InternalCancel is empty.
    FGrid.InsertRow(FCursor, std::string(), FNextId);
    FRecordId = FNextId;
  }
  for (size_t c = 0; c < FRecord.size(); ++c) FGrid.SetCell(static_cast<int>(c), FCursor, FRecord[c]);
}

void TTextTable::InternalCancel() {}

void TTextTable::InternalDelete() {
  FChanged = true;
  FGrid.DeleteRow(FCursor);
  // Deleting the last row moves the cursor to the new last row, or to -1 when the table is now
  // empty.
  if (FCursor >= FGrid.RowCount()) --FCursor;
}

void TTextTable::InternalGotoBookmark(const TBookmark& bookmark) {
  const int row = bookmark ? FGrid.RowOfId(*bookmark) : -1;
  // Bookmarks hold row identifiers rather than positions, so they still find their row after
  // inserts and deletes in front of it.
  if (row < 0) throw ELinkBookMarkError("Bookmark not found");
  FCursor = row;
}

size_t TTextTable::SlotOf(const TField& field) const { return static_cast<size_t>(field.FieldNo() - 1); }

bool TTextTable::GetRecordFieldData(const TField& field, std::string_view& data) const {
  const size_t slot = SlotOf(field);
  // An empty value reads as no data, so an empty cell and a null field give the same result.
  if (slot >= FRecord.size() || FRecord[slot].empty()) return false;
  data = FRecord[slot];
  return true;
}

void TTextTable::SetRecordFieldData(TField& field, const void* data, size_t size) {
  const size_t slot = SlotOf(field);
  if (slot >= FRecord.size()) return;
  // A null pointer clears the value; otherwise the text is cut to the field size at a UTF-8
  // character boundary.
  FRecord[slot] = data ? CutToSize(static_cast<const char*>(data), size, static_cast<size_t>(FSizes[slot]))
                       : std::string();
}

}  // namespace hourglide
