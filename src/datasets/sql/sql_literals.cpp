/*
 * Turns one connection's SQL settings and a field value into SQL text: column names, quoted
 * strings, numbers, blob parameter markers and date-time literals. SQLFieldLiteral is the entry
 * point. It asks the application's callback first, prefixes the operator for the context, and
 * otherwise falls back to DefaultSQLLiteral, which dispatches on the field type. Date-time
 * literals use FormatSQLMask when the settings carry a mask for the type, and otherwise a form
 * chosen by UpdateSQLSyntax. The month-name table is built once from the environment's LC_TIME and
 * reused by every later call.
 */
#include "datasets/sql/sql_literals.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdio>

#include "common/number_text.h"

namespace hourglide {

namespace {

// Zero-padded to at least width digits: 7 with width 2 gives "07", and a five-digit year keeps all
// five.
std::string pad(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

// Abbreviated month names of the user's locale (LC_TIME from the
// environment), English when that locale cannot be loaded.
const std::string& shortMonthName(int month) {
  // The lambda runs once, on first use, and C++ static initialisation makes that single run
  // thread-safe. Locale changes after that are not seen.
  static const std::string* names = [] {
    static std::string n[12];
    static const char* english[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    for (int i = 0; i < 12; ++i) {
      // An empty or missing name from the locale falls back to English.
      const char* s = loc ? nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc) : nullptr;
      n[i] = (s && *s) ? s : english[i];
    }
    if (loc) freelocale(loc);
    return n;
  }();
  // Out-of-range months yield January's name instead of failing.
  return names[(month >= 1 && month <= 12) ? month - 1 : 0];
}

// Case-insensitive prefix test in which only the mask side is lowered. Tokens must therefore be
// lowercase; 'YYYY' and 'yyyy' both match "yyyy".
bool matchesAt(const std::string& s, size_t pos, const char* token) {
  for (size_t i = 0; token[i]; ++i) {
    if (pos + i >= s.size()) return false;
    if (std::tolower(static_cast<unsigned char>(s[pos + i])) != token[i]) return false;
  }
  return true;
}

// Produces a parameter marker, not a literal: a type prefix plus the field name with spaces turned
// into underscores. For example, an ftMemo field "Order Notes" gives ":MemoOrder_Notes". Blob
// types not listed get ":Blob".
std::string blobMarker(const TSQLFieldValue& v) {
  const char* prefix = ":Blob";
  switch (v.DataType) {
    case ftBytes: prefix = ":Bytes"; break;
    case ftVarBytes: prefix = ":VarBytes"; break;
    case ftMemo: prefix = ":Memo"; break;
    case ftGraphic: prefix = ":Graphic"; break;
    case ftFmtMemo: prefix = ":FmtMemo"; break;
    default: break;
  }
  std::string name = v.FieldName;
  for (char& c : name)
    if (c == ' ') c = '_';
  return prefix + name;
}

// ssNoQuotesInDates leaves masked and BDE date text bare.
std::string quoted(const std::string& s, const TLinkSQLSettings& settings) {
  return HasSQLOption(settings.SQLOptions, ssNoQuotesInDates) ? s : "'" + s + "'";
}

std::string isoDate(TDateTime v) {
  int y, m, d;
  DecodeDate(v, y, m, d);
  return pad(y, 4) + "-" + pad(m, 2) + "-" + pad(d, 2);
}

std::string isoTime(TDateTime v, const char* sep) {
  int h, n, s, ms;
  DecodeTime(v, h, n, s, ms);
  return pad(h, 2) + sep + pad(n, 2) + sep + pad(s, 2);
}

// base holds the ODBC form: a quoted ISO date for ftDate, and {ts '...'} for times and date-times.
// Under usODBCOld the time parts are joined by "::".
std::string dateTimeLiteral(const TLinkSQLSettings& settings, const TSQLFieldValue& v,
                            const TFormatSettings& fs) {
  const TDateTime value = v.Number;
  const char* timeSep = settings.UpdateSQLSyntax == usODBCOld ? "::" : ":";
  std::string base;
  const std::string* mask = nullptr;
  if (v.DataType == ftDate) {
    base = "'" + isoDate(value) + "'";
    mask = &settings.DateMaskForSQL;
  } else if (v.DataType == ftTime) {
    base = "{ts '" + isoTime(value, timeSep) + "'}";
    mask = &settings.TimeMaskForSQL;
  } else {
    base = "{ts '" + isoDate(value) + " " + isoTime(value, timeSep) + "'}";
    mask = &settings.DateTimeMaskForSQL;
  }
  // A non-empty mask for the type wins over every dialect rule. With mask 'HH:NN' at 9:05, the
  // result is "09" and "05" joined by fs.TimeSeparator, then quoted.
  if (!mask->empty()) return quoted(FormatSQLMask(*mask, value, fs), settings);

  switch (settings.UpdateSQLSyntax) {
    case usBDE: {
      // Without ssUSDatesForLocalSQL, BDE takes the field's own text. With it, the date is written
      // month/day/year, and the date separator that the mask's '/' produced is forced back to '/'.
      if (!HasSQLOption(settings.SQLOptions, ssUSDatesForLocalSQL)) return quoted(v.Text, settings);
      std::string s = FormatSQLMask(v.DataType == ftDateTime ? "MM/DD/YYYY hh:mm:ss" : "MM/DD/YYYY",
                                    value, fs);
      for (char& c : s)
        if (c == fs.DateSeparator) c = '/';
      return quoted(s, settings);
    }
    case usAccess:
      // Access wraps dates in '#' without quotes; a time on its own uses the field's text.
      if (v.DataType == ftDate) return "#" + isoDate(value) + "#";
      if (v.DataType == ftDateTime) return "#" + isoDate(value) + " " + isoTime(value, ":") + "#";
      return v.Text;
    case usOracle:
      // Oracle writes day, abbreviated locale month name and year; ftTime keeps the ODBC form.
      if (v.DataType == ftDate) return "'" + FormatSQLMask("DD-MMM-YYYY", value, fs) + "'";
      if (v.DataType == ftDateTime)
        return "'" + FormatSQLMask("DD-MMM-YYYY HH:NN:SS", value, fs) + "'";
      return base;
    case usODBC:
    case usODBCOld:
      break;
  }
  return base;
}

}  // namespace

void ApplyHourglideSQLSettings(TLinkSQLSettings& settings) {
  settings.SetSQLDialect(sqlDBISAM);
  // Replaces SQLOptions wholesale, so options set before this call are lost.
  settings.SQLOptions = SQLOption(ssUseQuotesInFieldNames) | SQLOption(ssUSDatesForLocalSQL);
  settings.DateMaskForSQL = "yyyy-MM-dd";
  settings.DateTimeMaskForSQL = "yyyy-MM-dd HH:NN:SS";
  settings.SQLTransactionStart = "BEGIN TRANSACTION";
  settings.SQLTransactionEnd = "COMMIT";
}

std::string TransactionStartText(const TLinkSQLSettings* settings) {
  // Null settings, or an empty statement, fall back to the default.
  if (settings && !settings->SQLTransactionStart.empty()) return settings->SQLTransactionStart;
  return "BEGIN TRANSACTION";
}

std::string TransactionEndText(const TLinkSQLSettings* settings) {
  if (settings && !settings->SQLTransactionEnd.empty()) return settings->SQLTransactionEnd;
  return "COMMIT";
}

std::string FormatSQLMask(const std::string& mask, TDateTime value, const TFormatSettings& fs) {
  int year, month, day, hour, minute, second, ms;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, ms);
  std::string out;
  // 'mm' means minutes only when the last token was 'hh' with only non-letters since. So 'hh:mm'
  // prints minutes, while 'yyyy-mm' and 'dd/mm' print months.
  bool afterHour = false;  // only separators since the last hour token
  size_t i = 0;
  while (i < mask.size()) {
    const char c = mask[i];
    if (matchesAt(mask, i, "yyyy")) {
      out += pad(year, 4);
      i += 4;
      afterHour = false;
    } else if (matchesAt(mask, i, "mmm")) {
      out += shortMonthName(month);
      i += 3;
      afterHour = false;
    } else if (matchesAt(mask, i, "mm")) {
      out += pad(afterHour ? minute : month, 2);
      i += 2;
      afterHour = false;
    } else if (matchesAt(mask, i, "dd")) {
      out += pad(day, 2);
      i += 2;
      afterHour = false;
    } else if (matchesAt(mask, i, "hh")) {
      out += pad(hour, 2);
      i += 2;
      afterHour = true;
    } else if (matchesAt(mask, i, "nn")) {
      out += pad(minute, 2);
      i += 2;
      afterHour = false;
    } else if (matchesAt(mask, i, "ss")) {
      out += pad(second, 2);
      i += 2;
      afterHour = false;
    } else {
      // Literal '/' and ':' become the format settings' separators. Any other letter that matches
      // no token is copied and ends the hour context, so 'hhTmm' prints the month.
      if (c == '/')
        out += fs.DateSeparator;
      else if (c == ':')
        out += fs.TimeSeparator;
      else
        out += c;
      if (std::isalpha(static_cast<unsigned char>(c))) afterHour = false;
      ++i;
    }
  }
  return out;
}

std::string SQLColumnName(const TLinkSQLSettings& settings, const std::string& tableName,
                          const std::string& columnName, bool inInsertList) {
  std::string prefix;
  // ssNoTableNameInUpdateStatements drops the table prefix everywhere. In an INSERT column list
  // the prefix appears only with ssTableNameInInsertStatments, and never under usAccess.
  if (!tableName.empty() && !HasSQLOption(settings.SQLOptions, ssNoTableNameInUpdateStatements)) {
    if (!inInsertList ||
        (HasSQLOption(settings.SQLOptions, ssTableNameInInsertStatments) && settings.UpdateSQLSyntax != usAccess))
      prefix = tableName + ".";
  }
  // Double quotes take precedence over brackets when both options are set.
  if (HasSQLOption(settings.SQLOptions, ssUseQuotesInFieldNames)) return prefix + "\"" + columnName + "\"";
  if (HasSQLOption(settings.SQLOptions, ssBracketsInFieldNames)) return prefix + "[" + columnName + "]";
  return prefix + columnName;
}

std::string SQLStringLiteral(const TLinkSQLSettings& settings, const std::string& text) {
  const char q = HasSQLOption(settings.SQLOptions, ssDoubleQuoteStrings) ? '"' : '\'';
  std::string out(1, q);
  // Only the chosen quote is doubled: with single quotes, it's becomes 'it''s', while double
  // quotes pass through unchanged.
  for (char c : text) {
    out += c;
    if (c == q) out += q;
  }
  out += q;
  return out;
}

std::string SQLNumberText(double value) {
  // Zero is answered directly instead of going through the all-'#' pattern.
  if (value == 0) return "0";
  TFormatSettings fs = FormatSettings();
  fs.DecimalSeparator = '.';
  fs.ThousandSeparator = ',';
  std::string s = FormatFloat("###############.###############", value, fs);
  // A magnitude below the pattern's last digit rounds away to nothing.
  if (s.empty() || s == "-") return "0";
  return s;
}

std::string DefaultSQLLiteral(const TLinkSQLSettings& settings, const TSQLFieldValue& v,
                              const TFormatSettings& fs) {
  // Null gives NULL for every type; in Comparison context SQLFieldLiteral may put " IS " before
  // it.
  if (v.IsNull) return "NULL";
  switch (v.DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      return SQLStringLiteral(settings, v.Text);
    case ftBoolean:
      // ssBooleanAsInteger writes 1 or 0; otherwise the words True or False are written unquoted.
      if (HasSQLOption(settings.SQLOptions, ssBooleanAsInteger)) return v.Boolean ? "1" : "0";
      return v.Boolean ? "True" : "False";
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return SQLNumberText(v.Number);
    case ftDate:
    case ftTime:
    case ftDateTime:
      return dateTimeLiteral(settings, v, fs);
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
    case ftTypedBinary:
      // Blob-like types become parameter markers; ftDataSet and other types not listed fall to the
      // field text.
      return blobMarker(v);
    default:
      // Integer types and anything else not listed use the field's text unquoted.
      return v.Text;
  }
}

std::string SQLFieldLiteral(const TLinkSQLSettings& settings, const TSQLFieldValue& value,
                            TSQLLiteralContext context, const TSQLCustomLiteral& custom,
                            const TFormatSettings& fs) {
  std::string result;
  bool handled = false;
  // The callback runs with an empty result. Setting Handled while leaving the result empty still
  // falls back to the default literal.
  if (custom) custom(result, handled);

  std::string op;
  // Value context gets no operator at all.
  if (context == TSQLLiteralContext::Assignment)
    op = " = ";
  else if (context == TSQLLiteralContext::Comparison)
    op = (value.IsNull && HasSQLOption(settings.SQLOptions, ssUseISInNullCompares)) ? " IS " : " = ";

  // A custom answer gets the same operator prefix as the default literal.
  if (handled && !result.empty()) return op + result;
  return op + DefaultSQLLiteral(settings, value, fs);
}

}  // namespace hourglide
