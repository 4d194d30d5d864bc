/*
 * Checks TRowBlockEncoder and EncodeFieldDefinitions against the decoder in block_decoder. Values
 * are added one column at a time in column order, and EndRow commits a row to Block(). A value
 * that does not fit its column throws EWireFormatError and drops the row begun, leaving earlier
 * rows untouched. FittedColumns widens text columns to the longest text added, so definitions
 * built from it give store slots that hold every value. Blocks feed DecodeRowBlock or
 * DecodeRowData, and Clear or TakeBlock start the next packet.
 */
#include "datasets/wire/block_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "datasets/wire/block_decoder.h"
#include "datasets/wire/wire_errors.h"
#include "datasets/wire/wire_test_util.h"

namespace hourglide {
namespace {

using testing::BlobBlock;
using testing::END;
using testing::FloatBlock;
using testing::NUL;
using testing::SEP;

TEST(BlockEncoder, ExactBytes) {
  const std::vector<TWireColumn> columns = {{"Name", ftString, 10}, {"ID", ftInteger, 0}, {"Hours", ftFloat, 0},
                                            {"Ok", ftBoolean, 0},   {"Day", ftDate, 0},   {"Note", ftMemo, 0}};
  // Type numbers on the wire: string 1, integer 3, float 6, boolean 5, date 9, memo 16. Integers
  // travel as decimal text, and floats and dates as binary float blocks.
  EXPECT_EQ(EncodeFieldDefinitions(columns), "Name" + SEP + "1" + SEP + "10" + SEP + END + "ID" + SEP + "3" + SEP +
                                                 "0" + SEP + END + "Hours" + SEP + "6" + SEP + "0" + SEP + END + "Ok" +
                                                 SEP + "5" + SEP + "0" + SEP + END + "Day" + SEP + "9" + SEP + "0" +
                                                 SEP + END + "Note" + SEP + "16" + SEP + "0" + SEP + END);
  TRowBlockEncoder encoder(columns);
  encoder.AddString("Ann");
  encoder.AddInteger(-42);
  encoder.AddFloat(1.5);
  encoder.AddBoolean(true);
  encoder.AddDate(45000);
  encoder.AddBlob("hi");
  encoder.EndRow();
  for (int k = 0; k < 6; ++k) encoder.AddNull();
  encoder.EndRow();
  // A memo's text goes as a blob block, true goes as "1", and each AddNull writes NUL.
  EXPECT_EQ(encoder.Block(), "Ann" + SEP + "-42" + SEP + FloatBlock(1.5) + SEP + "1" + SEP + FloatBlock(45000) + SEP +
                                 BlobBlock("hi") + SEP + END + NUL + SEP + NUL + SEP + NUL + SEP + NUL + SEP + NUL +
                                 SEP + NUL + SEP + END);
  EXPECT_EQ(encoder.RowCount(), 2);
}

TEST(BlockEncoder, NamesAndSizesInFieldDefinitions) {
  const std::string defs = EncodeFieldDefinitions({{"a\x02"
                                                    "b\x04"
                                                    "c,d",
                                                    ftString, 0},
                                                   {"B", ftBytes, -3},
                                                   {"I", ftInteger, 12}});
  // Bytes 0x02 and 0x04 in a name become '_' while the comma stays. A string size of 0 becomes 1.
  // A bytes column with size -3 goes out as type 12 with size 1, and an integer keeps its stated
  // 12.
  EXPECT_EQ(DecodeFieldDefinitions(defs), (std::vector<std::string>{"a_b_c,d,1,1", "B,12,1", "I,3,12"}));
}

TEST(BlockEncoder, EveryServerTypeDecodesToTheSameValue) {
  // Day 45321 at 13:05:07 plus a quarter second, so the time part has 250 ms to check.
  const TDateTime moment = 45321 + (13 * 3600 + 5 * 60 + 7) / 86400.0 + 0.25 / 86400;
  const std::string long_text(300, 'L');
  const std::string binary("\x00\x02\x03\x04\x05\x06\xff", 7);
  struct Column {
    const char* name;
    TFieldType type;
    std::function<void(TRowBlockEncoder&)> add;
    std::function<void(const TLinkDBList&, const TLinkBlobList&, int)> check;
  };
  const std::vector<Column> table = {
      {"string", ftString, [&](TRowBlockEncoder& e) { e.AddString(long_text); },
       [&](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetString(0, k), long_text); }},
      {"empty", ftString, [](TRowBlockEncoder& e) { e.AddString(""); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetString(0, k), ""); }},
      {"integer", ftInteger, [](TRowBlockEncoder& e) { e.AddInteger(INT32_MIN); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetInt32(0, k), INT32_MIN); }},
      {"large", ftLargeint, [](TRowBlockEncoder& e) { e.AddInteger(INT64_MAX); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetInt64(0, k), INT64_MAX); }},
      {"float", ftFloat, [](TRowBlockEncoder& e) { e.AddFloat(0.1 + 0.2); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetDouble(0, k), 0.1 + 0.2); }},
      {"boolean", ftBoolean, [](TRowBlockEncoder& e) { e.AddBoolean(true); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_TRUE(s.GetAsBoolean(0, k)); }},
      {"false", ftBoolean, [](TRowBlockEncoder& e) { e.AddBoolean(false); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_FALSE(s.GetAsBoolean(0, k)); }},
      {"date", ftDate, [](TRowBlockEncoder& e) { e.AddDate(45321); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetAsDateTime(0, k), 45321); }},
      {"old date", ftDate, [](TRowBlockEncoder& e) { e.AddDate(-36000); },
       [](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_EQ(s.GetAsDateTime(0, k), -36000); }},
      {"time", ftTime, [&](TRowBlockEncoder& e) { e.AddTime(moment - 45321); },
       [&](const TLinkDBList& s, const TLinkBlobList&, int k) {
         // 13*3600 + 5*60 + 7 = 47107 seconds, giving 47107250 ms.
         EXPECT_EQ(s.GetInt32(0, k), (13 * 3600 + 5 * 60 + 7) * 1000 + 250);
       }},
      {"datetime", ftDateTime, [&](TRowBlockEncoder& e) { e.AddDateTime(moment); },
       [&](const TLinkDBList& s, const TLinkBlobList&, int k) { EXPECT_NEAR(s.GetAsDateTime(0, k), moment, 1e-10); }},
      {"memo", ftMemo, [&](TRowBlockEncoder& e) { e.AddString(long_text + "\x04"); },
       [&](const TLinkDBList& s, const TLinkBlobList& b, int k) {
         // A memo may hold 0x04, because it travels as a blob block rather than as text.
         ASSERT_NE(b.StreamOf(s.GetInt32(0, k), k + 1), nullptr);
         EXPECT_EQ(*b.StreamOf(s.GetInt32(0, k), k + 1), long_text + "\x04");
       }},
      {"blob", ftBlob, [&](TRowBlockEncoder& e) { e.AddBlob(binary); },
       [&](const TLinkDBList& s, const TLinkBlobList& b, int k) {
         ASSERT_NE(b.StreamOf(s.GetInt32(0, k), k + 1), nullptr);
         EXPECT_EQ(*b.StreamOf(s.GetInt32(0, k), k + 1), binary);
       }},
  };
  std::vector<TWireColumn> columns;
  for (const Column& c : table) columns.push_back({c.name, c.type, 0});
  TRowBlockEncoder encoder(columns);
  for (const Column& c : table) c.add(encoder);
  encoder.EndRow();
  for (size_t k = 0; k < table.size(); ++k) encoder.AddNull();
  encoder.EndRow();

  TLinkDBList store;
  TLinkBlobList blobs;
  // The definitions come from FittedColumns, so the size-0 "string" column gets a slot wide enough
  // for its 300 characters.
  BuildFieldList(DecodeFieldDefinitions(EncodeFieldDefinitions(encoder.FittedColumns())), store);
  // Row 1 has one value per type and row 2 is all nulls, so every column must read back equal in
  // one row and null in the other.
  ASSERT_EQ(DecodeRowBlock(encoder.Block(), store, blobs), 2);
  for (int k = 0; k < static_cast<int>(table.size()); ++k) {
    SCOPED_TRACE(table[k].name);
    EXPECT_FALSE(store.IsNull(0, k));
    table[k].check(store, blobs, k);
    EXPECT_TRUE(store.IsNull(1, k));
  }
}

TEST(BlockEncoder, FittedColumnsCoverTheLongestText) {
  TRowBlockEncoder encoder({{"S", ftString, 2}, {"N", ftString, 50}, {"I", ftInteger, 0}, {"T", ftString, 0}});
  encoder.AddString("abcdef");
  encoder.AddString("x");
  encoder.AddInteger(1);
  encoder.AddInteger(-123456);  // an integer given to a text column travels as its digits
  encoder.EndRow();
  const auto fitted = encoder.FittedColumns();
  // A text column's size is the larger of its declared size and its longest text: 6 for "abcdef",
  // 50 for "x". The integer column stays 0.
  EXPECT_EQ(fitted[0].Size, 6);
  EXPECT_EQ(fitted[1].Size, 50);
  EXPECT_EQ(fitted[2].Size, 0);
  // The integer -123456 is counted by its seven characters.
  EXPECT_EQ(fitted[3].Size, 7);
  EXPECT_EQ(encoder.LongestText(0), 6u);
}

TEST(BlockEncoder, RejectedValuesDropTheRowBegun) {
  TRowBlockEncoder encoder(
      {{"S", ftString, 5}, {"H", ftSmallint, 0}, {"I", ftInteger, 0}, {"B", ftBoolean, 0}, {"D", ftDate, 0}});
  // Accepted conversions: the whole float 2.0 goes to an integer column as "2", integer 7 goes to
  // a boolean as "1", and 45000.5 goes to a date as a float block.
  encoder.AddString("ok");
  encoder.AddInteger(1);
  encoder.AddFloat(2.0);  // a whole number is fine for an integer column
  encoder.AddInteger(7);  // non-zero: true
  encoder.AddFloat(45000.5);
  encoder.EndRow();
  const std::string good = encoder.Block();
  EXPECT_EQ(good, "ok" + SEP + "1" + SEP + "2" + SEP + "1" + SEP + FloatBlock(45000.5) + SEP + END);

  // Rejected: text containing 0x04 or a zero byte, or equal to NUL; 40000 in a smallint; 2.5 and
  // 2^40 in a 32-bit integer; a float or a blob in a text column; text in a smallint or a date;
  // EndRow before the fifth column; a sixth value.
  const std::vector<std::function<void()>> bad = {
      [&] { encoder.AddString(std::string("a\x04", 2)); },
      [&] { encoder.AddString(std::string("a\0b", 3)); },
      [&] { encoder.AddString(NUL); },
      [&] { encoder.AddString("x"), encoder.AddInteger(40000); },
      [&] { encoder.AddString("x"), encoder.AddInteger(1), encoder.AddFloat(2.5); },
      [&] { encoder.AddString("x"), encoder.AddInteger(1), encoder.AddInteger(int64_t{1} << 40); },
      [&] { encoder.AddFloat(1); },
      [&] { encoder.AddBlob("b"); },
      [&] { encoder.AddString("x"), encoder.AddString("1"); },
      [&] {
        encoder.AddString("x"), encoder.AddInteger(1), encoder.AddInteger(1), encoder.AddBoolean(1),
            encoder.AddString("2024-01-01");
      },
      [&] { encoder.AddString("x"), encoder.EndRow(); },
      [&] {
        for (int k = 0; k < 5; ++k) encoder.AddNull();
        encoder.AddNull();
      },
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_THROW(bad[i](), EWireFormatError) << i;
    // After each throw the block still equals the one good row, so the partial row was discarded.
    EXPECT_EQ(encoder.Block(), good) << i;
  }
  EXPECT_EQ(encoder.RowCount(), 1);
  // 0x06 is refused; 0x01, 0x07 and 0xff pass.
  EXPECT_FALSE(TRowBlockEncoder::CanCarryAsText(std::string("\x06")));
  EXPECT_TRUE(TRowBlockEncoder::CanCarryAsText("\x01\x07 ok \xff"));
}

// The check reads eight bytes at a time; a control byte is found wherever
// it stands, and the bytes around the control range pass.
TEST(BlockEncoder, ControlBytesAreFoundAtEveryPosition) {
  // Lengths up to 25 place the byte in the first word, in later words and in a short tail. The
  // padding ('a' or 0xff) lies outside the refused set.
  for (size_t length = 1; length <= 25; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (char c : {'\x00', '\x02', '\x03', '\x04', '\x05', '\x06'}) {
        std::string text(length, 'a');
        text[at] = c;
        EXPECT_FALSE(TRowBlockEncoder::CanCarryAsText(text)) << length << " " << at << " " << int(c);
      }
      for (char c : {'\x01', '\x07', '\x7f', '\x80', '\x86', '\xff'}) {
        std::string text(length, '\xff');
        text[at] = c;
        EXPECT_TRUE(TRowBlockEncoder::CanCarryAsText(text)) << length << " " << at << " " << int(c);
      }
    }
  }
}

TEST(BlockEncoder, PacketsOfRowsAppendOnTheClient) {
  TRowBlockEncoder encoder({{"N", ftInteger, 0}});
  TLinkDBList store;
  TLinkBlobList blobs;
  BuildFieldList(DecodeFieldDefinitions(EncodeFieldDefinitions(encoder.Columns())), store);
  int32_t cursor = 0;
  for (int packet = 0; packet < 3; ++packet) {
    for (int i = 0; i < 4; ++i) {
      encoder.AddInteger(packet * 4 + i);
      encoder.EndRow();
    }
    // Packet 1 sends marker 9, which replaces the rows and sets the cursor. Packet 2 sends -1,
    // which appends. Packet 3 sends -2, which appends and leaves the cursor at -1.
    DecodeRowData(packet == 0 ? 9 : packet == 2 ? -2 : -1, encoder.Block(), store, blobs, cursor);
    // Clear is needed here: each Block() would otherwise resend earlier rows on top of the new
    // ones.
    encoder.Clear();
  }
  EXPECT_EQ(cursor, -1);
  ASSERT_EQ(store.Count(), 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(store.GetInt32(i, 0), i);
    // Row ids run from 1 to 12 across the three packets.
    EXPECT_EQ(store.GetRowId(i), i + 1);
  }
  // After Clear, nothing is left to take.
  EXPECT_EQ(encoder.TakeBlock(), "");
}

}  // namespace
}  // namespace hourglide
