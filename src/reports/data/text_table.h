#pragma once
// TTextTable: a data set over a delimited text file whose first line names
// the columns. Every column is a text field as wide as its longest text
// (header included) plus 5; every further line up to the first empty one is a
// row. The report window feeds the timesheet table to the report engine
// through one; it offers the whole data set contract, and writes the file
// back on close when rows were posted or deleted.
//
// A data line with fewer fields than the header reads its missing cells as
// empty; text beyond the header's field count is ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "datasets/engine/dataset.h"
#include "reports/data/str_grid.h"

namespace hourglide {

class TTextTable : public TDataSet {
 public:
  explicit TTextTable(std::string name = {});
  ~TTextTable() override;

  // The file read at open and written at close. Only while closed.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName);
  // The separator of the file's fields (default a tab). Only while closed.
  char DivChar() const { return FGrid.Separator; }
  void SetDivChar(char divChar);
  // Keep rows and field names in memory after close. Then a later open
  // without a readable file shows them again.
  bool KeepData = true;

  int RecordCount() const override { return FGrid.RowCount(); }
  // The cursor's row + 1; 1 before the first row of a table with rows.
  int RecNo() const override;
  bool IsSequenced() const override { return true; }
  bool BookmarkValid(const TBookmark& bookmark) const override;
  // Rows were posted or deleted since the file was read.
  bool Changed() const { return FChanged; }

  // The rows (without the header) and the field names.
  const TStrGrid& Grid() const { return FGrid; }
  const std::vector<std::string>& FieldNames() const { return FFieldNames; }

 protected:
  // Opening: an unreadable or missing file opens a table without fields
  // (or with the rows kept in memory). Closing: a changed table is written
  // back; a failed write raises Exception after the table has closed.
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursorOpen; }
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = FGrid.RowCount(); }
  TGetResult GetRecord(TGetMode mode, bool doCheck) override;
  void InternalInsert(bool append) override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmark CurrentBookmark() const override { return FRecordId; }
  bool GetRecordFieldData(const TField& field, std::string_view& data) const override;
  void SetRecordFieldData(TField& field, const void* data, size_t size) override;

 private:
  void LoadRecord(int row);
  size_t SlotOf(const TField& field) const;

  std::string FFileName;
  TStrGrid FGrid;
  std::vector<std::string> FFieldNames;
  std::vector<int> FSizes;
  // The active record: one text per column, each within its field's size.
  std::vector<std::string> FRecord;
  int32_t FRecordId = 0;
  int FCursor = -1;
  int32_t FNextId = 0;
  bool FChanged = false;
  bool FCursorOpen = false;
};

}  // namespace hourglide
