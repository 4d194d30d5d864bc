#pragma once
// How names and values are spelled in the SQL a data set generates: date
// masks, column names, and field values as SQL literals, all under one
// connection's SQL settings (TLinkSQLSettings, kept by the connection).
#include <functional>
#include <string>

#include "common/date_time.h"
#include "common/field_types.h"
#include "common/format_settings.h"
#include "serverlink/codec/link_sql_settings.h"

namespace hourglide {

// The settings this product's connection runs with: sqlDBISAM, quoted column
// names, US dates where no mask applies, 'yyyy-MM-dd' and
// 'yyyy-MM-dd HH:NN:SS' masks, BEGIN TRANSACTION / COMMIT.
void ApplyHourglideSQLSettings(TLinkSQLSettings& settings);

// The statements that open and close a batch of generated statements;
// without settings (no connection) the defaults.
std::string TransactionStartText(const TLinkSQLSettings* settings);
std::string TransactionEndText(const TLinkSQLSettings* settings);

// Formats a date-time with a mask: "yyyy", "mm" (minutes right after an hour
// token), "mmm" (abbreviated month name of the user's locale), "dd", "hh",
// "nn", "ss", "/" and ":" (the locale's separators); letters ignore case;
// anything else is copied.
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

// The application's say on a literal (the connection's OnCustomSQLSyntax,
// bound to the data sets and field concerned): fill TheResult and set
// Handled to use it.
using TSQLCustomLiteral = std::function<void(std::string& TheResult, bool& Handled)>;

// The default literal of a value, without operator prefix.
std::string DefaultSQLLiteral(const TLinkSQLSettings& settings, const TSQLFieldValue& value,
                              const TFormatSettings& fs = FormatSettings());

// The literal with its operator prefix. custom is asked first; a handled,
// non-empty answer is used as it is.
std::string SQLFieldLiteral(const TLinkSQLSettings& settings, const TSQLFieldValue& value,
                            TSQLLiteralContext context, const TSQLCustomLiteral& custom = {},
                            const TFormatSettings& fs = FormatSettings());

// Text literal in single quotes with inner quotes doubled, or in double quotes
// with inner double quotes doubled under ssDoubleQuoteStrings.
std::string SQLStringLiteral(const TLinkSQLSettings& settings, const std::string& text);

// Decimal text of a number for SQL: always "." as decimal point, whatever the
// locale, so that a value never splits a comma-separated list.
std::string SQLNumberText(double value);

}  // namespace hourglide
