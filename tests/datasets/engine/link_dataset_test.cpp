/*
 * Tests the in-memory TLinkDataSet: cursor moves, row identifiers, edit states, locate and lookup,
 * bookmarks, field texts under regional settings, blobs, file round trips, events, post errors,
 * constraints, calculated and lookup fields, master-detail links and structure copies. Most tests
 * start from People(), whose rows differ in case, prefixes and trailing blanks and include a null
 * Qty. Each test builds its own data sets, so the tests share no state.
 */
#include "datasets/engine/link_dataset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/format_settings.h"
#include "common/number_text.h"
#include "datasets/engine/engine_test_util.h"
#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "support/regional_settings.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using test::MakeDataSet;
using test::Values;
using test::TempDir;

// Row 1 "abc  " has trailing blanks, row 2 "ABCD" differs in case, row 3 "abd" shares the prefix
// "ab", and row 4 has a null Qty.
std::unique_ptr<TLinkDataSet> People() {
  return MakeDataSet({{"Name", ftString, 10}, {"Qty", ftInteger}},
                     {{"abc  ", 1}, {"ABCD", 2}, {"abd", 3}, {"xyz", Variant()}});
}

TEST(LinkDataSetTest, EmptyDataSetHasNoCurrentRow) {
  auto ds = MakeDataSet({{"Name", ftString, 10}}, {});
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecordCount(), 0);
  // With no rows the current identifier is 0 and every field reads as null.
  EXPECT_EQ(ds->CurrentRowId(), 0);
  EXPECT_FALSE(ds->Locate("Name", "x", {}));
  EXPECT_TRUE(ds->Lookup("Name", "x", "Name").isNull());
  EXPECT_TRUE(ds->FieldByName("Name").IsNull());
  // Moving on an empty set keeps both Eof and Bof and does not throw.
  ds->Next();
  ds->Prior();
  EXPECT_TRUE(ds->Eof() && ds->Bof());
}

TEST(LinkDataSetTest, CursorWalksRowsInStorageOrder) {
  auto ds = People();
  EXPECT_EQ(Values(*ds, "Name"), (std::vector<std::string>{"abc  ", "ABCD", "abd", "xyz"}));
  ds->Last();
  // After Last, Eof is true while the cursor still reads row 4: RecNo is 4 and Prior reaches row
  // 3.
  EXPECT_TRUE(ds->Eof());
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 4);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("name").AsString(), "abd");  // names ignore case
  ds->First();
  EXPECT_TRUE(ds->Bof());
  // Prior at the first row keeps Bof and row 1, and one Next clears Bof.
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Next();
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(ds->FindField("nope"), nullptr);
}

TEST(LinkDataSetTest, IdentifiersNeverRepeat) {
  auto ds = People();  // rows 1..4
  ds->Close();
  ds->Open();
  ds->AppendRecord({"new", 5});
  EXPECT_EQ(ds->CurrentRowId(), 6);  // N + 2 after reopening rows 1..N
  ds->Last();
  // Deleting the newest row, identifier 6, does not free that number: the next append gets 7.
  ds->Delete();
  ds->AppendRecord({"newer", 6});
  EXPECT_EQ(ds->CurrentRowId(), 7);

  // Rows loaded with identifiers above their count: new rows go above them.
  auto copy = std::make_unique<TLinkDataSet>();
  // The copy keeps identifiers 1 to 4 and 7, and new rows start one above the largest, giving 8.
  copy->CopyFrom(*ds, true);
  EXPECT_EQ(copy->RecordCount(), 5);
  copy->Last();
  EXPECT_EQ(copy->CurrentRowId(), 7);
  copy->AppendRecord({"x", 1});
  EXPECT_EQ(copy->CurrentRowId(), 8);
}

TEST(LinkDataSetTest, InsertStoresAtCursorAppendAtEnd) {
  auto ds = People();
  ds->Next();  // ABCD
  // Insert places the new row before the current one, so "ins" takes position 2 and ABCD moves to
  // 3.
  ds->Insert();
  ds->FieldByName("Name").SetAsString("ins");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "ins");
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Append();
  ds->FieldByName("Name").SetAsString("app");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 6);
  EXPECT_EQ(Values(*ds, "Name"), (std::vector<std::string>{"abc  ", "ins", "ABCD", "abd", "xyz", "app"}));

  // An insert with nothing entered is dropped when the cursor moves on.
  ds->First();
  ds->Insert();
  ds->Next();
  // The count is still 6 because the blank inserted row was not stored.
  EXPECT_EQ(ds->RecordCount(), 6);
}

TEST(LinkDataSetTest, EditOfEmptyDataSetInserts) {
  auto ds = MakeDataSet({{"Name", ftString, 10}}, {});
  // Edit with no row to edit switches to insert, and cancelling it stores nothing.
  ds->Edit();
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(LinkDataSetTest, DeleteKeepsCursorOnNeighbour) {
  auto ds = People();
  ds->Last();
  // Deleting the last row leaves the cursor on the new last row, "abd". Deleting the first leaves
  // it on the row that followed.
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "abd");
  ds->First();
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "ABCD");
  EXPECT_FALSE(ds->Eof());

  auto one = MakeDataSet({{"Name", ftString, 10}}, {{"only"}});
  // Deleting the only row leaves an empty set at Eof, and a further Delete throws.
  one->Delete();
  EXPECT_TRUE(one->Eof());
  EXPECT_TRUE(one->IsEmpty());
  EXPECT_THROW(one->Delete(), EDatabaseError);
}

TEST(LinkDataSetTest, EmptyStringIsStoredAsNull) {
  auto ds = People();
  ds->Edit();
  // An empty string is stored as null, and reading a null string gives an empty string.
  ds->FieldByName("Name").SetAsString("");
  ds->Post();
  EXPECT_TRUE(ds->FieldByName("Name").IsNull());
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "");
  ds->Edit();
  // The same holds for a non-string field: an empty text clears Qty.
  ds->FieldByName("Qty").SetAsString("");
  EXPECT_TRUE(ds->FieldByName("Qty").IsNull());
  ds->FieldByName("Name").SetAsString("abcdefghijklmnop");  // cut to the declared size
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "abcdefghij");
}

TEST(LinkDataSetTest, BadAccessRaisesAndChangesNothing) {
  auto ds = People();
  try {
    // An assignment outside edit or insert state throws and leaves the stored value alone.
    ds->FieldByName("Name").SetAsString("zzz");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "DataSet Not in Edit or Insert Mode");
  }
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "abc  ");
  try {
    ds->FieldByName("Missing");
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message is prefixed with the data set's name, "Test" from MakeDataSet.
    EXPECT_STREQ(e.what(), "Test: Field 'Missing' not found");
  }
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  ds->Edit();
  // A text that does not convert to an integer throws EConvertError and leaves Qty at 1.
  EXPECT_THROW(ds->FieldByName("Qty").SetAsString("12x"), EConvertError);
  EXPECT_EQ(ds->FieldByName("Qty").AsInteger(), 1);
  ds->Cancel();
  ds->SetReadOnly(true);
  // A read-only set refuses Edit.
  EXPECT_THROW(ds->Edit(), EDatabaseError);
}

TEST(LinkDataSetTest, LocateTrailingBlankAndPartialRules) {
  struct Case {
    std::string key;
    TLocateOptions options;
    bool found;
    std::string row;
  };
  const TLocateOptions ci{TLocateOption::loCaseInsensitive};
  const TLocateOptions partial{TLocateOption::loPartialKey};
  const TLocateOptions both{TLocateOption::loCaseInsensitive, TLocateOption::loPartialKey};
  // Example: "AB" with loPartialKey alone matches ABCD, the first row that starts with "AB"
  // exactly. With case-insensitivity as well, row 1 "abc  " comes first.
  const std::vector<Case> cases = {
      {"abc", {}, true, "abc  "},    // the field's trailing blanks do not count
      {"abc ", {}, false, ""},       // the key's do
      {"ABC", {}, false, ""},        //
      {"ABC", ci, true, "abc  "},    //
      {"ab", partial, true, "abc  "},
      {"AB", partial, true, "ABCD"},
      {"ab  ", partial, true, "abc  "},  // partial keys lose their trailing blanks
      {"AB", both, true, "abc  "},
      {"abcd", both, true, "ABCD"},
      {"q", both, false, ""},
  };
  auto ds = People();
  for (const Case& c : cases) {
    ds->Last();
    EXPECT_EQ(ds->Locate("Name", c.key, c.options), c.found) << c.key;
    EXPECT_EQ(ds->FieldByName("Name").AsString(), c.found ? c.row : "xyz") << c.key;  // a miss stays put
  }
  // Several fields are named with ';' and matched against a vector of values, and every value must
  // agree.
  EXPECT_TRUE(ds->Locate("Name;Qty", std::vector<Variant>{"abd", 3}, {}));
  EXPECT_FALSE(ds->Locate("Name;Qty", std::vector<Variant>{"abd", 4}, {}));
  // A null key finds the row whose Qty is null, "xyz".
  EXPECT_TRUE(ds->Locate("Qty", Variant(), {}));
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "xyz");
  // An unknown field name throws rather than returning false.
  EXPECT_THROW(ds->Locate("Nope", 1, {}), EDatabaseError);
}

TEST(LinkDataSetTest, LookupLeavesCursorAndFiresOneScrollOnLocate) {
  auto ds = People();
  int scrolls = 0;
  ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
  ds->Next();
  // Returns an array of the named result fields from the matching row, and the cursor stays on
  // ABCD.
  Variant v = ds->Lookup("Qty", 3, "Name;Qty");
  ASSERT_TRUE(v.isArray());
  EXPECT_EQ(v[0].asString(), "abd");
  EXPECT_EQ(v[1].asInt64(), 3);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "ABCD");
  EXPECT_EQ(scrolls, 1);  // the Next only
  // Unlike Lookup, Locate moves the cursor and fires AfterScroll once.
  EXPECT_TRUE(ds->Locate("Qty", 3, {}));
  EXPECT_EQ(scrolls, 2);
}

TEST(LinkDataSetTest, Bookmarks) {
  auto ds = People();
  ds->Next();
  TBookmark second = ds->GetBookmark();
  ds->Last();
  TBookmark last = ds->GetBookmark();
  // Bookmarks compare by row position, so the second row sorts before the last.
  EXPECT_LT(ds->CompareBookmarks(second, last), 0);
  EXPECT_GT(ds->CompareBookmarks(last, second), 0);
  EXPECT_EQ(ds->CompareBookmarks(second, second), 0);
  EXPECT_GT(ds->CompareBookmarks(std::nullopt, second), 0);  // missing sorts last
  EXPECT_LT(ds->CompareBookmarks(second, std::nullopt), 0);
  EXPECT_EQ(ds->CompareBookmarks(std::nullopt, std::nullopt), 0);

  ds->GotoBookmark(second);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "ABCD");
  // Deleting the bookmarked row makes its bookmark invalid.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(second));
  ds->Last();
  try {
    // Going to a deleted bookmark throws ELinkBookMarkError and leaves the cursor on the last row.
    ds->GotoBookmark(second);
    FAIL();
  } catch (const ELinkBookMarkError& e) {
    EXPECT_STREQ(e.what(), "Bookmark not found");
  }
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "xyz");
}

TEST(LinkDataSetTest, FieldTextsFollowRegionalSettings) {
  // The expected texts show these settings use a comma as decimal separator and dd.mm.yyyy dates.
  ScopedFormatSettings scoped(test::GermanFormatSettings());
  auto ds = MakeDataSet({{"Price", ftFloat}, {"Day", ftDate}, {"At", ftDateTime}, {"Ok", ftBoolean}, {"Big", ftLargeint}},
                        {{2.5, Variant::FromDateTime(EncodeDate(2004, 1, 5)),
                          Variant::FromDateTime(EncodeDate(2004, 1, 5) + EncodeTime(13, 30, 0)), true,
                          int64_t{1} << 40},
                         {3.5, Variant::FromDateTime(EncodeDate(1899, 12, 30)), Variant::FromDateTime(EncodeDate(2004, 1, 5)),
                          false, Variant()}});
  EXPECT_EQ(ds->FieldByName("Price").AsString(), "2,5");
  EXPECT_EQ(ds->FieldByName("Price").AsInteger(), 2);  // ties to even
  EXPECT_EQ(ds->FieldByName("Day").AsString(), "05.01.2004");
  EXPECT_EQ(ds->FieldByName("At").AsString(), "05.01.2004 13:30:00");
  EXPECT_DOUBLE_EQ(ds->FieldByName("Day").AsFloat(), EncodeDate(2004, 1, 5));
  EXPECT_EQ(ds->FieldByName("Ok").AsString(), "True");
  EXPECT_EQ(ds->FieldByName("Big").AsString(), "1099511627776");
  ds->Next();
  // 3.5 rounds to 4, the even neighbour, just as 2.5 rounded to 2.
  EXPECT_EQ(ds->FieldByName("Price").AsInteger(), 4);
  EXPECT_EQ(ds->FieldByName("Day").AsString(), "30.12.1899");
  EXPECT_EQ(ds->FieldByName("At").AsString(), "05.01.2004");  // no time at midnight
  EXPECT_EQ(ds->FieldByName("Ok").AsString(), "False");
  // A null large integer reads as an empty string.
  EXPECT_EQ(ds->FieldByName("Big").AsString(), "");
  ds->Edit();
  // Texts are parsed with the same regional settings, so "1,25" reads as 1.25.
  ds->FieldByName("Day").SetAsString("06.01.2004");
  ds->FieldByName("Price").SetAsString("1,25");
  ds->Post();
  EXPECT_DOUBLE_EQ(ds->FieldByName("Day").AsDateTime(), EncodeDate(2004, 1, 6));
  EXPECT_DOUBLE_EQ(ds->FieldByName("Price").AsFloat(), 1.25);
}

// Field texts take shortcuts for common values; they must read exactly as the
// general formatting would.
TEST(LinkDataSetTest, FieldTextsMatchTheGeneralFormatting) {
  std::vector<double> numbers = {0, 1, -1, 0.5, 7.5, 0.1, 0.1 + 0.2, 1.0 / 3, 2.675, 1e-3, 0.00012, 1e-5,
                                 123456789012345.0, 1234567890123456.0, 1e15, 1e20, -98.76, 5e-324, 1.7e308};
  // Adds 1999 values from about -300 to +440 with irregular fractions from 1.0 / i, so the
  // shortcuts meet many digit patterns.
  for (int i = 1; i < 2000; ++i) numbers.push_back(i * 0.37 - 300 + 1.0 / i);
  std::vector<TDateTime> dates = {EncodeDate(2004, 1, 5), EncodeDate(1899, 12, 30), EncodeDate(1, 1, 1),
                                  EncodeDate(9999, 12, 31), EncodeDate(1999, 10, 9), EncodeDate(2024, 2, 29)};
  // Four regions: the defaults, a comma-decimal day-first one, and two with other short date
  // formats. Each one gets its own data set.
  std::vector<TFormatSettings> regions(4);
  regions[1].DecimalSeparator = ',';
  regions[1].ShortDateFormat = "dd/mm/yyyy";
  regions[1].DateSeparator = '.';
  regions[2].ShortDateFormat = "yyyy-m-d";
  regions[3].ShortDateFormat = "ddd d mmm yy";
  for (const TFormatSettings& fs : regions) {
    ScopedFormatSettings scoped(fs);
    TLinkDataSet ds;
    ds.AddFieldDefinition("N", ftFloat, 0);
    ds.AddFieldDefinition("D", ftDate, 0);
    ds.Open();
    for (size_t i = 0; i < numbers.size(); ++i)
      ds.AppendRecord({numbers[i], Variant::FromDateTime(dates[i % dates.size()])});
    size_t i = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++i) {
      // ASSERT stops the test at the first mismatch instead of reporting every later row.
      ASSERT_EQ(ds.FieldByName("N").AsString(), FloatToStr(numbers[i])) << numbers[i];
      ASSERT_EQ(ds.FieldByName("D").AsString(), DateToStr(dates[i % dates.size()])) << fs.ShortDateFormat;
    }
  }
}

TEST(LinkDataSetTest, BlobCancelRestoresAndEmptyStreamIsNull) {
  auto ds = MakeDataSet({{"Id", ftInteger}, {"Notes", ftMemo}}, {{1, "first text"}, {2, Variant()}});
  TField& notes = ds->FieldByName("Notes");
  EXPECT_EQ(notes.AsString(), "first text");
  ds->Edit();
  {
    // The stream writes into the field during the edit and is closed at the end of this block,
    // before the field is read.
    auto stream = ds->CreateBlobStream(&notes, TBlobStreamMode::bmWrite);
    stream->WriteString("rewritten");
  }
  EXPECT_EQ(notes.AsString(), "rewritten");
  // Cancel puts back the blob text from before the edit.
  ds->Cancel();
  EXPECT_EQ(notes.AsString(), "first text");

  ds->Edit();
  // A write stream closed with nothing written leaves the field null after Post.
  ds->CreateBlobStream(&notes, TBlobStreamMode::bmWrite).reset();  // empty
  ds->Post();
  EXPECT_TRUE(notes.IsNull());

  ds->Next();
  EXPECT_TRUE(notes.IsNull());
  ds->Edit();
  notes.SetAsString("second");
  ds->Post();
  auto reader = ds->CreateBlobStream(&notes, TBlobStreamMode::bmRead);
  char buf[16] = {};
  // Read returns the 6 bytes stored. buf was zeroed, so STREQ sees a terminated string.
  EXPECT_EQ(reader->Read(buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "second");

  // Deleting rows releases their blobs.
  ds->EmptyDataSet();
  EXPECT_EQ(ds->BlobStore().Count(), 0);
}

TEST(LinkDataSetTest, FileRoundTripKeepsFieldsRowsIdsAndBlobs) {
  auto ds = MakeDataSet({{"Name", ftString, 20}, {"Qty", ftInteger}, {"Notes", ftMemo}, {"Day", ftDate}},
                        {{"a", 1, "memo a", Variant::FromDateTime(EncodeDate(2004, 1, 5))},
                         {"b", Variant(), Variant(), Variant()},
                         {"c", 3, "memo c", Variant()}});
  ds->Next();
  ds->Delete();  // identifiers 1 and 3 remain
  TempDir dir;
  const std::string path = dir.File("round.dat");
  // The file carries field definitions with types and sizes, rows with their identifiers, and blob
  // contents.
  ds->SaveToFile(path);

  TLinkDataSet loaded;
  loaded.LoadFromFile(path);
  ASSERT_EQ(loaded.FieldCount(), 4);
  EXPECT_EQ(loaded.FieldByName("Name").Size(), 20);
  EXPECT_EQ(loaded.FieldByName("Notes").DataType(), ftMemo);
  EXPECT_EQ(loaded.RecordCount(), 2);
  std::vector<std::string> rows;
  for (loaded.First(); !loaded.Eof(); loaded.Next())
    rows.push_back(std::to_string(loaded.CurrentRowId()) + ":" + loaded.FieldByName("Name").AsString() + ":" +
                   loaded.FieldByName("Qty").AsString() + ":" + loaded.FieldByName("Notes").AsString() + ":" +
                   loaded.FieldByName("Day").AsString());
  // Null Qty, Notes and Day load back as empty texts, and identifiers 1 and 3 are kept.
  EXPECT_EQ(rows, (std::vector<std::string>{"1:a:1:memo a:" + DateToStr(EncodeDate(2004, 1, 5)), "3:c:3:memo c:"}));
  loaded.AppendRecord({"d"});
  // New identifiers continue above the largest loaded identifier, 3, giving 4.
  EXPECT_EQ(loaded.CurrentRowId(), 4);
}

TEST(LinkDataSetTest, MissingOrCorruptFileLeavesDataSetAsItWas) {
  auto ds = People();
  ds->Next();
  TempDir dir;
  const std::string missing = dir.File("missing.dat");
  try {
    ds->LoadFromFile(missing);
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message names the path that failed.
    EXPECT_EQ(std::string(e.what()), "Unable to load from " + missing);
  }
  const std::string corrupt = dir.File("corrupt.dat");
  std::string image = ds->SaveToString();
  // Writing only the first half of a saved image gives a truncated file.
  std::ofstream(corrupt, std::ios::binary) << image.substr(0, image.size() / 2);
  EXPECT_THROW(ds->LoadFromFile(corrupt), Exception);
  // Both the full load and the rows-only load throw. The data set keeps all four rows and stays on
  // ABCD.
  EXPECT_THROW(ds->LoadRowsFromFile(corrupt), Exception);
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "ABCD");

  auto copy = DataSetFromString(image);
  ASSERT_TRUE(copy);
  EXPECT_EQ(Values(*copy, "Name"), Values(*ds, "Name"));
  // An empty image gives no data set rather than throwing.
  EXPECT_EQ(DataSetFromString(""), nullptr);
}

TEST(LinkDataSetTest, EventsFireInOrderAndStayQuietDuringCopies) {
  auto ds = People();
  std::vector<std::string> log;
  // Builds a handler that appends the given event name to log.
  auto note = [&](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
  ds->BeforeEdit = note("BeforeEdit");
  ds->AfterEdit = note("AfterEdit");
  ds->BeforePost = note("BeforePost");
  ds->AfterPost = note("AfterPost");
  ds->BeforeInsert = note("BeforeInsert");
  ds->OnNewRecord = note("OnNewRecord");
  ds->AfterInsert = note("AfterInsert");
  ds->BeforeDelete = note("BeforeDelete");
  ds->AfterDelete = note("AfterDelete");
  ds->Edit();
  ds->FieldByName("Qty").SetAsInteger(9);
  ds->Post();
  ds->Append();
  ds->Cancel();
  ds->Delete();
  // Edit, Post, Append, Cancel and Delete fire these handlers in this order. Cancel adds no entry
  // because no cancel handler is set.
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeInsert",
                                           "OnNewRecord", "AfterInsert", "BeforeDelete", "AfterDelete"}));
  log.clear();
  // EmptyDataSet removes every row without firing the delete handlers.
  ds->EmptyDataSet();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(LinkDataSetTest, PostErrorHandlerDecides) {
  auto ds = People();
  // With Qty required, posting an appended row without a Qty fails.
  ds->FieldByName("Qty").Required = true;
  ds->Append();
  try {
    ds->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Qty' must have a value");
  }
  // daAbort turns the error into EAbort and keeps the row in insert state.
  ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = TDataAction::daAbort; };
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  // daRetry posts again after the handler fills in Qty, so the row is stored with 7.
  ds->OnPostError = [](TDataSet* d, EDatabaseError&, TDataAction& action) {
    d->FieldByName("Qty").SetAsInteger(7);
    action = TDataAction::daRetry;
  };
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(ds->FieldByName("Qty").AsInteger(), 7);
}

TEST(LinkDataSetTest, CustomConstraintRejectsAndKeepsOldValue) {
  auto ds = std::make_unique<TLinkDataSet>();
  ds->AddFieldDefinition("Qty", ftInteger, 0);
  ds->Open();
  TField& qty = ds->FieldByName("Qty");
  // The constraint uses x for the field and is checked when a value is assigned, not only at Post.
  qty.CustomConstraint = "x >= 0 and x <= 24";
  qty.ConstraintErrorMessage = "Hours must lie between 0 and 24";
  ds->Append();
  qty.SetAsInteger(8);
  try {
    qty.SetAsInteger(25);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Hours must lie between 0 and 24");
  }
  // The rejected 25 is not stored, and Qty keeps 8.
  EXPECT_EQ(qty.AsInteger(), 8);
  qty.Clear();  // null values are not checked
  ds->Post();
  EXPECT_TRUE(qty.IsNull());
}

TEST(LinkDataSetTest, CalculatedAndLookupFields) {
  auto clients = MakeDataSet({{"ClientID", ftString, 10}, {"Name", ftString, 20}}, {{"C1", "Acme"}, {"C2", "Bolt"}});
  TLinkDataSet ds("Time");
  ds.AddFieldDefinition("ClientID", ftString, 10);
  ds.AddFieldDefinition("Hours", ftFloat, 0);
  // Persistent fields are added for the two stored columns, then a calculated field and a lookup
  // field.
  ds.AddField(CreateField(ftString, "ClientID", 10));
  ds.AddField(CreateField(ftFloat, "Hours", 0));
  TField* doubled = ds.AddField(CreateField(ftFloat, "Doubled", 0));
  doubled->SetFieldKind(TFieldKind::fkCalculated);
  TField* name = ds.AddField(CreateField(ftString, "ClientName", 20));
  name->SetFieldKind(TFieldKind::fkLookup);
  name->LookupDataSet = clients.get();
  name->KeyFields = "ClientID";
  name->LookupKeyFields = "ClientID";
  name->LookupResultField = "Name";
  // Fills Doubled from Hours. The test shows it runs when rows are read and again after Hours
  // changes during an edit.
  ds.OnCalcFields = [](TDataSet* d) {
    d->FieldByName("Doubled").SetAsFloat(d->FieldByName("Hours").AsFloat() * 2);
  };
  ds.Open();
  ds.AppendRecord({"C2", 1.5});
  ds.AppendRecord({"C9", 2.0});
  ds.First();
  EXPECT_DOUBLE_EQ(doubled->AsFloat(), 3.0);
  // ClientName finds C2 in clients and returns its Name. C9 has no match, so the next row reads
  // null.
  EXPECT_EQ(name->AsString(), "Bolt");
  ds.Next();
  EXPECT_TRUE(name->IsNull());
  ds.Edit();
  ds.FieldByName("Hours").SetAsFloat(4);
  EXPECT_DOUBLE_EQ(doubled->AsFloat(), 8.0);  // recalculated while editing
  ds.Cancel();

  // A persistent field the structure does not have fails the open.
  ds.Close();
  // A persistent field with no matching definition makes Open fail, with the data set's name in
  // the message, and leaves the set closed.
  ds.AddField(CreateField(ftInteger, "Nope", 0));
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Time:Field 'Nope' not found");
  }
  EXPECT_FALSE(ds.Active());
}

TEST(LinkDataSetTest, MasterDetailRestrictsAndFillsNewRows) {
  auto master = MakeDataSet({{"ID", ftString, 5}}, {{"A"}, {"B"}});
  TDataSource source(master.get());
  auto detail = MakeDataSet({{"MasterID", ftString, 5}, {"Line", ftInteger}}, {{"a", 1}, {"B", 2}, {"A", 3}});
  detail->SetMasterSource(&source);
  detail->SetMasterFields("ID");
  // Detail rows are limited to those whose MasterID matches the master's ID.
  detail->SetDetailFilter("MasterID");
  detail->SetFiltered(true);
  EXPECT_EQ(Values(*detail, "Line"), (std::vector<std::string>{"1", "3"}));  // case is ignored
  master->Next();
  EXPECT_EQ(detail->FieldByName("Line").AsString(), "2");
  EXPECT_EQ(Values(*detail, "Line"), (std::vector<std::string>{"2"}));
  detail->Append();
  // A new detail row takes MasterID from the current master row.
  EXPECT_EQ(detail->FieldByName("MasterID").AsString(), "B");
  detail->Cancel();

  TDataSource own(detail.get());
  try {
    // A data set cannot take as its master a source that reads from itself.
    detail->SetMasterSource(&own);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Circular Reference to DataSource");
  }
}

TEST(LinkDataSetTest, StructureCopies) {
  auto source = MakeDataSet({{"Name", ftString, 10}, {"Amount", ftBCD}, {"Pic", ftGraphic}}, {{"a", 1.5, "xx"}, {"b", 2.5, Variant()}});
  TLinkDataSet target;
  target.DefineFieldsFrom(*source, false);
  // FastFields lists each field as "name,type code,size".
  EXPECT_EQ(target.FastFields(), (std::vector<std::string>{"Name,1,10", "Amount,6,0", "Pic,15,0"}));
  target.Open();
  target.AppendRowsFrom(*source, false, false);
  EXPECT_EQ(Values(target, "Amount"), (std::vector<std::string>{"1.5", "2.5"}));
  EXPECT_TRUE(target.FieldByName("Pic").IsNull());  // blobs only on request
  // With blobs requested, the second copy of row a brings Pic "xx". Last then Prior reaches it
  // because the copy of b comes last.
  target.AppendRowsFrom(*source, true, false);
  target.Last();
  target.Prior();
  EXPECT_EQ(target.FieldByName("Pic").AsString(), "xx");
  // ClearRows also resets identifiers, so the next append gets 1.
  target.ClearRows();
  EXPECT_EQ(target.RecordCount(), 0);
  target.AppendRecord({"z"});
  EXPECT_EQ(target.CurrentRowId(), 1);

  TLinkDataSet clone;
  // CloneStructure copies only the fields, with BCD turned into float.
  clone.CloneStructure(*source);
  clone.Open();
  EXPECT_EQ(clone.FieldByName("Amount").DataType(), ftFloat);
  EXPECT_EQ(clone.RecordCount(), 0);
}

}  // namespace
}  // namespace hourglide
