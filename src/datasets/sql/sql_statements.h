#pragma once
// Statement generation for cached updates: turns the change log of a data set
// (TLink2CustomAuditDataSet::DeltaDataSet) into the INSERT, UPDATE and DELETE
// statements that make the server's table match the local rows, framed by the
// transaction statements. Values are spelled by the literal rules of
// sql_literals.h; memo and blob values travel as parameters.
#include <functional>
#include <string>
#include <vector>

#include "datasets/engine/audit_dataset.h"
#include "datasets/sql/sql_literals.h"
#include "serverlink/codec/link_param_list.h"

namespace hourglide {

enum TUpdateMode : uint8_t { upWhereAll, upWhereChanged, upWhereKeyOnly };

// What decides the statements, beside the data set and the connection's
// settings. The Fetch* and IgnoreAutoIncrement flags mirror the data set's
// select options soFetchMemos, soFetchBlobs, soFetchBytes and
// soIgnoreAutoIncrement.
struct TUpdateTarget {
  std::string UpdateTableName;
  std::vector<std::string> PrimeFields;
  TUpdateMode UpdateMode = upWhereKeyOnly;
  bool FetchMemos = false;
  bool FetchBlobs = false;
  bool FetchBytes = false;
  bool IgnoreAutoIncrement = false;
  std::string AutoIncrementField;
  std::string OracleSequence;
};

// The application's say on a literal: DS is the data set the value is read
// from (the data set itself for new values, its change log for old ones).
using TSQLCustomFieldSyntax = std::function<void(TLinkCustomDataset& DS, const std::string& FieldName,
                                                 std::string& TheResult, bool& Handled)>;

// This product's say (the desktop client's data module hooks it into the
// connection): date and date-time values as quoted SQL date texts
// (FormatSQLDate, FormatSQLDateTime); nulls and other types are left to the
// default rules.
void HourglideDateSQLSyntax(TLinkCustomDataset& DS, const std::string& FieldName, std::string& TheResult,
                            bool& Handled);

class TUpdateStatementGenerator {
 public:
  // settings may be null (no connection): the default settings apply.
  TUpdateStatementGenerator(TLink2CustomAuditDataSet& dataSet, const TUpdateTarget& target,
                            const TLinkSQLSettings* settings, TSQLCustomFieldSyntax custom = {});

  // The start statement, one statement per change that needs one (an
  // insertion, a deletion, a modification that changes a writable column of
  // a row that still exists), the end statement. Rows are made current as the change log is walked (the last
  // one stays current); a filter is switched off meanwhile. Memo and blob
  // values are added to blobParams ("Memo" / "Blob" + column name).
  std::vector<std::string> Generate(TLinkParamList& blobParams);

  // The pieces, on the current row of the data set and of its change log.
  bool IsWritable(const TField& field) const;
  bool Changed(const TField& field) const;
  std::string UpdateStatement(TLinkParamList& blobParams);
  std::string DeleteStatement();
  std::string InsertStatement(TLinkParamList& blobParams);
  std::string WhereClause();

 private:
  std::string columnName(const std::string& name, bool inInsertList) const;
  std::string literal(TLinkCustomDataset& ds, const TField& field, TSQLLiteralContext context) const;
  void addBlobParam(const TField& field, TLinkParamList& blobParams) const;
  bool rowIsCurrent(int32_t bookmark);
  TField* oldValue(const std::string& name) const;

  TLink2CustomAuditDataSet& FDataSet;
  TUpdateTarget FTarget;
  TLinkSQLSettings FSettings;
  bool FHasSettings;
  TSQLCustomFieldSyntax FCustom;
};

// The value of a field as the literal rules see it.
TSQLFieldValue SQLValueOf(const TField& field);

}  // namespace hourglide
