#pragma once
// Byte-string helpers over single-byte (ASCII) case rules; UTF-8 bytes above
// 0x7F pass through unchanged.
#include <initializer_list>
#include <string>
#include <string_view>

namespace hourglide {

// Removes blanks and control characters (bytes <= 0x20) at the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // equal ignoring ASCII case
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0 ignoring ASCII case
bool StartsText(std::string_view prefix, std::string_view s);

// Replaces every "%s" / "%d" in order with the given texts; "%%" is a percent sign.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

// Ensures a trailing "/" (no change for an empty path).
std::string IncludeTrailingPathDelimiter(std::string_view path);

}  // namespace hourglide
