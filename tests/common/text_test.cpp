/*
 * Checks the ASCII-only string helpers: trimming, case mapping, case-blind comparison, the %s
 * message formatter and the trailing path delimiter.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace hourglide {
namespace {

TEST(Text, TrimCaseAndCompare) {
  // Trim drops blanks and control characters but no byte above 127; case mapping touches ASCII
  // letters only, leaving ß and Ä as they are.
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \x01"), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xC3\xA4"), "\xC3\xA4");  // UTF-8 bytes are not blanks
  EXPECT_EQ(UpperCase("Straße 1"), "STRAßE 1");
  EXPECT_EQ(LowerCase("ÄBC"), "Äbc");
  EXPECT_TRUE(SameText("Options", "OPTIONS"));
  EXPECT_FALSE(SameText("Option", "Options"));
  // Comparison ignores case, and a shorter prefix sorts first.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_EQ(CompareText("Abc", "aBC"), 0);
  EXPECT_TRUE(StartsText("order by", "ORDER BY x"));
  EXPECT_FALSE(StartsText("order by", "ORDER"));
}

TEST(Text, FormatMessageAndPaths) {
  EXPECT_EQ(FormatMessage("'%s' is not a valid integer value", {"x"}), "'x' is not a valid integer value");
  // %s and %d both take the next argument as text, and %% gives one percent sign. A missing
  // argument gives empty text. With no arguments, a stray % or an unknown %x stays as written.
  EXPECT_EQ(FormatMessage("%s of %d: 100%%", {"a", "3"}), "a of 3: 100%");
  EXPECT_EQ(FormatMessage("%s and %s", {"only"}), "only and ");
  EXPECT_EQ(FormatMessage("50% off %x", {}), "50% off %x");
  // A slash is added only when missing; empty text stays empty.
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
}

}  // namespace
}  // namespace hourglide
