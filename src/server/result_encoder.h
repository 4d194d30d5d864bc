#pragma once
// Turns the rows of a running SQLite statement into the client's wire blocks:
// the field-definition block (name, type code, size per column) and the row
// block (values closed by 0x02, rows closed by 0x04, 0x03 for null, floats
// and day numbers as 0x05 + 8-byte double, blobs and memos as 0x06 + length +
// bytes). Rows are appended straight from SQLite's buffers into one output
// string, with the per-column decisions taken once per result.
#include <cstdint>
#include <string>
#include <vector>

#include "server/column_types.h"

struct sqlite3_stmt;

namespace hourglide {

struct ResultColumn {
  std::string name;
  ColumnType type;
};

class ResultEncoder {
 public:
  // Describes the columns of stmt. has_row tells whether stmt stands on its
  // first row, whose values type the columns that have no declared type.
  static std::vector<ResultColumn> Describe(sqlite3_stmt* stmt, bool has_row);

  // The field-definition block for the columns.
  static std::string FieldDefinitions(const std::vector<ResultColumn>& columns);

  // Appends the row stmt stands on.
  static void AppendRow(std::string& out, sqlite3_stmt* stmt, const std::vector<ResultColumn>& columns);
};

}  // namespace hourglide
