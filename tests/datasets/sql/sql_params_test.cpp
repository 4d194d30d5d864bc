/*
 * Checks how parameter markers are found in SQL lines and then replaced by literals.
 * ScanParamMarkers lists each name once in order of first appearance, treats quoted text as plain
 * text and reports an unclosed quote through its callback. SubstituteParams joins the lines with
 * spaces and puts each parameter's literal, padded with spaces, where its marker was. Under the
 * Hourglide settings a null compared with = becomes IS NULL, and a custom callback can supply a
 * parameter's text before the default rules apply.
 */
#include "datasets/sql/sql_params.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "datasets/sql/sql_literals.h"
#include "serverlink/codec/link_param_list.h"

namespace hourglide {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Names match without regard to case: :a repeats :A and is dropped, and the first spelling is the
// one kept.
TEST(MarkerScan, NamesInOrderOfFirstAppearance) {
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"SELECT * FROM T WHERE X = :A AND Y = :b AND Z = :a"})),
              ElementsAre("A", "b"));
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"SELECT * FROM Users WHERE LoginID = :ID"})),
              ElementsAre("ID"));
  // ")" and ";" are skipped, "," and "-" end a name, the next line starts afresh
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"INSERT INTO T VALUES (:One,:Two);", ":Three-1"})),
              ElementsAre("One", "Two", "Three"));
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"SELECT * FROM T"})), IsEmpty());
}

// Colons inside single quotes are text, and '' stays inside the string. An unclosed quote reports
// the message once, and everything after it, even :B on the next line, stays text.
TEST(MarkerScan, QuotedColonsAreText) {
  int infos = 0;
  auto count = [&](const std::string& m) {
    EXPECT_EQ(m, "There is an open quote in your SQL String");
    ++infos;
  };
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"SELECT * FROM T WHERE C = 'a:b'"}), count), IsEmpty());
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"SELECT ':x''s', :Y FROM T"}), count), ElementsAre("Y"));
  EXPECT_EQ(infos, 0);
  EXPECT_THAT(ScanParamMarkers(SQLLinesText({"SELECT :A FROM T WHERE C = 'a:b", ":B"}), count),
              ElementsAre("A"));
  EXPECT_EQ(infos, 1);
}

// A marker followed straight by another colon throws this message instead of giving two names.
TEST(MarkerScan, DoubleColonInsideMarkerIsAnError) {
  try {
    ScanParamMarkers("SELECT * FROM T WHERE A = :A:B\r\n");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Please check Syntax :param:param must be :param:param");
  }
}

TLinkSQLSettings hourglideSettings() {
  TLinkSQLSettings s;
  ApplyHourglideSQLSettings(s);
  return s;
}

// Named parameters with no values set; each test fills in the values it needs.
TLinkParamList paramsOf(std::initializer_list<std::string> names) {
  TLinkParamList list;
  for (const auto& n : names) list.AddParam().SetName(n);
  return list;
}

// A null after = becomes IS NULL and the = goes away; IN lists and other operators get a plain
// NULL.
TEST(ParamSubstitution, SelectWithIdAndNull) {
  const TLinkSQLSettings s = hourglideSettings();
  const std::vector<std::string> lines{"SELECT * FROM Users", "WHERE LoginID = :ID"};

  TLinkParamList params = paramsOf({"ID"});
  params[0].SetAsString("O'Brien");
  EXPECT_EQ(SubstituteParams(&s, params, lines), "SELECT * FROM Users WHERE LoginID =  'O''Brien'  ");

  params[0].SetNull();
  EXPECT_EQ(SubstituteParams(&s, params, lines), "SELECT * FROM Users WHERE LoginID   IS NULL  ");

  TLinkParamList a = paramsOf({"A"});
  a[0].SetNull();
  EXPECT_EQ(SubstituteParams(&s, a, {"X = :A"}), "X   IS NULL  ");
  // Not compared with "=": the value is NULL and nothing else is touched.
  EXPECT_EQ(SubstituteParams(&s, a, {"Y = 1 AND X IN (:A)"}), "Y = 1 AND X IN ( NULL ) ");
  EXPECT_EQ(SubstituteParams(&s, a, {"X >= :A"}), "X >=  NULL  ");
}

// Markers match whole names, so :ID does not replace the start of :IDX, and a quoted ':ID' stays
// as it is.
TEST(ParamSubstitution, MarkersAreWholeNamesOutsideQuotes) {
  const TLinkSQLSettings s = hourglideSettings();
  TLinkParamList params = paramsOf({"ID", "IDX"});
  params[0].SetAsInteger(1);
  params[1].SetAsInteger(2);
  EXPECT_EQ(SubstituteParams(&s, params, {"A=:ID AND B=:IDX AND C=':ID'"}),
            "A= 1  AND B= 2  AND C=':ID' ");
  // a value that looks like a marker is not substituted again
  TLinkParamList chain = paramsOf({"A", "B"});
  // With ftUnknown the value text goes in unquoted, and the output is not scanned again, so the :B
  // that A puts in stays as text.
  chain[0].SetValueText(":B");
  chain[0].SetDataType(ftUnknown);
  chain[1].SetAsInteger(5);
  EXPECT_EQ(SubstituteParams(&s, chain, {":A :B"}), " :B   5  ");
}

// Floats print 7.5 despite the comma locale, and a large integer above 32 bits prints whole.
TEST(ParamSubstitution, LiteralsByType) {
  TFormatSettings fs;
  fs.DateSeparator = '.';
  fs.DecimalSeparator = ',';
  const TDateTime dt = EncodeDate(2004, 1, 5) + EncodeTime(14, 30, 0);
  TLinkParamList p = paramsOf({"D", "T", "F", "B", "N"});
  p[0].SetAsDate(dt);
  p[1].SetAsDateTime(dt);
  p[2].SetAsFloat(7.5);
  p[3].SetAsBoolean(true);
  p[4].SetAsLargeInt(12345678901LL);
  const std::vector<std::string> line{":D|:T|:F|:B|:N"};

  TLinkSQLSettings masked = hourglideSettings();
  EXPECT_EQ(SubstituteParams(&masked, p, line, {}, fs),
            " '2004-01-05' | '2004-01-05 14:30:00' | 7.5 | True | 12345678901  ");

  // For parameters, US dates put the month first but keep this locale's dot separator.
  TLinkSQLSettings us;
  us.SQLOptions = SQLOption(ssUSDatesForLocalSQL);
  EXPECT_EQ(SubstituteParams(&us, p, {":D|:T"}, {}, fs), " '01.05.2004' | '01.05.2004 14:30:00'  ");

  // Access wraps the date in # and formats it with DateMaskForSQL.
  TLinkSQLSettings access;
  access.UpdateSQLSyntax = usAccess;
  access.DateMaskForSQL = "yyyy-mm-dd";
  EXPECT_EQ(SubstituteParams(&access, p, {":D"}, {}, fs), " #2004-01-05#  ");
}

// X is null but handled, so its literal is the callback's text with no IS NULL rewrite; Y is not
// handled and gets the default.
TEST(ParamSubstitution, CustomParamSyntax) {
  TLinkSQLSettings s;
  auto custom = [](TLinkParamList&, TLinkParamItem& item, std::string& result, bool& handled) {
    if (item.Name() == "X") {
      result = "<x>";
      handled = true;
    }
  };
  TLinkParamList p = paramsOf({"X", "Y"});
  p[0].SetNull();  // handled: the handler's text, no IS NULL rewrite
  p[1].SetAsInteger(3);
  EXPECT_EQ(SubstituteParams(&s, p, {"A = :X AND B = :Y"}, custom), "A =  <x> AND B =  3  ");
}

}  // namespace
}  // namespace hourglide
