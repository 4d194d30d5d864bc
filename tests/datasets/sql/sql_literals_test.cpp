/*
 * Pins the SQL text that generated statements depend on: the options and date masks each dialect
 * preset sets, the transaction keywords, the date mask tokens, how column names get a table prefix
 * and quotes, and how field values turn into literals for each type, null state and update syntax.
 * The helpers at the top build option sets, the Hourglide settings preset, a locale with dot dates
 * and a comma decimal, one fixed date-time, and field values that are not null. Cases inside loops
 * start from fresh settings, so no option carries over from one case to the next.
 */
#include "datasets/sql/sql_literals.h"

#include <gtest/gtest.h>

#include <vector>

namespace hourglide {
namespace {

using OptionList = std::vector<TLinkServerSQLOptionTypes>;

// Folds the listed options into one set by OR-ing each SQLOption mask onto 0; an empty list gives
// 0, and a repeated member changes nothing.
TLinkServerSQLOptions opts(const OptionList& members) {
  TLinkServerSQLOptions set = 0;
  for (auto m : members) set |= SQLOption(m);
  return set;
}

// The Hourglide preset; the tests below show it puts a table prefix and double quotes on field
// names and writes dates as quoted yyyy-mm-dd, but leaves ssUseISInNullCompares off.
TLinkSQLSettings hourglideSettings() {
  TLinkSQLSettings s;
  ApplyHourglideSQLSettings(s);
  return s;
}

// A locale that differs from the SQL forms on purpose, so each expectation shows whether an output
// follows the locale's separators or ignores them.
TFormatSettings dotDates() {
  TFormatSettings fs;
  fs.DateSeparator = '.';
  fs.TimeSeparator = ':';
  fs.DecimalSeparator = ',';
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

TDateTime jan5_1430() { return EncodeDate(2004, 1, 5) + EncodeTime(14, 30, 0); }

// Sets both Text and Number; which one a literal reads depends on the type and settings, as the
// cases below show (floats read Number, usBDE dates without options read Text).
TSQLFieldValue value(const std::string& name, TFieldType type, const std::string& text,
                     double number = 0) {
  TSQLFieldValue v;
  v.FieldName = name;
  v.DataType = type;
  v.IsNull = false;
  v.Text = text;
  v.Number = number;
  return v;
}

// The dialect presets themselves belong to the connection's settings; these
// pin the values generated statements rely on.
TEST(SQLSettings, DialectPresets) {
  // Masks are set first so each preset shows whether it overwrites them: DBISAM keeps "d" and
  // "dt".
  TLinkSQLSettings s;
  s.DateMaskForSQL = "d";
  s.DateTimeMaskForSQL = "dt";
  s.SetSQLDialect(sqlDBISAM);
  EXPECT_EQ(s.SQLOptions, opts({ssUseQuotesInFieldNames, ssUSDatesForLocalSQL}));
  // The raw value pins the bit positions as well, so moving an enum member fails here even when
  // opts still matches.
  EXPECT_EQ(s.SQLOptions, 0x09);
  EXPECT_EQ(s.DateMaskForSQL, "d");
  EXPECT_EQ(s.DateTimeMaskForSQL, "dt");

  s.SetSQLDialect(sqlOracle);  // masks only, options stay
  EXPECT_EQ(s.SQLOptions, 0x09);
  EXPECT_EQ(s.DateMaskForSQL, "DD-MMM-YYYY");
  EXPECT_EQ(s.DateTimeMaskForSQL, "DD-MMM-YYYY HH:NN:SS");

  // Unlike Oracle, Advantage replaces both the options and the masks.
  s.SetSQLDialect(sqlAdvantage);
  EXPECT_EQ(s.SQLOptions,
            opts({ssUseQuotesInFieldNames, ssNoTableNameInUpdateStatements}));
  EXPECT_EQ(s.DateMaskForSQL, "YYYY-MM-DD");
  EXPECT_EQ(s.DateTimeMaskForSQL, "YYYY-MM-DD HH:NN:SS");

  s.SetSQLDialect(sqlAccess);
  EXPECT_EQ(s.SQLOptions, opts({ssTerminateWithSemiColon}));
  s.SetSQLDialect(sqlMSSQLServer);
  EXPECT_EQ(s.SQLOptions, opts({ssBooleanAsInteger}));
  s.SetSQLDialect(sqlCustom);
  EXPECT_EQ(s.SQLOptions, opts({ssBooleanAsInteger}));
  // sqlNone clears every option, and SQLDialect reads back as sqlNone.
  s.SetSQLDialect(sqlNone);
  EXPECT_EQ(s.SQLOptions, 0);
  EXPECT_EQ(s.SQLDialect, sqlNone);
}

// A null settings pointer and default settings give BEGIN TRANSACTION and COMMIT; texts set on the
// settings replace them.
TEST(SQLSettings, TransactionTexts) {
  TLinkSQLSettings s;
  EXPECT_EQ(TransactionStartText(nullptr), "BEGIN TRANSACTION");
  EXPECT_EQ(TransactionEndText(&s), "COMMIT");
  s.SQLTransactionStart = "START TRANSACTION";
  s.SQLTransactionEnd = "END";
  EXPECT_EQ(TransactionStartText(&s), "START TRANSACTION");
  EXPECT_EQ(TransactionEndText(&s), "END");
}

// Tokens ignore case; mm right after hh means minutes and otherwise month ("hh:mm dd/mm" gives
// 14:30 05/01); "/" takes the format's date separator; brackets and other letters pass through.
// MMM is a month name, so only the ends of the Oracle form are checked.
TEST(SQLMask, Tokens) {
  const TDateTime v = EncodeDate(2004, 1, 5) + EncodeTime(14, 30, 7);
  TFormatSettings colon;
  EXPECT_EQ(FormatSQLMask("yyyy-MM-dd HH:NN:SS", v, colon), "2004-01-05 14:30:07");
  EXPECT_EQ(FormatSQLMask("hh:mm dd/mm", v, colon), "14:30 05/01");  // minutes after hour
  EXPECT_EQ(FormatSQLMask("hh:mm", v, dotDates()), "14:30");
  EXPECT_EQ(FormatSQLMask("dd/mm/yyyy", v, dotDates()), "05.01.2004");
  EXPECT_EQ(FormatSQLMask("[yyyy] x", v, colon), "[2004] x");
  const std::string oracle = FormatSQLMask("DD-MMM-YYYY", v, colon);
  EXPECT_EQ(oracle.substr(0, 3), "05-");
  EXPECT_EQ(oracle.substr(oracle.size() - 5), "-2004");
}

// Quotes win over brackets; an insert list drops the table prefix unless
// ssTableNameInInsertStatments is set, which usAccess ignores; ssNoTableNameInUpdateStatements
// drops the prefix in both kinds of statement.
TEST(SQLColumnName, PrefixAndQuoting) {
  struct Case {
    OptionList options;
    TUpdateSQLSyntax syntax;
    bool insertList;
    const char* expected;
  } cases[] = {
      {{ssUseQuotesInFieldNames, ssUSDatesForLocalSQL}, usBDE, false, "Users.\"LoginID\""},
      {{ssUseQuotesInFieldNames, ssUSDatesForLocalSQL}, usBDE, true, "\"LoginID\""},
      {{ssTableNameInInsertStatments}, usBDE, true, "Users.LoginID"},
      {{ssTableNameInInsertStatments}, usAccess, true, "LoginID"},
      {{ssBracketsInFieldNames}, usBDE, false, "Users.[LoginID]"},
      {{ssBracketsInFieldNames, ssUseQuotesInFieldNames}, usBDE, false, "Users.\"LoginID\""},
      {{ssNoTableNameInUpdateStatements, ssTableNameInInsertStatments}, usBDE, true, "LoginID"},
      {{ssNoTableNameInUpdateStatements}, usBDE, false, "LoginID"},
  };
  for (const auto& c : cases) {
    TLinkSQLSettings s;
    s.SQLOptions = opts(c.options);
    s.UpdateSQLSyntax = c.syntax;
    EXPECT_EQ(SQLColumnName(s, "Users", "LoginID", c.insertList), c.expected)
        << "options " << s.SQLOptions;
  }
  // An empty table name gives neither a prefix nor a dot.
  EXPECT_EQ(SQLColumnName(TLinkSQLSettings{}, "", "LoginID", false), "LoginID");
}

TEST(SQLLiteral, StringsBooleansNumbersBlobs) {
  TLinkSQLSettings s;
  const auto obrien = value("Name", ftString, "O'Brien");
  EXPECT_EQ(DefaultSQLLiteral(s, obrien), "'O''Brien'");
  // With double-quoted strings, a single quote inside is plain text and only a double quote is
  // doubled.
  s.SQLOptions |= SQLOption(ssDoubleQuoteStrings);
  EXPECT_EQ(DefaultSQLLiteral(s, obrien), "\"O'Brien\"");
  // A double quote inside cannot end the literal early.
  EXPECT_EQ(DefaultSQLLiteral(s, value("Name", ftString, "a\"b")), "\"a\"\"b\"");

  TLinkSQLSettings d;
  // Booleans print as True unless ssBooleanAsInteger turns them into 1.
  auto flag = value("Active", ftBoolean, "True");
  flag.Boolean = true;
  EXPECT_EQ(DefaultSQLLiteral(d, flag), "True");
  d.SQLOptions |= SQLOption(ssBooleanAsInteger);
  EXPECT_EQ(DefaultSQLLiteral(d, flag), "1");

  TLinkSQLSettings n;
  // Numbers come from Number, not Text: "7,5" in a comma locale still prints 7.5, and -0.25 prints
  // as -.25 without its leading zero.
  EXPECT_EQ(DefaultSQLLiteral(n, value("Hours", ftFloat, "7,5", 7.5), dotDates()), "7.5");
  EXPECT_EQ(DefaultSQLLiteral(n, value("Hours", ftFloat, "0", 0)), "0");
  EXPECT_EQ(DefaultSQLLiteral(n, value("Hours", ftFloat, "", -0.25)), "-.25");
  EXPECT_EQ(DefaultSQLLiteral(n, value("ID", ftInteger, "42", 42)), "42");
  // Blob types become parameter markers: a prefix for the type plus the field name with its spaces
  // turned into underscores, so "Big Pic" gives :GraphicBig_Pic.
  EXPECT_EQ(DefaultSQLLiteral(n, value("Big Pic", ftGraphic, "")), ":GraphicBig_Pic");
  EXPECT_EQ(DefaultSQLLiteral(n, value("Notes", ftMemo, "x")), ":MemoNotes");
  EXPECT_EQ(DefaultSQLLiteral(n, value("Raw", ftTypedBinary, "x")), ":BlobRaw");
  // IsNull wins over the type and any value, so a null date-time is just NULL.
  TSQLFieldValue null = value("LastOut", ftDateTime, "");
  null.IsNull = true;
  EXPECT_EQ(DefaultSQLLiteral(n, null), "NULL");
}

// For a null key in a WHERE clause the literal brings its own operator: = NULL by default and IS
// NULL once ssUseISInNullCompares is set; Assignment keeps =, and Value gives no operator.
TEST(SQLLiteral, NullComparisonOfOldKey) {
  TLinkSQLSettings s = hourglideSettings();
  TSQLFieldValue key;
  key.FieldName = "LoginID";
  key.DataType = ftString;
  key.IsNull = true;
  const std::string column = SQLColumnName(s, "Users", "LoginID", false);
  EXPECT_EQ(column + SQLFieldLiteral(s, key, TSQLLiteralContext::Comparison),
            "Users.\"LoginID\" = NULL");
  s.SQLOptions |= SQLOption(ssUseISInNullCompares);
  EXPECT_EQ(column + SQLFieldLiteral(s, key, TSQLLiteralContext::Comparison),
            "Users.\"LoginID\" IS NULL");
  EXPECT_EQ(SQLFieldLiteral(s, key, TSQLLiteralContext::Assignment), " = NULL");
  EXPECT_EQ(SQLFieldLiteral(s, key, TSQLLiteralContext::Value), "NULL");
}

// A custom callback's text replaces the default literal only if the callback marks it handled and
// the text is not empty; the context still adds its operator.
TEST(SQLLiteral, CustomLiteral) {
  const TLinkSQLSettings s = hourglideSettings();
  // handler(text) builds a callback that sets result to text and marks it handled.
  auto handler = [](const char* text) {
    return [text](std::string& result, bool& handled) {
      result = text;
      handled = true;
    };
  };
  const auto lastIn = value("LastIn", ftDateTime, "", jan5_1430());
  EXPECT_EQ(SQLFieldLiteral(s, lastIn, TSQLLiteralContext::Assignment, handler("'2004-01-05 14:30:00'")),
            " = '2004-01-05 14:30:00'");
  // handled without a text: the default rules still apply
  EXPECT_EQ(SQLFieldLiteral(s, value("Count", ftInteger, "3"), TSQLLiteralContext::Comparison, handler("")),
            " = 3");
  // a text without Handled is ignored
  EXPECT_EQ(SQLFieldLiteral(s, value("Count", ftInteger, "3"), TSQLLiteralContext::Value,
                            [](std::string& result, bool&) { result = "x"; }),
            "3");
}

// The update syntax chooses the form, and the dot locale shows which parts ignore the locale.
TEST(SQLLiteral, DatesAndTimes) {
  const TDateTime dt = jan5_1430();
  const TDateTime date = EncodeDate(2004, 1, 5);
  const TDateTime time = EncodeTime(14, 30, 0);
  struct Case {
    TUpdateSQLSyntax syntax;
    OptionList options;
    TFieldType type;
    TDateTime v;
    const char* text;
    const char* expected;
  } cases[] = {
      // month first, slashes whatever the locale's date separator is
      {usBDE, {ssUSDatesForLocalSQL}, ftDateTime, dt, "", "'01/05/2004 14:30:00'"},
      {usBDE, {ssUSDatesForLocalSQL}, ftDate, date, "", "'01/05/2004'"},
      {usBDE, {ssUSDatesForLocalSQL}, ftTime, time, "", "'12/30/1899'"},
      {usBDE, {ssUSDatesForLocalSQL, ssNoQuotesInDates}, ftDate, date, "", "01/05/2004"},
      {usBDE, {}, ftDate, date, "05.01.2004", "'05.01.2004'"},
      {usAccess, {}, ftDate, date, "", "#2004-01-05#"},
      {usAccess, {}, ftDateTime, dt, "", "#2004-01-05 14:30:00#"},
      {usAccess, {}, ftTime, time, "14:30:00", "14:30:00"},
      {usODBC, {}, ftDate, date, "", "'2004-01-05'"},
      {usODBC, {}, ftTime, time, "", "{ts '14:30:00'}"},
      {usODBC, {}, ftDateTime, dt, "", "{ts '2004-01-05 14:30:00'}"},
      {usODBCOld, {}, ftTime, time, "", "{ts '14::30::00'}"},
      {usOracle, {}, ftTime, time, "", "{ts '14:30:00'}"},
  };
  // usBDE with US dates puts the month first with slashes, and a pure time keeps only its zero
  // date 12/30/1899; usBDE without options quotes Text; usAccess wraps ISO dates in # but passes
  // time Text unwrapped; usODBC and usOracle put times and date-times in {ts '...'}, and usODBCOld
  // gives the doubled colons shown.
  for (const auto& c : cases) {
    TLinkSQLSettings s;
    s.UpdateSQLSyntax = c.syntax;
    s.SQLOptions = opts(c.options);
    EXPECT_EQ(DefaultSQLLiteral(s, value("F", c.type, c.text, c.v), dotDates()), c.expected)
        << c.expected;
  }

  // Hourglide masks override these syntax forms, an ftDate keeps only the date part of dt, and
  // ssNoQuotesInDates removes the quotes.
  TLinkSQLSettings masked = hourglideSettings();
  EXPECT_EQ(DefaultSQLLiteral(masked, value("F", ftDateTime, "", dt)), "'2004-01-05 14:30:00'");
  EXPECT_EQ(DefaultSQLLiteral(masked, value("F", ftDate, "", dt)), "'2004-01-05'");
  masked.SQLOptions |= SQLOption(ssNoQuotesInDates);
  EXPECT_EQ(DefaultSQLLiteral(masked, value("F", ftDate, "", dt)), "2004-01-05");
}

}  // namespace
}  // namespace hourglide
