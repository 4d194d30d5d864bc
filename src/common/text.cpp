/*
 * Implements ASCII-only string helpers. Trimming drops bytes up to 0x20 from the ends. Case
 * mapping shifts only A to Z and a to z, so bytes above 0x7F stay as they are. Comparisons lower
 * both sides byte by byte. FormatMessage walks the pattern once and uses up the arguments in
 * order.
 */
#include "common/text.h"

namespace hourglide {

namespace {
// The cast to unsigned keeps bytes above 0x7F from reading as negative, which would count them as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
}  // namespace

// An all-blank input gives an empty string.
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// Example: "abc" against "ABD" lowers to 'c' and 'd' at index 2 and gives -1. With an equal common
// part the shorter text sorts first, so "ab" < "abc".
int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The prefix comes first. A prefix longer than s is never a match, and an empty prefix matches any
// s.
bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A '%' at the very end, or followed by anything other than '%', 's' or 'd', is copied as is.
    // A marker with no argument left adds nothing. Example: "%s of %d%%" with {"3","5"} gives "3
    // of 5%".
    if (c == '%' && i + 1 < pattern.size()) {
      char k = pattern[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // Only '/' counts as a delimiter.
  if (!r.empty() && r.back() != '/') r += '/';
  return r;
}

}  // namespace hourglide
