#pragma once
// Regional settings the tests switch to when a text must follow them: German
// style, where every separator differs from the default US one.
#include "common/format_settings.h"

namespace hourglide::test {

// "," decimals, "." thousands and dates (dd.mm.yyyy), 24-hour hh:nn:ss times.
inline TFormatSettings GermanFormatSettings() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.DateSeparator = '.';
  fs.TimeSeparator = ':';
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.LongTimeFormat = "hh:nn:ss";
  return fs;
}

}  // namespace hourglide::test
