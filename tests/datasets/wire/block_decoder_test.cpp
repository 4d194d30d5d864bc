/*
 * Checks the wire decoder, which works in three stages. A field-definition block becomes
 * "name,type,size" lines, ParseFastFieldsLine reads those lines, and BuildFieldList lays them out
 * in a TLinkDBList. DecodeRowBlock then fills that store from row blocks built with SEP, END, NUL,
 * Row, FloatBlock and BlobBlock, passing memo and blob contents to a TLinkBlobList. The tests pin
 * how each column type converts text and binary values, how a bad or cut block stops decoding, and
 * how packet markers choose between replacing and appending rows.
 */
#include "datasets/wire/block_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/format_settings.h"
#include "datasets/wire/time_stamp.h"
#include "datasets/wire/wire_errors.h"
#include "datasets/wire/wire_test_util.h"

namespace hourglide {
namespace {

using testing::BlobBlock;
using testing::END;
using testing::FloatBlock;
using testing::MakeStore;
using testing::NUL;
using testing::Row;
using testing::SEP;

TEST(FieldDefinitionBlock, RecordsBecomeFastFieldsLines) {
  struct Case {
    std::string block;
    std::vector<std::string> lines;
  };
  // Worked mappings from these cases: type 24 with size 0 gives "1,25"; type 23 with size 8 gives
  // "1,8"; types 3 and 6 keep their sizes; a non-numeric type, a size of -5, and a size of
  // 99999999999 all end as "1,25".
  const Case cases[] = {
      {"Name" + SEP + "24" + SEP + "0" + SEP + END, {"Name,1,25"}},
      {"ID" + SEP + "3" + SEP + "4" + SEP + END + "Hours" + SEP + "6" + SEP + "8" + SEP + END, {"ID,3,4", "Hours,6,8"}},
      // Further parts are ignored; a name keeps its commas.
      {"a,b" + SEP + "1" + SEP + "10" + SEP + "x" + SEP + "y" + SEP + END, {"a,b,1,10"}},
      // Garbage type and size texts, fixed-char type.
      {"T" + SEP + "abc" + SEP + "-5" + SEP + END + "F" + SEP + "23" + SEP + "8" + SEP + END + "Z" + SEP + "0" + SEP +
           "99999999999" + SEP + END,
       {"T,1,25", "F,1,8", "Z,1,25"}},
      // A part whose closing separator is missing is empty.
      {"N" + SEP + "6" + END + "bare" + END, {"N,1,25", ",1,25"}},
      // Text after the last terminator is ignored.
      {"A" + SEP + "3" + SEP + "4" + SEP + END + "B" + SEP + "3" + SEP, {"A,3,4"}},
      {"", {}},
  };
  // The block is streamed on failure, so the failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(DecodeFieldDefinitions(c.block), c.lines) << c.block;
}

TEST(FieldDefinitionBlock, LongRecordsAreNotCut) {
  const std::string name(1000, 'n');
  // A 1000-byte name followed by 400 extra parts checks that no fixed buffer limits the length of
  // a record.
  std::string record = name + SEP + "1" + SEP + "300" + SEP;
  for (int i = 0; i < 400; ++i) record += "extra" + SEP;
  EXPECT_EQ(DecodeFieldDefinitions(record + END), std::vector<std::string>{name + ",1,300"});
}

TEST(FieldDefinitionBlock, LinesAreParsedFromTheRight) {
  TFieldDefinition d;
  // The type and size are taken from the last two commas, so a name may contain commas and may be
  // empty.
  ASSERT_TRUE(ParseFastFieldsLine("Client, Name,1,40", d));
  EXPECT_EQ(d.Name, "Client, Name");
  EXPECT_EQ(d.DataType, 1);
  EXPECT_EQ(d.Size, 40);
  ASSERT_TRUE(ParseFastFieldsLine(",3,4", d));
  EXPECT_EQ(d.Name, "");
  // Each rejected line lacks a type or a size, or has one that is not a number.
  for (const char* bad : {"", "a,1", "a,x,1", "a,1,", "a,,1"}) EXPECT_FALSE(ParseFastFieldsLine(bad, d)) << bad;
}

TEST(FieldDefinitionBlock, BuildsTheRowStoreLayout) {
  TLinkDBList store;
  // Worked layout: Name takes 25 bytes at offset 0. ID is an integer, so it takes 4 bytes at
  // offset 25 despite the stated 25. When starts at 29 and ends the data at 37. Odd has an unknown
  // type and gets size 0. The null map starts at 38 and a record is 45 bytes.
  BuildFieldList({"Name,1,25", "ID,3,25", "When,11,25", "Odd,99,25"}, store);
  ASSERT_EQ(store.Fields().Count(), 4);
  EXPECT_EQ(store.Fields()[0].Size, 25);
  EXPECT_EQ(store.Fields()[1].Offset, 25);
  EXPECT_EQ(store.Fields()[2].Offset, 29);
  EXPECT_EQ(store.Fields()[3].DataType, ftUnknown);
  EXPECT_EQ(store.Fields()[3].Size, 0);
  EXPECT_EQ(store.DataSize(), 37);
  EXPECT_EQ(store.NullMapOffset(), 38);
  EXPECT_EQ(store.RecordSize(), 45);
  // A size that cannot be laid out throws, and the store is left with no fields.
  EXPECT_THROW(BuildFieldList({"Huge,1,2000000000"}, store), EWireFormatError);
  EXPECT_EQ(store.Fields().Count(), 0);
  EXPECT_THROW(BuildFieldList({"broken"}, store), EWireFormatError);
}

TEST(RowBlock, StoresTextNullAndBoolean) {
  auto store = MakeStore({{"S", ftString, 10}, {"I", ftInteger, 0}, {"B", ftBoolean, 0}});
  TLinkBlobList blobs;
  // NUL marks a null value. A null integer reads back as 0, and a boolean sent as "1" is stored as
  // the 16-bit value -1.
  EXPECT_EQ(DecodeRowBlock("abc" + SEP + NUL + SEP + "1" + SEP + END, *store, blobs), 1);
  ASSERT_EQ(store->Count(), 1);
  EXPECT_EQ(store->GetRowId(0), 1);
  EXPECT_FALSE(store->IsNull(0, 0));
  EXPECT_EQ(store->GetString(0, 0), "abc");
  EXPECT_TRUE(store->IsNull(0, 1));
  EXPECT_EQ(store->GetInt32(0, 1), 0);
  EXPECT_FALSE(store->IsNull(0, 2));
  EXPECT_EQ(store->GetInt16(0, 2), -1);
}

TEST(RowBlock, NullRowEndsDecodingAndRowIdsCount) {
  auto store = MakeStore({{"S", ftString, 10}});
  TLinkBlobList blobs;
  // A "NULL" row ends the block early, so "c" is never read. The return value counts only the rows
  // stored.
  const std::string block = Row({"a"}) + Row({"b"}) + "NULL" + END + Row({"c"});
  EXPECT_EQ(DecodeRowBlock(block, *store, blobs), 2);
  // Row ids continue across calls, so "d" gets id 3. Bytes after the last END are dropped.
  EXPECT_EQ(DecodeRowBlock(Row({"d"}) + "abc", *store, blobs), 1);  // unterminated tail discarded
  ASSERT_EQ(store->Count(), 3);
  EXPECT_EQ(store->GetString(2, 0), "d");
  EXPECT_EQ(store->GetRowId(2), 3);
}

TEST(RowBlock, TextValuesAreCutToTheirSlot) {
  struct Case {
    std::string sent;
    std::string stored;
    bool null;
  };
  const Case cases[] = {
      {"", "", false},  // two separators in a row: an empty, non-null text
      {NUL, "", true}, {"abcd", "abcd", false}, {"abcdef", "abcd", false}, {std::string("ab\0cd", 5), "ab", false},
  };
  for (const Case& c : cases) {
    auto store = MakeStore({{"S", ftString, 4}, {"I", ftInteger, 0}});
    TLinkBlobList blobs;
    DecodeRowBlock(Row({c.sent, "-1"}), *store, blobs);
    EXPECT_EQ(store->GetString(0, 0), c.stored);
    EXPECT_EQ(store->IsNull(0, 0), c.null);
    EXPECT_EQ(store->GetInt32(0, 1), -1) << "neighbouring slot untouched";
  }
}

TEST(RowBlock, MissingValuesAreEmptyTexts) {
  auto store = MakeStore({{"S", ftString, 4}, {"I", ftInteger, 0}, {"F", ftFloat, 0}});
  TLinkBlobList blobs;
  DecodeRowBlock("x" + SEP + END, *store, blobs);
  EXPECT_EQ(store->GetString(0, 0), "x");
  EXPECT_FALSE(store->IsNull(0, 1));
  EXPECT_EQ(store->GetInt32(0, 1), 0);
  EXPECT_FALSE(store->IsNull(0, 2));
}

TEST(RowBlock, IntegersByColumnType) {
  struct Case {
    TFieldType type;
    std::string sent;
    int64_t stored;
  };
  // Each integer type parses its own range. Any text that overflows it or is not fully numeric
  // ("12x", "abc", "") stores 0 and stays non-null.
  const Case cases[] = {
      {ftInteger, "42", 42},
      {ftInteger, "-2147483648", INT32_MIN},
      {ftInteger, "2147483648", 0},
      {ftInteger, "abc", 0},
      {ftInteger, "", 0},
      {ftInteger, "12x", 0},
      {ftAutoInc, "7", 7},
      {ftSmallint, "-300", -300},
      {ftWord, "65535", 65535},
      {ftLargeint, "9223372036854775807", INT64_MAX},
      {ftLargeint, "-9223372036854775808", INT64_MIN},
      {ftLargeint, "99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    auto store = MakeStore({{"V", c.type, 0}});
    TLinkBlobList blobs;
    DecodeRowBlock(Row({c.sent}), *store, blobs);
    EXPECT_FALSE(store->IsNull(0, 0));
    EXPECT_EQ(store->GetAsInteger(0, 0), c.stored) << c.sent;
  }
}

TEST(RowBlock, BooleanIsTrueOnlyForOne) {
  // Only the exact text "1" is true; "True" and "11" are false.
  for (const auto& [sent, value] : {std::pair{"1", true}, {"0", false}, {"True", false}, {"", false}, {"11", false}}) {
    auto store = MakeStore({{"B", ftBoolean, 0}});
    TLinkBlobList blobs;
    DecodeRowBlock(Row({sent}), *store, blobs);
    EXPECT_EQ(store->GetAsBoolean(0, 0), value) << sent;
    EXPECT_FALSE(store->IsNull(0, 0));
  }
}

TEST(RowBlock, FloatsAsTextAndBinary) {
  // With ',' as the decimal separator, text floats still accept '.', as "2.5" shows, while binary
  // FloatBlock values bypass the settings.
  ScopedFormatSettings comma([] {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    return fs;
  }());
  struct Case {
    std::string sent;
    double stored;
  };
  const Case cases[] = {
      {FloatBlock(1.5), 1.5},       {FloatBlock(0), 0}, {"0", 0}, {"2,5", 2.5}, {"2.5", 2.5}, {"", 0}, {"x", 0},
      {FloatBlock(-1e300), -1e300},
  };
  for (const Case& c : cases) {
    auto store = MakeStore({{"F", ftFloat, 0}});
    TLinkBlobList blobs;
    DecodeRowBlock(Row({c.sent}), *store, blobs);
    EXPECT_FALSE(store->IsNull(0, 0));
    EXPECT_EQ(store->GetDouble(0, 0), c.stored);
  }
}

TEST(RowBlock, BinaryFloatsSurviveBitForBit) {
  const double values[] = {0.1 + 0.2,
                           1.0 / 3.0,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           123456789.123456789,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (TFieldType type : {ftFloat, ftCurrency, ftBCD}) {
    auto store = MakeStore({{"F", type, 0}});
    TLinkBlobList blobs;
    std::string block;
    // One row per value, repeated for each float-like type. The memcmp check keeps -0.0 distinct
    // from 0.0 and lets NaN compare at all.
    for (double v : values) block += Row({FloatBlock(v)});
    ASSERT_EQ(DecodeRowBlock(block, *store, blobs), static_cast<int>(std::size(values)));
    for (size_t i = 0; i < std::size(values); ++i) {
      const double got = store->GetDouble(static_cast<int>(i), 0);
      EXPECT_EQ(std::memcmp(&got, &values[i], sizeof got), 0) << i;
    }
  }
}

TEST(RowBlock, DayNumbersBecomeTimeStamps) {
  struct Case {
    std::string sent;
    int32_t date;  // ftDate slot
    int32_t time;  // ftTime slot
  };
  // Worked split of day numbers: 45000.5 gives date 45000+DateDelta and half a day of
  // milliseconds. -1.25 gives date DateDelta-1 and a quarter day. A value so small that it rounds
  // to 0 ms still gives date DateDelta because it is not zero. Exact zero, empty or bad text,
  // 1e300 and NaN leave both slots at 0.
  const Case cases[] = {
      {FloatBlock(45000.5), 45000 + DateDelta, MSecsPerDay / 2},
      {FloatBlock(-1.25), DateDelta - 1, MSecsPerDay / 4},
      {FloatBlock(1.0 / MSecsPerDay * 0.4), DateDelta, 0},  // rounds to 0 ms but is not 0
      {"45000.75", 45000 + DateDelta, MSecsPerDay / 4 * 3},
      {"0", 0, 0},
      {FloatBlock(0), 0, 0},
      {"", 0, 0},
      {"garbage", 0, 0},
      {FloatBlock(1e300), 0, 0},
      {FloatBlock(std::numeric_limits<double>::quiet_NaN()), 0, 0},
  };
  for (const Case& c : cases) {
    auto store = MakeStore({{"D", ftDate, 0}, {"T", ftTime, 0}, {"DT", ftDateTime, 0}});
    TLinkBlobList blobs;
    DecodeRowBlock(Row({c.sent, c.sent, c.sent}), *store, blobs);
    EXPECT_EQ(store->GetInt32(0, 0), c.date) << c.sent;
    EXPECT_EQ(store->GetInt32(0, 1), c.time) << c.sent;
    // The date-time slot holds the date times MSecsPerDay plus the time, as a double.
    EXPECT_EQ(store->GetDouble(0, 2), static_cast<double>(c.date) * MSecsPerDay + c.time) << c.sent;
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(store->IsNull(0, k));
  }
}

TEST(RowBlock, BlobsGoToTheBlobStore) {
  auto store = MakeStore({{"M", ftMemo, 0}, {"B", ftBytes, 3}, {"N", ftBlob, 0}});
  TLinkBlobList blobs;
  // The third row refers to its blobs by index as text; its blobs come later in
  // the row, which is fine because a row is stored at its terminator.
  DecodeRowBlock(Row({BlobBlock("hello"), BlobBlock("xyzzy"), BlobBlock("", 0)}) + Row({BlobBlock("", -7), NUL, ""}) +
                     "1" + SEP + "0" + SEP + NUL + SEP + BlobBlock("a") + BlobBlock("bc") + END,
                 *store, blobs);
  ASSERT_EQ(store->Count(), 3);
  // Row 1: memo of 5 bytes, bytes cut to 3, empty blob is null.
  ASSERT_EQ(blobs.Count(), 2);
  // The memo slot holds an id, and the text is looked up by that id and the 1-based field number.
  const int32_t memo_id = store->GetInt32(0, 0);
  ASSERT_NE(blobs.StreamOf(memo_id, 1), nullptr);
  EXPECT_EQ(*blobs.StreamOf(memo_id, 1), "hello");
  EXPECT_EQ(blobs[blobs.Find(memo_id, 1)].FieldNo, 1);
  EXPECT_EQ(store->GetBytes(0, 1), "xyz");
  EXPECT_TRUE(store->IsNull(0, 2));
  // Row 2: all null.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(store->IsNull(1, k));
  // Row 3: blob list ["a", "bc"]; the memo takes index 1, the bytes index 0.
  EXPECT_EQ(*blobs.StreamOf(store->GetInt32(2, 0), 1), "bc");
  // Blob index 0 ("a") goes to the 3-byte slot and is padded with zero bytes.
  EXPECT_EQ(store->GetBytes(2, 1), std::string("a\0\0", 3));
}

TEST(RowBlock, BadBlobReferenceKeepsWhatWasStored) {
  auto store = MakeStore({{"S", ftString, 5}, {"M", ftMemo, 0}, {"I", ftInteger, 0}});
  TLinkBlobList blobs;
  const std::string block = Row({"ok", BlobBlock("m"), "1"}) + Row({"bad", "1", "2"}) + Row({"never", NUL, "3"});
  try {
    // The second row's memo text "1" indexes the blob list, which holds only one entry, so the
    // decoder throws while in that row.
    DecodeRowBlock(block + BlobBlock("x") + SEP + END, *store, blobs);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  // Rows before the error are kept, including the failing row up to its bad value: "bad" is
  // stored, and I, never reached, is null.
  ASSERT_EQ(store->Count(), 2);
  EXPECT_EQ(store->GetString(1, 0), "bad");
  EXPECT_FALSE(store->IsNull(1, 0));
  EXPECT_TRUE(store->IsNull(1, 2));
  EXPECT_EQ(blobs.Count(), 1);

  auto other = MakeStore({{"M", ftMemo, 0}});
  // Memo text that is not a number throws a conversion error; a negative index is out of range.
  EXPECT_THROW(DecodeRowBlock(Row({"abc"}), *other, blobs), EConvertError);
  EXPECT_THROW(DecodeRowBlock(Row({"-1"}), *other, blobs), EListError);
}

TEST(RowBlock, BinaryBlocksRunningPastTheEndStopDecoding) {
  auto store = MakeStore({{"F", ftFloat, 0}, {"M", ftMemo, 0}});
  TLinkBlobList blobs;
  const std::string good = Row({FloatBlock(1), BlobBlock("z")});
  const std::string float_cut = FloatBlock(2).substr(0, 5);
  const std::string blob_cut = BlobBlock("abcdef").substr(0, 8);
  const std::string length_cut = BlobBlock("abcdef").substr(0, 3);
  // Tails: a float block, a blob body and a blob length each cut short, and a blob claiming
  // 0x7fffffff bytes. Each stops decoding, so the partial row that starts with "7" is dropped and
  // only the good row counts.
  for (const std::string& tail : {float_cut, blob_cut, length_cut, BlobBlock("x", 0x7fffffff)}) {
    store->Clear();
    blobs.Clear();
    EXPECT_EQ(DecodeRowBlock(good + "7" + tail, *store, blobs), 1);
    EXPECT_EQ(store->Count(), 1);
  }
}

TEST(RowBlock, BinaryBlocksInsideTextBecomeText) {
  ScopedFormatSettings point([] {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    return fs;
  }());
  auto store = MakeStore({{"S", ftString, 20}, {"T", ftString, 20}, {"U", ftString, 20}, {"I", ftInteger, 0}});
  TLinkBlobList blobs;
  // A float inside text is inserted as its formatted digits, and each blob inside text as its list
  // index (0, then 1). An empty blob adds nothing. A float in an integer column stores its whole
  // value.
  DecodeRowBlock(
      Row({"x" + FloatBlock(1.5) + "y", BlobBlock("q") + BlobBlock("r"), "a" + BlobBlock("", 0) + "b", FloatBlock(12)}),
      *store, blobs);
  EXPECT_EQ(store->GetString(0, 0), "x1.5y");
  EXPECT_EQ(store->GetString(0, 1), "01");
  EXPECT_EQ(store->GetString(0, 2), "ab");
  EXPECT_EQ(store->GetInt32(0, 3), 12);
  // A long formatted float pushes later text far into the decoder's scratch
  // space; an empty row after such a row is still an ordinary row.
  store->Clear();
  // A 1e300 float formats to a long text, yet the empty row after it still stores as an ordinary,
  // non-null row.
  EXPECT_EQ(DecodeRowBlock(Row({"a" + FloatBlock(1e300), "b" + FloatBlock(1)}) + END, *store, blobs), 2);
  EXPECT_EQ(store->GetString(1, 0), "");
  EXPECT_FALSE(store->IsNull(1, 0));
  // Zero formats to an empty text, and the leading zero of 0.25 is dropped.
  EXPECT_EQ(WireFloatText(0), "");
  EXPECT_EQ(WireFloatText(0.25), ".25");
}

// Plain rows are stored in one pass, the others value by value; mixed in one
// block, every row still reads as it was sent.
TEST(RowBlock, PlainAndOtherRowsMixInOneBlock) {
  ScopedFormatSettings point([] {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    return fs;
  }());
  auto store = MakeStore({{"S", ftString, 10}, {"F", ftFloat, 0}, {"I", ftInteger, 0}});
  TLinkBlobList blobs;
  // Row "b" is short, so its float and integer come out as non-null zeros. Row "c" has an extra
  // value, which is ignored. "d\0e" is cut at the zero byte, "g" gains the digits "1", and "5.5"
  // is parsed as text.
  const std::string block = Row({"a", FloatBlock(1.5), "7"}) + "b" + SEP + END +
                            Row({"c", FloatBlock(2.5), "8", "extra"}) +
                            Row({std::string("d\0e", 3), FloatBlock(3.5), "9"}) + Row({"f", NUL, "10"}) +
                            Row({"g" + FloatBlock(1), FloatBlock(4.5), "11"}) + Row({"h", "5.5", "12"});
  ASSERT_EQ(DecodeRowBlock(block, *store, blobs), 7);
  struct Expected {
    const char* text;
    double number;
    bool numberNull;
    int32_t integer;
  };
  const Expected rows[] = {{"a", 1.5, false, 7}, {"b", 0, false, 0},    {"c", 2.5, false, 8}, {"d", 3.5, false, 9},
                           {"f", 0, true, 10},   {"g1", 4.5, false, 11}, {"h", 5.5, false, 12}};
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(store->GetRowId(r), r + 1);
    EXPECT_EQ(store->GetString(r, 0), rows[r].text) << r;
    EXPECT_EQ(store->IsNull(r, 1), rows[r].numberNull) << r;
    EXPECT_EQ(store->GetDouble(r, 1), rows[r].number) << r;
    EXPECT_EQ(store->GetInt32(r, 2), rows[r].integer) << r;
  }
  // Rows up to the end of the store's first block of records: a null map
  // written past its record shows under AddressSanitizer.
  auto narrow = MakeStore({{"S", ftString, 1}});
  std::string many;
  // Twenty one-byte rows that alternate between null and "y", with row 0 null.
  for (int r = 0; r < 20; ++r) many += Row({r % 2 ? "y" : NUL});
  ASSERT_EQ(DecodeRowBlock(many, *narrow, blobs), 20);
  for (int r = 0; r < 20; ++r) EXPECT_EQ(narrow->IsNull(r, 0), r % 2 == 0) << r;
}

TEST(RowBlock, ColumnsNotCarriedStayNull) {
  auto store = MakeStore({{"C", ftCursor, 0}, {"V", ftVariant, 0}, {"S", ftString, 3}});
  TLinkBlobList blobs;
  // Cursor and variant columns take no value from the row, so they stay null while the text after
  // them is still stored.
  DecodeRowBlock(Row({"1", "2", "abc"}), *store, blobs);
  EXPECT_TRUE(store->IsNull(0, 0));
  EXPECT_TRUE(store->IsNull(0, 1));
  EXPECT_EQ(store->GetString(0, 2), "abc");
}

TEST(PacketMarker, DecidesCursorAndReplacement) {
  struct Case {
    int32_t marker;
    int32_t handle_before;
    int32_t handle_after;
    bool replaces;
  };
  // A positive marker becomes the cursor handle and replaces the rows. 0 replaces and keeps the
  // handle. -1 appends. -2 appends and sets the handle to -1. Other negative markers append and
  // leave the handle alone.
  const Case cases[] = {{7, 0, 7, true}, {0, 5, 5, true}, {-1, 5, 5, false}, {-2, 5, -1, false}, {-9, 3, 3, false}};
  for (const Case& c : cases) {
    int32_t handle = c.handle_before;
    EXPECT_EQ(ApplyPacketMarker(c.marker, handle), c.replaces) << c.marker;
    EXPECT_EQ(handle, c.handle_after) << c.marker;
  }
}

TEST(PacketMarker, ReplyReplacesOrAppends) {
  auto store = MakeStore({{"S", ftString, 3}, {"M", ftMemo, 0}});
  TLinkBlobList blobs;
  int32_t cursor = 0;
  // Marker 0 replaces both the rows and the blobs, so after the second call only "c" and its one
  // blob remain.
  DecodeRowData(0, Row({"a", BlobBlock("1")}) + Row({"b", NUL}), *store, blobs, cursor);
  DecodeRowData(0, Row({"c", BlobBlock("2")}), *store, blobs, cursor);
  ASSERT_EQ(store->Count(), 1);
  EXPECT_EQ(store->GetString(0, 0), "c");
  EXPECT_EQ(blobs.Count(), 1);
  // Marker -1 appends "d" with the next row id and does not change the cursor.
  DecodeRowData(-1, Row({"d", NUL}), *store, blobs, cursor);
  ASSERT_EQ(store->Count(), 2);
  EXPECT_EQ(store->GetString(1, 0), "d");
  EXPECT_EQ(store->GetRowId(1), 2);
  EXPECT_EQ(cursor, 0);
}

}  // namespace
}  // namespace hourglide
