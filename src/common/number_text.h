#pragma once
// Numbers to text and back, in the system's number notation (TFormatSettings).
#include <cstdint>
#include <string>

#include "common/format_settings.h"

namespace hourglide {

// Shortest general form with up to 15 significant digits, the decimal separator
// of the settings, no thousands separator; exponent form only for very large or
// small magnitudes (as 1E20, 1E-5 style). 7.5 -> "7.5", 8 -> "8".
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());

// Pattern formatting with "0", "#", "." (decimal separator), "," (grouping),
// literal text, and up to three ";"-separated sections (positive;negative;zero).
// "###############.###############" gives no leading zero and empty text for 0.
std::string FormatFloat(const std::string& pattern, double value,
                        const TFormatSettings& fs = FormatSettings());

// Accepts optional blanks around, a sign, digits, the settings' decimal separator
// and an exponent. Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const std::string& text, double& result, const TFormatSettings& fs = FormatSettings());

// Decimal or "$"-prefixed hexadecimal; raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
bool TryStrToInt(const std::string& text, int32_t& result);
bool TryStrToInt64(const std::string& text, int64_t& result);
int32_t StrToIntDef(const std::string& text, int32_t fallback);

std::string IntToStr(int64_t value);

}  // namespace hourglide
