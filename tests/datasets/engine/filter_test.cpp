/*
 * Tests filter parsing and evaluation on a six-row table whose Tag column labels each row, so an
 * expected result is the list of tags left visible. FilterCases run each text with its options
 * under a day-month-year date format. FilterErrors give bad texts straight to
 * TLinkFilterTreeReader and compare the exact message. The remaining tests cover a failed
 * SetFilter keeping the old filter, a filter parsed only when a closed set opens, OnFilterRecord
 * vetoing rows, and RewriteConstraint putting the field name in place of a constraint's first
 * name.
 */
#include "datasets/engine/link_filter.h"

#include <gtest/gtest.h>

#include "common/format_settings.h"
#include "datasets/engine/engine_test_util.h"

namespace hourglide {
namespace {

using test::MakeDataSet;
using test::Values;

// Dates in January 2004; the rows use days 4 to 7.
Variant Day(int d) { return Variant::FromDateTime(EncodeDate(2004, 1, d)); }

// Rows named after what the cases pick: Tag is the row's label.
std::unique_ptr<TLinkDataSet> Rows() {
  // r1's Name has trailing blanks, r2 differs only in case, r5 and r6 hold '*' and '%' as literal
  // text, and r6 also holds an apostrophe. r3 and r5 carry most of the nulls, so each blank,
  // wildcard, case and null rule has a row that tells it apart.
  return MakeDataSet(
      {{"Tag", ftString, 4},
       {"Name", ftString, 10},
       {"Qty", ftInteger},
       {"Price", ftFloat},
       {"Day", ftDate},
       {"Active", ftBoolean},
       {"Notes", ftMemo},
       {"Employee ID", ftString, 10}},
      {{"r1", "abc  ", 1, 1.5, Day(5), true, "n", "E1"},
       {"r2", "ABC", 2, 2.25, Day(6), false, Variant(), "E2"},
       {"r3", "abd", Variant(), Variant(), Day(7), Variant(), Variant(), "E3"},
       {"r4", "xabc", 5, 0.1, Day(4), true, Variant(), "E1"},
       {"r5", "ab*", 0, Variant(), Variant(), false, Variant(), Variant()},
       {"r6", "ab%", 3, 3.0, Day(5), Variant(), Variant(), "O'Neil"}});
}

std::string Visible(TLinkDataSet& ds) {
  std::string out;
  // Joins the visible tags with single spaces in walk order, for example "r1 r2".
  for (const std::string& tag : Values(ds, "Tag")) out += (out.empty() ? "" : " ") + tag;
  return out;
}

struct FilterCase {
  std::string filter;
  TFilterOptions options;
  std::string rows;
};

class FilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterCases, SelectsRows) {
  const FilterCase& c = GetParam();
  // A day-month-year region: texts written yyyy-MM-dd still read as dates.
  TFormatSettings fs;
  // dd/mm/yyyy makes '05/01/2004' read as 5 January, while the yyyy-MM-dd cases check that that
  // form is tried first.
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.DateSeparator = '/';
  ScopedFormatSettings scoped(fs);
  auto ds = Rows();
  ds->SetFilterOptions(c.options);
  ds->SetFilter(c.filter);
  ds->SetFiltered(true);
  EXPECT_EQ(Visible(*ds), c.rows) << c.filter;
  // Each tag has 2 characters and tags are joined by one space, so n tags make 3n - 1 characters,
  // and (size + 1) / 3 gives n back. For example, "r1 r2" has 5 characters and (5 + 1) / 3 = 2. An
  // empty text gives 0.
  EXPECT_EQ(ds->FilteredRecordCount(), static_cast<int>((c.rows.size() + 1) / 3)) << c.filter;
  // RecordCount ignores the filter and stays 6.
  EXPECT_EQ(ds->RecordCount(), 6);
}

// These are the option sets for the cases. kCase compares without case, and kWhole turns off the
// prefix match of a trailing '*'.
const TFilterOptions kCase{TFilterOption::foCaseInsensitive};
const TFilterOptions kWhole{TFilterOption::foNoPartialCompare};

// Examples: "Name = 'ab*'" matches r1, r3, r5 and r6 by prefix, but not r2 "ABC" unless kCase is
// set. With kWhole only r5 matches, whose text is literally "ab*". "Qty = NULL" picks only r3,
// because r5's zero is not null. "Notes = ''" picks the null notes, since an empty text counts as
// blank.
INSTANTIATE_TEST_SUITE_P(
    Filter, FilterCases,
    ::testing::Values(
        // Equality ignores trailing blanks; case only with foCaseInsensitive.
        FilterCase{"Name = 'abc'", {}, "r1"}, FilterCase{"Name = 'abc'", kCase, "r1 r2"},
        FilterCase{"'abc' = Name", {}, "r1"}, FilterCase{"Name <> 'abc'", {}, "r2 r3 r4 r5 r6"},
        // 'ab*' compares the beginning, unless foNoPartialCompare.
        FilterCase{"Name = 'ab*'", {}, "r1 r3 r5 r6"}, FilterCase{"Name = 'ab*'", kCase, "r1 r2 r3 r5 r6"},
        FilterCase{"Name = 'ab*'", kWhole, "r5"}, FilterCase{"Name <> 'ab*'", {}, "r2 r4"},
        // LIKE tests the beginning and knows no wildcards.
        FilterCase{"Name LIKE 'ab'", {}, "r1 r3 r5 r6"}, FilterCase{"Name LIKE 'ab%'", {}, "r6"},
        FilterCase{"Name LIKE 'bc'", {}, ""}, FilterCase{"Name NOT LIKE 'ab'", {}, "r2 r4"},
        // NULL and blank.
        FilterCase{"Qty = NULL", {}, "r3"}, FilterCase{"NULL <> Qty", {}, "r1 r2 r4 r5 r6"},
        FilterCase{"Qty IS NULL", {}, "r3"}, FilterCase{"Price IS NOT NULL", {}, "r1 r2 r4 r6"},
        FilterCase{"Notes = ''", {}, "r2 r3 r4 r5 r6"},
        // Numbers, sets and logic.
        FilterCase{"Qty > 1 AND Qty < 5", {}, "r2 r6"}, FilterCase{"Qty >= 3 OR Name = 'ABC'", {}, "r2 r4 r6"},
        FilterCase{"NOT (Qty > 1)", {}, "r1 r3 r5"}, FilterCase{"Qty IN (1, 5, 7)", {}, "r1 r4"},
        FilterCase{"Qty NOT IN (1, 5)", {}, "r2 r3 r5 r6"}, FilterCase{"2 < Qty", {}, "r4 r6"},
        FilterCase{"Price = 2.25", {}, "r2"}, FilterCase{"Price < 1", {}, "r4"}, FilterCase{"Qty = -1", {}, ""},
        FilterCase{"Qty = '5'", {}, "r4"},
        // A boolean field stands for "field <> False".
        FilterCase{"Active", {}, "r1 r4"}, FilterCase{"NOT Active", {}, "r2 r3 r5 r6"},
        FilterCase{"Active = False", {}, "r2 r5"}, FilterCase{"Active = 'true'", {}, "r1 r4"},
        // Dates: yyyy-MM-dd first, then the regional format.
        FilterCase{"Day = '2004-01-05'", {}, "r1 r6"}, FilterCase{"Day >= '2004-01-06'", {}, "r2 r3"},
        FilterCase{"Day >= '05/01/2004' And Day <= '06/01/2004'", {}, "r1 r2 r6"},
        FilterCase{"[Day] >= '2004-01-05' And [Day] <= '2004-01-06'", {}, "r1 r2 r6"},
        // Double quotes hold text (the report filter writes its IDs so); brackets hold names.
        FilterCase{"[Employee ID] = \"E1\"", {}, "r1 r4"}, FilterCase{"[Employee ID] = 'O''Neil'", {}, "r6"},
        FilterCase{"Name = \"ab*\" /* a comment */", kWhole, "r5"},
        FilterCase{"tag in ('r1', \"r2\") and (name = 'ABC' or qty = 1)", {}, "r1 r2"}));

struct ErrorCase {
  std::string filter;
  std::string message;
};

class FilterErrors : public ::testing::TestWithParam<ErrorCase> {};

// The reader is built directly so a parse error surfaces without touching the data set. Reaching
// FAIL means the text parsed.
TEST_P(FilterErrors, RaiseTheirMessage) {
  auto ds = Rows();
  try {
    TLinkFilterTreeReader reader(ds.get(), GetParam().filter);
    FAIL() << GetParam().filter;
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message) << GetParam().filter;
  }
}

// Messages are compared word for word, including the offending token, such as 1 in "Active = 1"
// where a boolean constant is expected.
INSTANTIATE_TEST_SUITE_P(
    Filter, FilterErrors,
    ::testing::Values(ErrorCase{"Qty > NULL", "NULL only allowed with '=' and '<>'"},
                      ErrorCase{"Name LIKE NULL", "NULL only allowed with '=' and '<>'"},
                      ErrorCase{"Qty + 1 > 2", "Arithmetic in filter expressions not supported"},
                      ErrorCase{"Qty > 2 * Price", "Arithmetic in filter expressions not supported"},
                      ErrorCase{"-Qty > 2", "Arithmetic in filter expressions not supported"},
                      ErrorCase{"Qty IN ()", "IN predicate list may not be empty"},
                      ErrorCase{"Name = 'abc", "Unterminated string constant"},
                      ErrorCase{"[Name = 'abc'", "Unterminated field name"},
                      ErrorCase{"Name = 'a' # 1", "Invalid filter expression character: '#'"},
                      ErrorCase{"Name = AND", "Invalid use of keyword"},
                      ErrorCase{"Qty IS 5", "Invalid use of keyword"},
                      ErrorCase{"Qty IN 1", "'(' expected but 1 found"},
                      ErrorCase{"(Qty = 1", "')' expected but end of expression found"},
                      ErrorCase{"Qty IN (1 2)", "')' or ',' expected but 2 found"},
                      ErrorCase{"Qty =", "Expression expected but end of expression found"},
                      ErrorCase{"Notes = 'x'", "Type mismatch in expression"},
                      ErrorCase{"Name", "Type mismatch in expression"},
                      ErrorCase{"Nope = 1", "Field 'Nope' not found"},
                      ErrorCase{"Qty = 'abc'", "Constant is not correct type abc"},
                      ErrorCase{"Active = 1", "Constant is not correct type 1"},
                      ErrorCase{"Day = 'someday'", "'someday' is not a valid date"},
                      ErrorCase{"Upper(Name) = 'X'", "Filter expression incorrectly terminated at ("}));

TEST(FilterTest, TextThatDoesNotParseKeepsThePreviousFilter) {
  auto ds = Rows();
  ds->SetFilter("Qty = 1");
  ds->SetFiltered(true);
  // A text that fails to parse throws and leaves Filter() and the visible rows as they were.
  EXPECT_THROW(ds->SetFilter("Qty = "), EDatabaseError);
  EXPECT_EQ(ds->Filter(), "Qty = 1");
  EXPECT_EQ(Visible(*ds), "r1");
  // An empty filter shows every row even though Filtered stays true.
  ds->SetFilter("");
  EXPECT_EQ(Visible(*ds), "r1 r2 r3 r4 r5 r6");
}

TEST(FilterTest, FilterSetWhileClosedIsParsedAtFirstUse) {
  auto ds = Rows();
  ds->Close();
  // Set while closed, the text is not parsed yet. Open reports the unknown field, fails and leaves
  // the set closed.
  ds->SetFilter("Missing = 1");
  ds->SetFiltered(true);
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->Active());
  ds->SetFiltered(false);
  ds->Open();
  // Turning the filter on while open parses it at once. The failure leaves Filtered false and all
  // six rows visible.
  EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
  EXPECT_FALSE(ds->Filtered());
  EXPECT_EQ(ds->RecordCount(), 6);
  ds->Close();
  ds->SetFiltered(true);
  ds->SetFilter("Qty = 2");
  ds->Open();
  EXPECT_EQ(Visible(*ds), "r2");
  // Navigation, Locate and Find see visible rows only.
  EXPECT_FALSE(ds->Locate("Tag", "r1", {}));
  // FindLast lands on r2, the only visible row.
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(ds->FieldByName("Tag").AsString(), "r2");
}

TEST(FilterTest, OnFilterRecordHasTheLastWord) {
  auto ds = Rows();
  ds->SetFilter("Qty > 0");
  // The handler sees only rows that pass "Qty > 0", and rejecting r4 leaves r1, r2 and r6.
  ds->OnFilterRecord = [](TDataSet* d, bool& accept) { accept = d->FieldByName("Tag").AsString() != "r4"; };
  ds->SetFiltered(true);
  EXPECT_EQ(Visible(*ds), "r1 r2 r6");
  // Rows edited out of the filter leave the walk.
  ds->First();
  ds->Edit();
  ds->FieldByName("Qty").SetAsInteger(0);
  ds->Post();
  // After r1 is edited to Qty 0 it fails the filter, and the cursor moves on to the next visible
  // row, r2.
  EXPECT_EQ(ds->FieldByName("Tag").AsString(), "r2");
  EXPECT_EQ(Visible(*ds), "r2 r6");
}

TEST(FilterTest, ConstraintRewriteTakesTheFirstNameAsTheField) {
  struct Case {
    std::string constraint, field, expected;
  };
  const std::vector<Case> cases = {
      {"x > 0 and x < 10", "Qty", "Qty > 0 and Qty < 10"},
      {"Qty > 0", "qty", "Qty > 0"},
      {"value LIKE 'value*'", "Name", "Name LIKE 'value*'"},
      {"n <> \"n\" and not n = 'x'", "Tag", "Tag <> \"n\" and not Tag = 'x'"},
      {"Unit_Price > 0", "Unit_Price", "Unit_Price > 0"},
      {"x >= 1", "Employee ID", "[Employee ID] >= 1"},
      {"[Employee ID] <> ''", "Employee ID", "[Employee ID] <> ''"},
      {"12 < 13", "Qty", "12 < 13"},
  };
  // Examples: every x in "x > 0 and x < 10" becomes Qty, while quoted texts stay as they are.
  // "Employee ID" is bracketed because it holds a blank, and "12 < 13" has no name, so it comes
  // back unchanged.
  for (const Case& c : cases) EXPECT_EQ(RewriteConstraint(c.constraint, c.field), c.expected) << c.constraint;
}

}  // namespace
}  // namespace hourglide
