/*
 * Reads and rewrites single fields of separator-divided lines. Both readers call SkipToField to
 * find where the wanted field starts, copy characters up to the next separator outside quotes, and
 * pass the copy to Finish. They differ only in whether a doubled quote is one escaped character.
 * ReplaceField counts separators on its own and ignores quotes.
 */
#include "common/delimited_text.h"

#include "common/text.h"

namespace hourglide {

namespace {

// Position just after the `index`-th unprotected separator, or the line's end.
size_t SkipToField(const std::string& s, char separator, int index, bool pairs_escape) {
  size_t i = 0;
  int count = 0;
  bool quoted = false;
  while (count < index && i < s.size()) {
    char c = s[i];
    if (c == '"') {
      // Stepping over a doubled quote as a pair keeps it from toggling protection, so the field
      // count agrees with how ExtractField reads the same line.
      if (pairs_escape && i + 1 < s.size() && s[i + 1] == '"') {
        i += 2;
        continue;
      }
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      ++count;
    }
    ++i;
  }
  return i;
}

std::string Finish(std::string field) {
  if (!field.empty() && field.front() == '"' && field.back() == '"')
    field = field.size() >= 2 ? field.substr(1, field.size() - 2) : std::string();
  return Trim(field);
}

}  // namespace

std::string ExtractField(const std::string& s, char separator, int index) {
  size_t i = SkipToField(s, separator, index, true);
  std::string field;
  bool quoted = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == separator && !quoted) break;
    if (c == '"') {
      // An empty quoted field "" is taken here as a doubled quote, giving a lone quote that Finish
      // then turns into an empty string.
      if (i + 1 < s.size() && s[i + 1] == '"') {
        field += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
    }
    field += c;
    ++i;
  }
  return Finish(field);
}

std::string ExtractFieldSimple(const std::string& s, char separator, int index) {
  size_t i = SkipToField(s, separator, index, false);
  std::string field;
  bool quoted = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == separator && !quoted) break;
    if (c == '"') quoted = !quoted;
    field += c;
  }
  return Finish(field);
}

std::string ReplaceField(const std::string& s, const std::string& value, char separator, int index) {
  size_t i = 0;
  int count = 0;
  // Every separator counts, quoted or not: for "a;b;c" with index 1 this stops after the first
  // ';', keeps "a;", adds the value, skips "b" and appends ";c".
  while (count < index && i < s.size()) {
    if (s[i] == separator) ++count;
    ++i;
  }
  std::string out = s.substr(0, i);
  out += value;
  while (i < s.size() && s[i] != separator) ++i;
  out += s.substr(i);
  return out;
}

std::string JoinWithSeparator(const std::string& first, const std::string& separator,
                              const std::string& second) {
  if (!first.empty() && !second.empty()) return first + separator + second;
  return first + second;
}

}  // namespace hourglide
