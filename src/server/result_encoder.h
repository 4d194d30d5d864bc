#pragma once
// Turns the rows of a running SQLite statement into the client's wire blocks
// with the wire half's encoder (datasets/block_encoder.h): the columns are
// typed once per result from their declared SQL types (or, for expressions,
// from the first row's values), then each row's values go straight from
// SQLite's buffers into the row block.
#include <cstdint>
#include <string>
#include <vector>

#include "datasets/wire/block_encoder.h"
#include "server/column_types.h"

struct sqlite3_stmt;

namespace hourglide {

class ResultEncoder {
 public:
  // Describes the columns of stmt. has_row tells whether stmt stands on its
  // first row, whose values type the columns that have no declared type.
  ResultEncoder(sqlite3_stmt* stmt, bool has_row);

  // Appends the row stmt stands on.
  void AppendRow(sqlite3_stmt* stmt);

  const std::string& Block() const { return encoder_.Block(); }
  std::string TakeBlock() { return encoder_.TakeBlock(); }
  void Clear() { encoder_.Clear(); }

  // The field-definition block for the rows encoded so far: text columns are
  // declared wide enough for their longest value. When more packets follow,
  // text columns typed from values get room for longer values too.
  std::string FieldDefinitions(bool more_packets) const;

 private:
  void appendValues(sqlite3_stmt* stmt, bool blank_control_bytes);

  std::vector<bool> typedFromValue_;  // before columns_: filled while they are described
  std::vector<TWireColumn> columns_;
  TRowBlockEncoder encoder_;
  std::string scratch_;
};

}  // namespace hourglide
