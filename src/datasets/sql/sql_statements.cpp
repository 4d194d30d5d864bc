/*
 * Builds the cached-update batch from a data set's change log. Generate walks the log and, for
 * each entry, moves the data set to the logged row by bookmark. It then asks UpdateStatement,
 * InsertStatement or DeleteStatement for SQL, which read new values from the data set's current
 * row and old values from the log's current row. IsWritable, Changed and WhereClause choose
 * columns, and literal spells values through the connection's rules and the optional custom hook.
 * GenerationScope keeps controls and any filter off while the rows move. DeleteStatement briefly
 * changes the shared FTarget.UpdateMode.
 */
#include "datasets/sql/sql_statements.h"

#include "common/date_helpers.h"
#include "common/text.h"

namespace hourglide {

namespace {

// These two decide which numeric reading SQLValueOf stores in Number.
bool isFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD; }
bool isDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// The column types whose values are not written inline (or at all).
bool isBlobLike(TFieldType t) {
  // These types are never compared in a WHERE clause. IsWritable writes some of them only under
  // the matching fetch flag.
  switch (t) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT:
    case ftArray: case ftReference: case ftDataSet:
      return true;
    default:
      return false;
  }
}

// No separator is added after the last part; an empty vector gives "".
std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Restores the data sets' filter and controls on every way out.
class GenerationScope {
 public:
  // The filter state is recorded before it is switched off, so the destructor restores it only if
  // it was on.
  GenerationScope(TLink2CustomAuditDataSet& ds, TLinkDataSet* delta)
      : FDataSet(ds), FDelta(delta), FFiltered(ds.Filtered()) {
    FDataSet.DisableControls();
    if (FDelta) FDelta->DisableControls();
    if (FFiltered) FDataSet.SetFiltered(false);
  }
  ~GenerationScope() {
    // Destructors are implicitly noexcept, so an escaping exception would terminate. It is caught
    // so that controls are still enabled again.
    try {
      if (FFiltered) FDataSet.SetFiltered(true);
    } catch (...) {
    }
    if (FDelta) FDelta->EnableControls();
    FDataSet.EnableControls();
  }

 private:
  TLink2CustomAuditDataSet& FDataSet;
  TLinkDataSet* FDelta;
  bool FFiltered;
};

}  // namespace

void HourglideDateSQLSyntax(TLinkCustomDataset& DS, const std::string& FieldName, std::string& TheResult,
                            bool& Handled) {
  TField& field = DS.FieldByName(FieldName);
  // A null leaves Handled false, so the default literal rules spell it.
  if (field.IsNull()) return;
  if (field.DataType() == ftDate) {
    TheResult = "'" + FormatSQLDate(field.AsDateTime()) + "'";
    Handled = true;
  } else if (field.DataType() == ftDateTime) {
    TheResult = "'" + FormatSQLDateTime(field.AsDateTime()) + "'";
    Handled = true;
  }
}

TSQLFieldValue SQLValueOf(const TField& field) {
  TSQLFieldValue v;
  v.FieldName = field.FieldName();
  v.DataType = field.DataType();
  v.IsNull = field.IsNull();
  // A null value keeps an empty Text, a Number of 0 and a Boolean of false.
  if (v.IsNull) return v;
  v.Text = field.AsString();
  if (isFloatType(v.DataType))
    v.Number = field.AsFloat();
  else if (isDateType(v.DataType))
    v.Number = field.AsDateTime();
  else if (v.DataType == ftBoolean)
    v.Boolean = field.AsBoolean();
  return v;
}

TUpdateStatementGenerator::TUpdateStatementGenerator(TLink2CustomAuditDataSet& dataSet,
                                                     const TUpdateTarget& target,
                                                     const TLinkSQLSettings* settings,
                                                     TSQLCustomFieldSyntax custom)
    : FDataSet(dataSet),
      FTarget(target),
      FSettings(settings ? *settings : TLinkSQLSettings{}),
      FHasSettings(settings != nullptr),
      FCustom(std::move(custom)) {}

bool TUpdateStatementGenerator::IsWritable(const TField& field) const {
  // Non-data fields, such as calculated ones, are never written.
  if (!field.IsDataField()) return false;
  const bool isAutoIncField =
      !FTarget.AutoIncrementField.empty() && SameText(field.FieldName(), FTarget.AutoIncrementField);
  // The named auto-increment column is written only when an Oracle sequence supplies it, as in
  // InsertStatement's ".NextVal".
  if (isAutoIncField) return !FTarget.OracleSequence.empty() && !field.ReadOnly;
  if (field.ReadOnly) return false;
  const TFieldType t = field.DataType();
  // Other ftAutoInc columns are written only when IgnoreAutoIncrement is set.
  if (t == ftAutoInc) return FTarget.IgnoreAutoIncrement;
  if (!isBlobLike(t)) return true;
  // Under manual updating, memo and blob columns are never written.
  if (FDataSet.UpdateMethod() == umManual) return false;
  switch (t) {
    case ftBytes:
    case ftVarBytes:
      return FTarget.FetchBytes;
    case ftMemo:
      return FTarget.FetchMemos;
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
      return FTarget.FetchBlobs;
    // Cursor, ADT, array, reference, data set and OLE columns are never written.
    default:
      return false;
  }
}

TField* TUpdateStatementGenerator::oldValue(const std::string& name) const {
  TLinkDataSet* delta = FDataSet.DeltaDataSet();
  // Null when there is no change log or the log has no column of that name.
  return delta ? delta->FindField(name) : nullptr;
}

bool TUpdateStatementGenerator::Changed(const TField& field) const {
  const TField* old = oldValue(field.FieldName());
  // Without an old value, a field counts as changed.
  if (!old) return true;
  if (field.IsNull() != old->IsNull()) return true;
  // Both values null counts as unchanged; otherwise the two texts are compared.
  if (field.IsNull()) return false;
  return field.AsString() != old->AsString();
}

std::string TUpdateStatementGenerator::columnName(const std::string& name, bool inInsertList) const {
  return SQLColumnName(FSettings, FTarget.UpdateTableName, name, inInsertList);
}

std::string TUpdateStatementGenerator::literal(TLinkCustomDataset& ds, const TField& field,
                                               TSQLLiteralContext context) const {
  TSQLCustomLiteral custom;
  if (FCustom) {
    // The lambda captures ds and field by reference. It is valid only during the SQLFieldLiteral
    // call it is passed to.
    custom = [&](std::string& result, bool& handled) {
      FCustom(ds, field.FieldName(), result, handled);
    };
  }
  return SQLFieldLiteral(FSettings, SQLValueOf(field), context, custom);
}

void TUpdateStatementGenerator::addBlobParam(const TField& field, TLinkParamList& blobParams) const {
  const TFieldType t = field.DataType();
  if (!isBlobLike(t)) return;
  if (t == ftMemo) {
    TLinkParamItem& p = blobParams.AddParam();
    p.SetName("Memo" + field.FieldName());
    p.SetAsMemo(field.AsString());
  } else if (t == ftBytes || t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftFmtMemo ||
             t == ftTypedBinary) {
    TLinkParamItem& p = blobParams.AddParam();
    p.SetName("Blob" + field.FieldName());
    p.SetAsBlob(field.AsString());
  }
}

std::string TUpdateStatementGenerator::WhereClause() {
  TLinkDataSet* delta = FDataSet.DeltaDataSet();
  std::string where = " Where ";
  if (FTarget.UpdateMode == upWhereKeyOnly) {
    std::vector<std::string> parts;
    for (const auto& key : FTarget.PrimeFields) {
      // Old key values come from the log's current row. A key-only clause therefore needs a change
      // log.
      TField& old = delta->FieldByName(key);
      parts.push_back(columnName(old.FieldName(), false) + literal(*delta, old, TSQLLiteralContext::Comparison));
    }
    where += join(parts, " AND ");
  } else {
    bool any = false;
    for (TField* field : FDataSet.Fields()) {
      if (!field->IsDataField() || field->ReadOnly || isBlobLike(field->DataType())) continue;
      if (FTarget.UpdateMode == upWhereChanged) {
        bool key = false;
        for (const auto& k : FTarget.PrimeFields) key = key || SameText(k, field->FieldName());
        // In where-changed mode, key columns are always compared and other columns only when
        // changed.
        if (!key && !Changed(*field)) continue;
      }
      TField* old = oldValue(field->FieldName());
      // Columns the log lacks are skipped rather than compared.
      if (!old) continue;
      where += columnName(field->FieldName(), false) + literal(*delta, *old, TSQLLiteralContext::Comparison) + " AND ";
      any = true;
    }
    // Cutting "AND " leaves the blank before it.
    if (any) where.resize(where.size() - 4);
  }
  if (HasSQLOption(FSettings.SQLOptions, ssTerminateWithSemiColon)) where += ";";
  return where;
}

std::string TUpdateStatementGenerator::UpdateStatement(TLinkParamList& blobParams) {
  std::string assignments;
  for (TField* field : FDataSet.Fields()) {
    if (!IsWritable(*field) || !Changed(*field)) continue;
    assignments += columnName(field->FieldName(), false) +
                   literal(FDataSet, *field, TSQLLiteralContext::Assignment) + ",";
    addBlobParam(*field, blobParams);
  }
  // Nothing writable changed, so Generate receives an empty string and adds no statement.
  if (assignments.empty()) return {};
  // Removes the comma after the last assignment.
  assignments.pop_back();
  return "UPDATE " + FTarget.UpdateTableName + " SET " + assignments + " " + WhereClause();
}

std::string TUpdateStatementGenerator::DeleteStatement() {
  // The deleted row is gone, so nothing can be "changed" against it: a
  // where-changed delete compares the key columns.
  const TUpdateMode mode = FTarget.UpdateMode;
  // Restoring the mode on both paths keeps later statements on the caller's mode.
  if (mode == upWhereChanged) FTarget.UpdateMode = upWhereKeyOnly;
  std::string where;
  try {
    where = WhereClause();
  } catch (...) {
    FTarget.UpdateMode = mode;
    throw;
  }
  FTarget.UpdateMode = mode;
  return "DELETE FROM " + FTarget.UpdateTableName + " " + where;
}

std::string TUpdateStatementGenerator::InsertStatement(TLinkParamList& blobParams) {
  std::vector<std::string> names, values;
  for (TField* field : FDataSet.Fields()) {
    if (!IsWritable(*field)) continue;
    // Values from a sequence bypass the null and empty tests below.
    const bool sequence = !FTarget.OracleSequence.empty() &&
                          SameText(field->FieldName(), FTarget.AutoIncrementField);
    const TFieldType t = field->DataType();
    bool hasValue;
    if (sequence)
      hasValue = true;
    else if (t == ftDate || t == ftDateTime)
      hasValue = !field->IsNull();
    else
      hasValue = !field->IsNull() && !field->AsString().empty();
    if (!hasValue) continue;
    names.push_back(Trim(columnName(field->FieldName(), true)));
    if (sequence) {
      values.push_back(FTarget.OracleSequence + ".NextVal");
    } else {
      values.push_back(literal(FDataSet, *field, TSQLLiteralContext::Value));
      addBlobParam(*field, blobParams);
    }
  }
  if (names.empty()) return {};
  // A bare CR separates the column list from " Values (".
  std::string sql = "Insert Into " + FTarget.UpdateTableName + " (" + join(names, ",") + ")" + "\r" +
                    " Values (" + join(values, ",") + ")";
  // Access syntax always ends with a semicolon; other syntaxes only under
  // ssTerminateWithSemiColon.
  if (FSettings.UpdateSQLSyntax == usAccess || HasSQLOption(FSettings.SQLOptions, ssTerminateWithSemiColon))
    sql += ";";
  return sql;
}

bool TUpdateStatementGenerator::rowIsCurrent(int32_t bookmark) {
  // Bookmarks of zero or below name no row.
  if (bookmark <= 0) return false;
  if (FDataSet.CurrentRowId() == bookmark) return true;
  // A row deleted since its change was logged has nothing left to write.
  if (!FDataSet.BookmarkValid(TBookmark(bookmark))) return false;
  // Moves the data set, so the statement built next reads this row's values.
  FDataSet.GotoBookmark(TBookmark(bookmark));
  return true;
}

std::vector<std::string> TUpdateStatementGenerator::Generate(TLinkParamList& blobParams) {
  const TLinkSQLSettings* settings = FHasSettings ? &FSettings : nullptr;
  // The start and end statements are always present; an empty or inactive log yields just these
  // two.
  std::vector<std::string> lines{TransactionStartText(settings)};
  TLinkDataSet* delta = FDataSet.DeltaDataSet();
  if (delta && delta->Active()) {
    GenerationScope scope(FDataSet, delta);
    delta->First();
    while (!delta->Eof()) {
      const int kind = delta->FieldByName("Delta").AsInteger();
      const int32_t bookmark = delta->FieldByName("BookMark").AsInteger();
      std::string sql;
      if (kind == dkModified) {
        if (rowIsCurrent(bookmark)) sql = UpdateStatement(blobParams);
      } else if (kind == dkDeleted) {
        // A deletion does not move the data set, because its WHERE values come from the log.
        sql = DeleteStatement();
      } else if (kind == dkInserted) {
        if (rowIsCurrent(bookmark)) sql = InsertStatement(blobParams);
      }
      if (!sql.empty()) lines.push_back(std::move(sql));
      delta->Next();
    }
  }
  lines.push_back(TransactionEndText(settings));
  return lines;
}

}  // namespace hourglide
