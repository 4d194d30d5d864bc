/*
 * Finds ":Name" parameter markers in SQL text and replaces them with SQL literals of a parameter
 * list. SQLLinesText joins statement lines with CR LF for scanning. ScanParamMarkers walks that
 * text once, jumping over quoted spans, and collects names. SubstituteParams works line by line
 * instead: it tracks quote state within each line and matches markers against the parameter list,
 * not against a delimiter set. For each match it takes the custom hook's text, a null form or a
 * literal built from the settings. The two functions split names by different rules.
 */
#include "datasets/sql/sql_params.h"

#include <cctype>

#include "common/exceptions.h"
#include "common/text.h"
#include "datasets/sql/sql_literals.h"
#include "serverlink/codec/link_param_list.h"

namespace hourglide {

// Each line ends with CR LF, so ScanParamMarkers, which ends a name at '\r', sees a marker at the
// end of a line end there.
std::string SQLLinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> ScanParamMarkers(const std::string& text,
                                          const TSQLInformationHook& onInformation) {
  std::vector<std::string> names;
  // Text with no colon at all cannot hold a marker, so the scan is skipped.
  if (text.find(':') == std::string::npos) return names;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\'') {
      // A doubled quote inside a string acts as a close and a reopen, so the scan still stays
      // inside the string.
      const size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) {
        if (onInformation) onInformation("There is an open quote in your SQL String");
        // Names found before the open quote are still returned.
        break;
      }
      i = close + 1;
      continue;
    }
    if (c != ':') {
      ++i;
      continue;
    }
    std::string name;
    size_t j = i + 1;
    for (; j < n; ++j) {
      const char d = text[j];
      // Any colon inside a name throws, so ":a:b" and "::" both raise.
      if (d == ':') throw Exception("Please check Syntax :param:param must be :param:param");
      // Only these characters end a name; tab, '=', '/' and the like become part of it.
      if (d == '\r' || d == ' ' || d == '*' || d == '+' || d == ',' || d == '-') break;
      // These characters are dropped but do not end the name: ":id)" yields "id" and ":a)b" yields
      // "ab". A quote here therefore never opens a quoted span.
      if (d == '\'' || d == '\n' || d == ')' || d == ';') continue;
      name += d;
    }
    // A lone ":" before a delimiter gives an empty name, which is ignored.
    if (!name.empty()) {
      bool seen = false;
      for (const auto& s : names) seen = seen || SameText(s, name);
      if (!seen) names.push_back(name);
    }
    // j points at the delimiter or the end; the outer loop reads the delimiter again as plain
    // text.
    i = j;
  }
  return names;
}

}  // namespace hourglide

namespace hourglide {

namespace {

bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whether ":" + name stands at pos as a whole marker ("?" in the name matches
// any character; letters ignore case, as the marker scan does).
bool markerAt(const std::string& line, size_t pos, const std::string& name) {
  if (line[pos] != ':' || name.empty()) return false;
  // The marker must fit in the line before any characters are compared.
  if (pos + 1 + name.size() > line.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char a = line[pos + 1 + i];
    const char b = name[i];
    if (b == '?') continue;
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
  }
  const size_t after = pos + 1 + name.size();
  // Rejects prefixes: the name "id" does not match at ":idx", because 'x' is a name character.
  return after >= line.size() || !isNameChar(line[after]);
}

bool isStringType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo ||
         t == ftFmtMemo || t == ftGuid;
}

std::string wrapDate(const TLinkSQLSettings& s, const std::string& text) {
  // Access syntax takes precedence over ssNoQuotesInDates.
  if (s.UpdateSQLSyntax == usAccess) return "#" + text + "#";
  if (HasSQLOption(s.SQLOptions, ssNoQuotesInDates)) return text;
  return "'" + text + "'";
}

std::string paramLiteral(const TLinkSQLSettings& s, const TLinkParamItem& p,
                         const TFormatSettings& fs) {
  const TFieldType t = p.DataType();
  // String, memo and GUID values are quoted by SQLStringLiteral; every other type goes through the
  // switch.
  if (isStringType(t)) return SQLStringLiteral(s, p.ValueText());
  switch (t) {
    case ftDate:
    case ftDateTime: {
      const bool date = t == ftDate;
      const std::string& mask = date ? s.DateMaskForSQL : s.DateTimeMaskForSQL;
      std::string text;
      // A mask from the settings wins; otherwise ssUSDatesForLocalSQL forces a fixed US mask;
      // otherwise the parameter's display text is used.
      if (!mask.empty())
        text = FormatSQLMask(mask, p.AsDateTime(), fs);
      else if (HasSQLOption(s.SQLOptions, ssUSDatesForLocalSQL))
        text = FormatSQLMask(date ? "MM/DD/YYYY" : "MM/DD/YYYY hh:mm:ss", p.AsDateTime(), fs);
      else
        text = p.AsDisplayText();
      return wrapDate(s, text);
    }
    case ftTime:
      // Time values always use the display text, so no mask is applied to them.
      return wrapDate(s, p.AsDisplayText());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      // SQLNumberText always writes "." as the decimal point, so a value cannot split a comma
      // list.
      return SQLNumberText(p.AsFloat());
    default:
      // Other types, such as integers, are written unquoted as their value text.
      return p.ValueText();
  }
}

// Appends the null form of a marker: a comparison "x = :A" becomes
// "x  IS NULL "; a marker that is not compared with "=" becomes NULL.
void appendNull(std::string& out) {
  // Trailing blanks are skipped, so "x = " finds the '='.
  size_t k = out.find_last_not_of(" \t");
  if (k != std::string::npos && out[k] == '=' &&
      (k == 0 || (out[k - 1] != '<' && out[k - 1] != '>' && out[k - 1] != '!'))) {
    out.erase(k, 1);
    out += " IS NULL ";
  } else {
    out += " NULL ";
  }
}

}  // namespace

std::string SubstituteParams(const TLinkSQLSettings* settings, TLinkParamList& params,
                             const std::vector<std::string>& lines, const TSQLCustomParam& custom,
                             const TFormatSettings& fs) {
  // A function-local static gives default settings when no connection is supplied.
  static const TLinkSQLSettings defaults;
  const TLinkSQLSettings& s = settings ? *settings : defaults;
  std::string result;
  for (const auto& line : lines) {
    std::string out;
    // Quote state restarts outside quotes on each line.
    bool inQuote = false;
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      // A doubled quote toggles twice and stays inside the string. The closing quote is still
      // copied below because inQuote is already false.
      if (c == '\'') inQuote = !inQuote;
      if (inQuote || c != ':') {
        out += c;
        ++i;
        continue;
      }
      // The last parameter wins, as the list is walked from its end.
      int match = -1;
      // The walk stops at the first hit from the end, so of two parameters with the same name the
      // later one is used.
      for (int k = params.Count() - 1; k >= 0 && match < 0; --k)
        if (markerAt(line, i, params[k].Name())) match = k;
      // Colons that match no parameter, such as the one in "12:30", are copied through unchanged.
      if (match < 0) {
        out += c;
        ++i;
        continue;
      }
      TLinkParamItem& p = params[match];
      // Skips the colon and the name; a "?" in the name still covers exactly one character.
      i += 1 + p.Name().size();
      std::string text;
      bool handled = false;
      if (custom) custom(params, p, text, handled);
      // Custom text gets a leading blank but no trailing one.
      if (handled)
        out += " " + text;
      else if (p.IsNull())
        appendNull(out);
      else
        out += " " + paramLiteral(s, p, fs) + " ";
    }
    result += out;
    // Lines are joined with a single space, not CR LF.
    result += ' ';
  }
  return result;
}

}  // namespace hourglide
