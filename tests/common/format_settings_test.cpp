/*
 * Tests the process-wide format settings. ScopedFormatSettings installs a TFormatSettings for its
 * lifetime and puts the previous one back when it ends. SystemFormatSettings reads the machine's
 * locale, and FormatSettingsFromLocale turns LocaleFacts into TFormatSettings. Those facts hold
 * the decimal point, the thousands separator, strftime-style date and time formats, and a currency
 * whose first character is a position sign.
 */
#include "common/format_settings.h"

#include <gtest/gtest.h>

#include "support/regional_settings.h"

namespace hourglide {
namespace {

TEST(FormatSettings, ScopedSettingsReplaceAndRestore) {
  // Copied before the scope so the restore can be checked against it.
  const TFormatSettings before = FormatSettings();
  {
    ScopedFormatSettings scope(test::GermanFormatSettings());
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

TEST(FormatSettings, TranslatesLocaleFacts) {
  // %d and %e become d, %m becomes m, and both %Y and %y become yyyy. The date pattern always uses
  // '/', while the separator found between the fields goes into DateSeparator. %T gives hh:nn:ss,
  // %l gives h, and %p gives ampm. A format naming a part with no pattern, such as %B, falls back
  // to the defaults, and so do empty facts. A thousands separator equal to the decimal one or
  // empty is replaced, and one longer than a byte becomes a space.
  struct Case {
    LocaleFacts facts;
    char decimal, thousands, date_sep, time_sep;
    const char *short_date, *long_time, *currency;
  } cases[] = {
      {{".", ",", "%m/%d/%Y", "%r", "-$"}, '.', ',', '/', ':', "mm/dd/yyyy", "hh:nn:ss ampm", "$"},
      {{",", ".", "%d.%m.%Y", "%T", "+EUR"}, ',', '.', '.', ':', "dd/mm/yyyy", "hh:nn:ss", "EUR"},
      {{",", "\xE2\x80\xAF", "%d/%m/%Y", "%T", "+\xE2\x82\xAC"}, ',', ' ', '/', ':', "dd/mm/yyyy", "hh:nn:ss",
       "\xE2\x82\xAC"},
      {{",", " ", "%Y-%m-%d", "%H.%M.%S", "+kr"}, ',', ' ', '-', '.', "yyyy/mm/dd", "hh:nn:ss", "kr"},
      {{".", ",", "%d/%m/%y", "%l:%M:%S %p", "-\xC2\xA3"}, '.', ',', '/', ':', "dd/mm/yyyy", "h:nn:ss ampm",
       "\xC2\xA3"},
      {{".", "", "%e. %B %Y", "", ""}, '.', ',', '/', ':', "M/d/yyyy", "h:nn:ss ampm", "$"},  // %B: no pattern
      {{",", ",", "", "", ""}, ',', '.', '/', ':', "M/d/yyyy", "h:nn:ss ampm", "$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facts.date_format + " " + c.facts.time_format);
    TFormatSettings fs = FormatSettingsFromLocale(c.facts);
    EXPECT_EQ(fs.DecimalSeparator, c.decimal);
    EXPECT_EQ(fs.ThousandSeparator, c.thousands);
    EXPECT_EQ(fs.DateSeparator, c.date_sep);
    EXPECT_EQ(fs.TimeSeparator, c.time_sep);
    EXPECT_EQ(fs.ShortDateFormat, c.short_date);
    EXPECT_EQ(fs.LongTimeFormat, c.long_time);
    EXPECT_EQ(fs.CurrencyString, c.currency);
  }
}

}  // namespace
}  // namespace hourglide
