/*
 * Pins the text form of numbers: FloatToStr's general form, FormatFloat's pattern language,
 * StrToFloat and TryStrToFloat parsing under a TFormatSettings, and the integer parsers. Each test
 * walks a table of cases and puts the expected text or input into the failure message, so a
 * failing row names itself. The helpers Dot and Comma supply the two notations, and the round-trip
 * test ties the float writer and the float reader together.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/exceptions.h"

namespace hourglide {
namespace {

// Default-constructed settings; the cases below show they write a dot as the decimal separator.
TFormatSettings Dot() { return TFormatSettings{}; }

// Swaps both separators, so text written under these settings uses a comma for decimals and a dot
// for grouping.
TFormatSettings Comma() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}

TEST(NumberText, FloatToStrGeneralForm) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {8, "8"},
      {7.5, "7.5"},
      {-2, "-2"},
      {0.1, "0.1"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},
      {-1.25e-10, "-1.25E-10"},
      {99999.5, "99999.5"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  // The general form keeps 15 significant digits. 1/3 prints fifteen 3s, 2/3 rounds its last digit
  // up, and 0.1+0.2 rounds back to 0.3. A 15-digit value such as 123456789012345 stays plain, but
  // 1e15 needs 16 digits and switches to exponent form. Small values stay plain down to 0.0001,
  // and 0.00001 becomes 1E-5. Negative zero prints without a sign.
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, Dot()), c.expected) << c.expected;
  EXPECT_EQ(FloatToStr(7.5, Comma()), "7,5");
  EXPECT_EQ(FloatToStr(1.5e-7, Comma()), "1,5E-7");
  // The thousand separator never appears in the general form, even under Comma.
  EXPECT_EQ(FloatToStr(1234567.0, Comma()), "1234567");
}

TEST(NumberText, FormatFloatPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* expected;
  } cases[] = {
      {"0", 7.5, "8"},
      {"0", 6.5, "7"},  // half away from zero, not to even
      {"0", -0.4, "0"},
      {"0.00", 2.675, "2.68"},  // rounded on the decimal digits, not the binary value
      {"0.00", 1, "1.00"},
      {"0.##", 1, "1"},
      {"0.##", 1.5, "1.5"},
      {"0.0#", 1.555, "1.56"},
      {"#.##", 0.5, ".5"},
      {"#", 0, ""},
      {"###############.###############", 0, ""},
      {"###############.###############", 7.25, "7.25"},
      {"###############.###############", 0.125, ".125"},
      {"###############.###############", -3.5, "-3.5"},
      {"000", 7, "007"},
      {"00.0", 123.45, "123.5"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999, "999"},
      {"#,##0", 1000, "1,000"},
      {"#,##0", -1000, "-1,000"},
      {",0", 1234567, "1,234,567"},
      {"0.00;(0.00)", -5.5, "(5.50)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;(0.00);zero", 0.001, "zero"},  // rounds to zero under the positive pattern
      {"0.00;;zero", -5.5, "-5.50"},        // empty negative part means the positive one with a sign
      {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
      {"0.00 h", 8, "8.00 h"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E-00", 12345, "1.23E04"},
      {"0.00E+00", 0.00012345, "1.23E-04"},
      {"0.0E+0", 99.99, "1.0E+2"},
      {"", 7.5, "7.5"},
  };
  // Under '00.0', 123.45 keeps all three integer digits and rounds to 123.5. Sections split on ';'
  // into positive, negative and zero. A value that rounds to zero under the first section takes
  // the third. With 'E-' a sign shows only for negative exponents, so 12345 gives 1.23E04. 99.99
  // in '0.0E+0' rounds 9.999 up to 10.0 and renormalises to 1.0E+2. An empty pattern falls back to
  // the general form.
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value, Dot()), c.expected) << c.pattern << " " << c.value;
  // Under Comma the output swaps its grouping and decimal marks, while the pattern keeps its own
  // ',' and '.' notation.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, Comma()), "1.234.567,89");
  EXPECT_EQ(FormatFloat("###############.###############", 7.25, Comma()), "7,25");
}

TEST(NumberText, StrToFloatAcceptsTheSettingsNotation) {
  struct Case {
    const char* text;
    double expected;
  } dot_cases[] = {{"7.5", 7.5}, {" 8 ", 8}, {"-2", -2}, {"+3", 3}, {".5", 0.5}, {"5.", 5},
                   {"1e3", 1000}, {"1.5E-2", 0.015}, {"1e-400", 0}};
  // Accepted forms include surrounding blanks, an explicit sign, a missing integer or fraction
  // part, and an exponent; 1e-400 underflows to 0 and still counts as valid.
  for (const Case& c : dot_cases) EXPECT_DOUBLE_EQ(StrToFloat(c.text, Dot()), c.expected) << c.text;
  EXPECT_DOUBLE_EQ(StrToFloat("7,5", Comma()), 7.5);

  // Rejected forms include blank text, a lone dot or sign, misplaced signs and dots, a thousand
  // separator, an incomplete exponent, an overflow such as 1e400, and the inf, nan and hex
  // spellings.
  for (const char* bad : {"", " ", ".", "-", "1-2", "1.2.3", "7,5", "1e", "1e+", "abc", "1 2", "1,000", "1e400",
                          "inf", "nan", "0x10"}) {
    double r;
    EXPECT_FALSE(TryStrToFloat(bad, r, Dot())) << bad;
  }
  double r;
  // The decimal separator is strict: Comma settings reject a dot.
  EXPECT_FALSE(TryStrToFloat("7.5", r, Comma()));
  try {
    StrToFloat(".", Dot());
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the input text as given.
    EXPECT_STREQ(e.what(), "'.' is not a valid floating point value");
  }
}

TEST(NumberText, FloatTextRoundTrips) {
  for (double v : {0.1, 7.25, -1234.5678, 1e-5, 123456789.125, 0.001, 1e100}) {
    // Each value passes through Comma settings both ways; 15 significant digits are enough for
    // every listed value to read back exactly equal.
    EXPECT_EQ(StrToFloat(FloatToStr(v, Comma()), Comma()), v) << v;
  }
}

TEST(NumberText, IntegerConversion) {
  struct Case {
    const char* text;
    bool ok;
    int32_t expected;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {" 42", true, 42},
      {"-17", true, -17},
      {"+5", true, 5},
      {"$FF", true, 255},
      {"0x1f", true, 31},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"42 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"$", false, 0},
      {"$1G", false, 0},
      {"12a", false, 0},
  };
  // '$' and '0x' mark hex, which is read as a 32-bit pattern, so $FFFFFFFF gives -1. Decimal text
  // past the int32 range fails. A leading blank is accepted but a trailing one is not.
  for (const Case& c : cases) {
    // r starts at -99, so a success that never writes r fails the comparison; after a failure r is
    // not checked.
    int32_t r = -99;
    EXPECT_EQ(TryStrToInt(c.text, r), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r, c.expected) << c.text;
    }
  }
  int64_t big;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", big));
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  EXPECT_EQ(StrToInt64("70000"), 70000);
  // StrToIntDef returns the given default instead of throwing on bad text.
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(IntToStr(-12), "-12");
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
}

}  // namespace
}  // namespace hourglide
