#pragma once
// How names and values are spelled in the SQL a data set generates: date
// masks, column names, and field values as SQL literals, all under one
// connection's TLinkSQLSettings.
#include <string>

#include "common/date_time.h"
#include "common/field_types.h"
#include "common/format_settings.h"
#include "datasets/sql_settings.h"

namespace hourglide {

// Formats a date-time with a mask: "yyyy", "mm" (minutes right after an hour
// token), "mmm" (abbreviated month name), "dd", "hh", "nn", "ss", "/" and ":"
// (the locale's separators); letters ignore case; anything else is copied.
std::string FormatSQLMask(const std::string& mask, TDateTime value,
                          const TFormatSettings& fs = FormatSettings());

// A column name as generated statements write it (table prefix and quoting
// per the settings). inInsertList selects the rule of an INSERT column list.
std::string SQLColumnName(const TLinkSQLSettings& settings, const std::string& tableName,
                          const std::string& columnName, bool inInsertList);

// Where a literal goes: INSERT values, UPDATE SET, or a WHERE comparison. The
// last two put the operator (" = " or " IS ") in front of the literal.
enum class TSQLLiteralContext { Value, Assignment, Comparison };

// What the literal rules need to know about one field value.
struct TSQLFieldValue {
  std::string FieldName;
  TFieldType DataType = ftUnknown;
  bool IsNull = true;
  std::string Text;      // the field read as text (AsString)
  double Number = 0;     // AsFloat for numbers, AsDateTime for dates and times
  bool Boolean = false;  // AsBoolean
};

// The default literal of a value, without operator prefix.
std::string DefaultSQLLiteral(const TLinkSQLSettings& settings, const TSQLFieldValue& value,
                              const TFormatSettings& fs = FormatSettings());

// The literal with its operator prefix. OnCustomSQLSyntax is asked first (with
// sender and ds passed through); a handled, non-empty answer is used as is.
std::string SQLFieldLiteral(const TLinkSQLSettings& settings, TDataSet* sender, TDataSet* ds,
                            const TSQLFieldValue& value, TSQLLiteralContext context,
                            const TFormatSettings& fs = FormatSettings());

// Text literal in single quotes with inner quotes doubled, or in double quotes
// with inner double quotes doubled under ssDoubleQuoteStrings.
std::string SQLStringLiteral(const TLinkSQLSettings& settings, const std::string& text);

// Decimal text of a number for SQL: always "." as decimal point, whatever the
// locale, so that a value never splits a comma-separated list.
std::string SQLNumberText(double value);

}  // namespace hourglide
