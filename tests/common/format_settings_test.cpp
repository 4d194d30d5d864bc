#include "common/format_settings.h"

#include <gtest/gtest.h>

namespace hourglide {
namespace {

TEST(FormatSettings, ScopedSettingsReplaceAndRestore) {
  const TFormatSettings before = FormatSettings();
  {
    TFormatSettings german;
    german.DecimalSeparator = ',';
    german.ThousandSeparator = '.';
    german.DateSeparator = '.';
    german.ShortDateFormat = "dd/mm/yyyy";
    ScopedFormatSettings scope(german);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/mm/yyyy");
  }
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
  EXPECT_EQ(FormatSettings().ShortDateFormat, before.ShortDateFormat);
}

TEST(FormatSettings, SystemSettingsAreUsable) {
  // Whatever the machine's locale, the separators must be distinct single
  // characters and the patterns must name day, month and year.
  TFormatSettings fs = SystemFormatSettings();
  EXPECT_NE(fs.DecimalSeparator, fs.ThousandSeparator);
  EXPECT_NE(fs.DecimalSeparator, '\0');
  EXPECT_NE(fs.ShortDateFormat.find_first_of("dD"), std::string::npos);
  EXPECT_NE(fs.ShortDateFormat.find_first_of("mM"), std::string::npos);
  EXPECT_NE(fs.ShortDateFormat.find_first_of("yY"), std::string::npos);
  EXPECT_NE(fs.LongTimeFormat.find_first_of("hH"), std::string::npos);
}

}  // namespace
}  // namespace hourglide
