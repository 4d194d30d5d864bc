/*
 * Converts doubles and integers to and from text under the regional settings. Doubles become a
 * Decimal: ToDecimal keeps 15 significant digits, RoundDecimal rounds on those digits, and
 * IntegerDigits and FractionDigits split them at the point. FloatToStr prints those digits plainly
 * or in exponent form. FormatFloat splits a pattern into at most three ';' sections; Analyse
 * counts each section's placeholders, FormatSection rounds and pads the digits to fit, and Render
 * writes them into the section's text. Parsing rewrites the text into C-locale form before
 * strtod_l, and ParseInteger reads decimal or hex integers with 32- or 64-bit range checks.
 */
#include "common/number_text.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/exceptions.h"
#include "common/text.h"

namespace hourglide {

namespace {

// A decimal approximation of a double: value = 0.digits x 10^exponent, the
// digits without trailing zeros (empty for zero). Working on these digits
// rather than on the binary value makes 2.675 round to 2.68 as a user expects.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool IsZero() const { return digits.empty(); }
};

void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Resetting the exponent gives every zero the same form as a default Decimal.
  if (d.digits.empty()) d.exponent = 0;
}

Decimal ToDecimal(double value, int precision) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0) {
    d.negative = false;
    return d;
  }
  // to_chars gives the digits printf's %.*e would, correctly rounded, without
  // the locale and format parsing that made this the costliest step of
  // showing a week of hours.
  char buf[64];
  // precision - 1 places after the point in scientific form give precision significant digits:
  // 2.675 yields "2.67500000000000e+00", so the digits are "267500000000000" before trailing zeros
  // go. The last byte of buf stays free for the terminator.
  const auto written = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific,
                                     precision - 1);
  *written.ptr = '\0';
  const char* p = buf;
  for (; *p != '\0' && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  int e = (*p == 'e') ? std::atoi(p + 1) : 0;
  // %e form is d.ddd x 10^e, while Decimal holds 0.dddd x 10^(e+1).
  d.exponent = e + 1;
  // Leading zeros cannot occur for a non-zero value in %e form.
  StripTrailingZeros(d);
  return d;
}

// Rounds half away from zero to the given number of places after the point.
void RoundDecimal(Decimal& d, int decimals) {
  if (d.IsZero()) return;
  // keep is how many digits survive. For 2.675 (digits "2675", exponent 1) and 2 decimals, keep is
  // 3; the cut digit '5' rounds "267" up to "268", which is 2.68. For 0.0009 (digits "9", exponent
  // -3), keep is -1 and the value becomes zero.
  long keep = static_cast<long>(d.exponent) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return;
  }
  bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    long i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    } else {
      ++d.digits[i];
    }
  }
  StripTrailingZeros(d);
}

std::string IntegerDigits(const Decimal& d) {
  if (d.IsZero() || d.exponent <= 0) return "";
  std::string r = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exponent));
  // Digits that stop before the point are padded: digits "12" with exponent 4 give "1200".
  if (static_cast<int>(r.size()) < d.exponent) r.append(d.exponent - r.size(), '0');
  return r;
}

std::string FractionDigits(const Decimal& d) {
  if (d.IsZero()) return "";
  // A negative exponent means zeros right after the point: digits "5" with exponent -2 give "005",
  // that is 0.005.
  if (d.exponent < 0) return std::string(-d.exponent, '0') + d.digits;
  if (static_cast<size_t>(d.exponent) >= d.digits.size()) return "";
  return d.digits.substr(d.exponent);
}

const char* SpecialText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return nullptr;
}

// One ";"-separated part of a FormatFloat pattern and what its placeholders ask for.
struct Section {
  std::string text;
  int int_count = 0;         // "0"/"#" before the decimal point
  int first_int_zero = -1;   // index of the first "0" among those
  int frac_count = 0;        // "0"/"#" after the decimal point
  int last_frac_zero = -1;   // index of the last "0" among those
  bool thousands = false;
  bool scientific = false;
  int exp_digits = 0;

  // For "#,##0" there are 4 integer placeholders and the first '0' has index 3, so at least 1
  // digit is shown.
  int MinIntDigits() const { return first_int_zero < 0 ? 0 : int_count - first_int_zero; }
  // For "0.0#" the last fraction '0' has index 0, so at least one fraction digit is shown.
  int MinFracDigits() const { return last_frac_zero + 1; }
};

bool IsExponentAt(const std::string& s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

Section Analyse(const std::string& text) {
  Section s;
  s.text = text;
  bool point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      size_t end = text.find(c, i + 1);
      // A quoted literal is skipped whole; an unclosed quote runs to the end of the text.
      i = end == std::string::npos ? text.size() : end;
    } else if (c == '0' || c == '#') {
      if (!point) {
        if (c == '0' && s.first_int_zero < 0) s.first_int_zero = s.int_count;
        ++s.int_count;
      } else {
        if (c == '0') s.last_frac_zero = s.frac_count;
        ++s.frac_count;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      // Only a comma before the point turns on grouping.
      if (!point) s.thousands = true;
    } else if (IsExponentAt(text, i)) {
      s.scientific = true;
      // The '0's after "E+" or "E-" give the minimum exponent width ("0.00E+00" gives 2). The
      // break leaves anything after the exponent out of the counts.
      i += 2;
      while (i < text.size() && text[i] == '0') {
        ++s.exp_digits;
        ++i;
      }
      --i;
      break;
    }
  }
  if (s.exp_digits > 4) s.exp_digits = 4;
  return s;
}

std::vector<std::string> SplitSections(const std::string& pattern) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      // An unclosed quote takes the rest of the pattern as literal text.
      if (end == std::string::npos) end = pattern.size() - 1;
      parts.back() += pattern.substr(i, end - i + 1);
      i = end;
    } else if (c == ';') {
      // Only three sections are kept; a third ';' and everything after it are dropped.
      if (parts.size() == 3) break;
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Writes a section with the given (already rounded) digits in place of its placeholders.
std::string Render(const Section& s, const std::string& int_digits, const std::string& frac_digits,
                   int exponent, bool exponent_negative, const TFormatSettings& fs) {
  std::string out;
  const std::string& t = s.text;
  const int L = static_cast<int>(int_digits.size());
  const int N = s.int_count;
  int k = 0;  // integer placeholders seen
  int f = 0;  // fraction placeholders seen
  bool ints_done = false;
  bool point_seen = false;

  auto emit_digit = [&](int i) {
    out += int_digits[i];
    // pos is how many digits stand to the right of this one, so a separator follows every third
    // from the right: 1234567 becomes "1,234,567".
    int pos = L - 1 - i;
    if (s.thousands && pos > 0 && pos % 3 == 0) out += fs.ThousandSeparator;
  };
  auto flush_ints = [&]() {
    if (ints_done) return;
    ints_done = true;
    // When the pattern has no integer placeholders, as in ".00", this writes every integer digit;
    // once the first placeholder has written its digits it does nothing.
    for (int i = 0; i < L - std::max(N, 0) + k; ++i)
      if (i >= 0 && i < L) emit_digit(i);
  };
  auto emit_point = [&]() {
    if (point_seen) return;
    point_seen = true;
    flush_ints();
    // A point with no fraction digits to follow is left out: "0.##" shows 3 as "3".
    if (!frac_digits.empty()) out += fs.DecimalSeparator;
  };

  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      size_t end = t.find(c, i + 1);
      if (end == std::string::npos) end = t.size();
      out += t.substr(i + 1, end - i - 1);
      i = end;
    } else if ((c == '0' || c == '#') && !point_seen) {
      if (k == 0) {
        // The first integer placeholder takes every digit the pattern has no room for.
        for (int d = 0; d < L - N + 1; ++d) emit_digit(d);
        ints_done = true;
      } else {
        int d = L - N + k;
        if (d >= 0) emit_digit(d);
      }
      ++k;
    } else if (c == '0' || c == '#') {
      // Placeholders beyond the digits FormatSection kept write nothing, which is how "#" after
      // the point stays optional.
      if (f < static_cast<int>(frac_digits.size())) out += frac_digits[f];
      ++f;
    } else if (c == '.') {
      emit_point();
    } else if (c == ',') {
      // Grouping marker only.
    } else if (s.scientific && IsExponentAt(t, i)) {
      flush_ints();
      if (!point_seen && !frac_digits.empty()) emit_point();
      out += c;
      // "E+" always shows a sign; "E-" shows one only for a negative exponent.
      if (t[i + 1] == '+') out += exponent_negative ? '-' : '+';
      else if (exponent_negative) out += '-';
      std::string e = std::to_string(exponent);
      if (static_cast<int>(e.size()) < s.exp_digits) e.insert(0, s.exp_digits - e.size(), '0');
      out += e;
      i += 2;
      while (i < t.size() && t[i] == '0') ++i;
      --i;
    } else {
      out += c;
    }
  }
  if (!point_seen) {
    flush_ints();
  }
  return out;
}

std::string FormatSection(const Section& s, Decimal d, const TFormatSettings& fs) {
  int exponent = 0;
  if (s.scientific && !d.IsZero()) {
    // The digits are shifted so that int_places of them stand before the point. 12345 with
    // "0.00E+00" gets exponent 4 and mantissa 1.2345, which rounds to "1.23E+04".
    int int_places = std::max(s.int_count, 1);
    exponent = d.exponent - int_places;
    d.exponent = int_places;
    RoundDecimal(d, s.frac_count);
    // Rounding can add a digit: 99999 rounds to a mantissa of 10.0, so the exponent goes up to 5
    // and the result is "1.00E+05".
    if (d.exponent > int_places) {
      ++exponent;
      d.exponent = int_places;
    }
  } else {
    RoundDecimal(d, s.frac_count);
  }
  std::string int_digits = IntegerDigits(d);
  if (static_cast<int>(int_digits.size()) < s.MinIntDigits())
    int_digits.insert(0, s.MinIntDigits() - int_digits.size(), '0');
  std::string frac_digits = FractionDigits(d);
  if (static_cast<int>(frac_digits.size()) > s.frac_count) frac_digits.resize(s.frac_count);
  if (static_cast<int>(frac_digits.size()) < s.MinFracDigits())
    frac_digits.append(s.MinFracDigits() - frac_digits.size(), '0');
  return Render(s, int_digits, frac_digits, std::abs(exponent), exponent < 0, fs);
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FloatToStr(double value, const TFormatSettings& fs) {
  if (const char* special = SpecialText(value)) return special;
  Decimal d = ToDecimal(value, 15);
  if (d.IsZero()) return "0";
  std::string out = d.negative ? "-" : "";
  // At or above 1E15 (exponent over 15) or below 0.0001 the value is written with an exponent:
  // 1e15 gives "1E15", 0.00001 gives "1E-5", while 0.0001 stays "0.0001".
  if (d.exponent > 15 || d.exponent < -3) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += fs.DecimalSeparator;
      out += d.digits.substr(1);
    }
    out += 'E';
    // Subtracting one turns the 0.ddd exponent back into the d.ddd form printed here.
    out += std::to_string(d.exponent - 1);
    return out;
  }
  std::string int_digits = IntegerDigits(d);
  std::string frac_digits = FractionDigits(d);
  // A value below one still shows a leading zero: 0.5 gives "0.5".
  out += int_digits.empty() ? "0" : int_digits;
  if (!frac_digits.empty()) {
    out += fs.DecimalSeparator;
    out += frac_digits;
  }
  return out;
}

std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& fs) {
  if (const char* special = SpecialText(value)) return special;
  if (pattern.empty()) return FloatToStr(value, fs);
  std::vector<std::string> parts = SplitSections(pattern);
  Section positive = Analyse(parts[0]);
  Decimal d = ToDecimal(value, 15);

  // The value as the positive section would show it decides the section.
  Decimal shown = d;
  if (positive.scientific) {
    // The rounding keeps the significant digits the mantissa shows: for exponent 5 and "0.00E+00"
    // this is 2 + 1 - 5 = -2 places, which keeps 3 digits.
    if (!shown.IsZero()) RoundDecimal(shown, positive.frac_count + std::max(positive.int_count, 1) - shown.exponent);
  } else {
    RoundDecimal(shown, positive.frac_count);
  }
  // The zero test uses the shown value, so -0.004 under "0.00;(0.00);zero" gives "zero", and under
  // "0.00;(0.00)" gives "0.00" with no sign.
  if (shown.IsZero()) {
    if (parts.size() >= 3) return FormatSection(Analyse(parts[2]), Decimal{}, fs);
    return FormatSection(positive, Decimal{}, fs);
  }
  if (d.negative) {
    d.negative = false;
    // An empty negative section falls back to a minus sign before the positive section. A
    // non-empty one supplies its own sign marks, so no minus is added.
    if (parts.size() >= 2 && !parts[1].empty()) return FormatSection(Analyse(parts[1]), d, fs);
    return "-" + FormatSection(positive, d, fs);
  }
  return FormatSection(positive, d, fs);
}

bool TryStrToFloat(const std::string& text, double& result, const TFormatSettings& fs) {
  std::string s = Trim(text);
  std::string normal;
  size_t i = 0;
  // Only one sign is accepted, and a '+' is not copied.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') normal += '-';
    ++i;
  }
  int mantissa_digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    normal += s[i++];
    ++mantissa_digits;
  }
  // Only the settings' decimal separator is read; any other character, a thousands separator
  // included, is left over and fails the check below. ".5" and "5." are both accepted.
  if (i < s.size() && s[i] == fs.DecimalSeparator) {
    normal += '.';
    ++i;
    while (i < s.size() && IsDigit(s[i])) {
      normal += s[i++];
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
    int exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
      normal += s[i++];
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
  }
  if (i != s.size()) return false;
  errno = 0;
  // normal is already in C form, so the C locale makes strtod_l read its '.' whatever the process
  // locale is.
  double v = strtod_l(normal.c_str(), nullptr, CLocale());
  if (errno == ERANGE && std::isinf(v)) return false;  // overflow; underflow reads as the tiny value
  result = v;
  return true;
}

double StrToFloat(const std::string& text, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(text, v, fs))
    throw EConvertError(FormatMessage("'%s' is not a valid floating point value", {text}));
  return v;
}

namespace {

// Leading blanks, a sign, then decimal digits or "$"/"0x"/"x" and hex digits.
// Hex values may use the full unsigned range of the type (as bit patterns).
bool ParseInteger(const std::string& text, int bits, int64_t& result) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  }
  // A sign or hex prefix with nothing after it, such as "-" or "$", fails.
  if (i >= text.size()) return false;
  const uint64_t unsigned_max = bits == 32 ? 0xFFFFFFFFull : std::numeric_limits<uint64_t>::max();
  // A negative decimal may reach one past the positive maximum, so "-2147483648" fits 32 bits. Hex
  // may use every bit of the type.
  uint64_t limit = hex ? unsigned_max : (bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull) + (negative ? 1 : 0);
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (IsDigit(c)) digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    unsigned base = hex ? 16 : 10;
    // This keeps v * base + digit within limit before it is computed, so the unsigned value never
    // wraps.
    if (v > (limit - digit) / base) return false;
    v = v * base + digit;
  }
  if (bits == 32) {
    // 32-bit hex is read as a bit pattern: "$FFFFFFFF" gives -1. "-$80000000" negates to
    // 2147483648 and fails the range check.
    int64_t r = hex ? static_cast<int32_t>(static_cast<uint32_t>(v)) : static_cast<int64_t>(v);
    result = negative ? -r : r;
    if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
      return false;
  } else {
    // Negating in unsigned arithmetic lets "-9223372036854775808" through without signed overflow;
    // "$FFFFFFFFFFFFFFFF" reads as -1.
    result = static_cast<int64_t>(negative ? (~v + 1) : v);
  }
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int32_t& result) {
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  // ParseInteger has already checked the 32-bit range, so this narrowing keeps the value.
  result = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(const std::string& text, int64_t& result) { return ParseInteger(text, 64, result); }

int32_t StrToInt(const std::string& text) {
  int32_t v;
  if (!TryStrToInt(text, v)) throw EConvertError(FormatMessage("'%s' is not a valid integer value", {text}));
  return v;
}

int64_t StrToInt64(const std::string& text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) throw EConvertError(FormatMessage("'%s' is not a valid integer value", {text}));
  return v;
}

int32_t StrToIntDef(const std::string& text, int32_t fallback) {
  int32_t v;
  return TryStrToInt(text, v) ? v : fallback;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

}  // namespace hourglide
