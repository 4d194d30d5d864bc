/*
 * Tests the row store's layout, typed cell access and row bookkeeping, the blob list, and the
 * day-number and time-stamp conversions. A store first gets its columns; FinalizeLayout then fixes
 * each column's slot size, offset and field number and the per-row null map. Only after that are
 * rows appended and cells read or written. Each cell setter takes a null flag that also updates
 * the row's null bit. Bad indices or mismatched slot types raise without touching the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/wire/time_stamp.h"
#include "datasets/wire/wire_errors.h"
#include "datasets/wire/wire_test_util.h"

namespace hourglide {
namespace {

using testing::MakeStore;

// The word is copied with memcpy because the null map address need not be aligned for a uint32_t.
uint32_t NullWord(TLinkDBList& store, int row, int word) {
  uint32_t w;
  std::memcpy(&w, store.NullMapAddress(row) + 4 * word, 4);
  return w;
}

// Every listed type is added with size 7, so the expected slots show which types keep the
// requested size and which use a fixed size or none.
TEST(RowLayout, SlotsOffsetsAndNullMap) {
  TLinkDBList store;
  const TFieldType types[] = {
      ftString,     ftSmallint, ftInteger,     ftWord,     ftBoolean,   ftFloat,      ftCurrency,  ftBCD,     ftDate,
      ftTime,       ftDateTime, ftBytes,       ftVarBytes, ftAutoInc,   ftBlob,       ftMemo,      ftGraphic, ftFmtMemo,
      ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor,   ftFixedChar, ftWideString, ftLargeint,  ftADT,     ftArray,
      ftReference,  ftDataSet,  ftOraBlob,     ftOraClob,  ftVariant,   ftInterface,  ftIDispatch, ftGuid};
  // Slot sizes in column order; a zero marks a type that takes no room in the record.
  const int32_t slot[] = {7, 2, 4, 2, 2, 8, 8, 8, 8, 4, 8, 7, 4, 4, 4, 4, 4, 4,
                          0, 0, 4, 0, 7, 7, 8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 7};
  int32_t offset = 0;
  for (TFieldType t : types) store.AddColumn("c", t, 7);
  store.FinalizeLayout();
  for (int k = 0; k < store.Fields().Count(); ++k) {
    EXPECT_EQ(store.Fields()[k].Size, slot[k]) << k;
    EXPECT_EQ(store.Fields()[k].Offset, offset) << k;
    // Field numbers count from 1, while column indices count from 0.
    EXPECT_EQ(store.Fields()[k].FieldNo, k + 1);
    offset += slot[k];
  }
  // 35 columns: two words in use plus the spare one.
  EXPECT_EQ(store.DataSize(), offset);
  // 35 / 32 is 1, plus 2 gives 3 words, and the record adds 4 bytes for each of them.
  EXPECT_EQ(store.NullMapWords(), 35 / 32 + 2);
  EXPECT_EQ(store.NullMapOffset(), offset + 1);
  EXPECT_EQ(store.RecordSize(), offset + 4 * 3);

  store.AppendRow(1);
  // A fresh row has every bit clear; a set bit marks a column that holds a value.
  EXPECT_EQ(NullWord(store, 0, 0), 0u);
  store.SetInt32(0, 2, false, 5);
  store.SetString(0, 34, false, "x");
  // Column 2 sets bit 2 of word 0, and column 34 sets bit 34 - 32 = 2 of word 1.
  EXPECT_EQ(NullWord(store, 0, 0), 1u << 2);
  EXPECT_EQ(NullWord(store, 0, 1), 1u << 2);
  // Writing with the null flag clears that bit again without touching the other columns' bits.
  store.SetInt32(0, 2, true, 0);
  EXPECT_EQ(NullWord(store, 0, 0), 0u);
  EXPECT_FALSE(store.IsNull(0, 34));
}

// Two 40 MiB string slots are refused together when the layout is fixed, not when the columns are
// added.
TEST(RowLayout, TooLargeARecordIsRefused) {
  TLinkDBList store;
  store.AddColumn("a", ftString, 40 << 20);
  store.AddColumn("b", ftString, 40 << 20);
  EXPECT_THROW(store.FinalizeLayout(), EWireFormatError);
}

TEST(RowStore, StringStoresStayInsideTheirSlot) {
  auto store = MakeStore({{"S", ftString, 3}, {"I", ftInteger, 0}});
  store->AppendRow(1);
  store->SetInt32(0, 1, false, 0x01020304);
  // Six characters written into a three-byte slot keep "abc", and the integer stored after the
  // slot must not be overwritten.
  store->SetString(0, 0, false, "abcdef");
  EXPECT_EQ(store->GetString(0, 0), "abc");
  EXPECT_EQ(store->GetInt32(0, 1), 0x01020304);
  store->SetString(0, 0, false, "z");
  // A shorter string leaves the rest of the slot zero-filled.
  EXPECT_EQ(store->GetBytes(0, 0), std::string("z\0\0", 3));
  store->SetString(0, 0, true, "");
  EXPECT_TRUE(store->IsNull(0, 0));
  EXPECT_FALSE(store->IsNull(0, 1));
}

// Each bad call must throw with its own message and leave the only row's bytes unchanged.
TEST(RowStore, OutOfRangeAccessRaisesAndChangesNothing) {
  auto store = MakeStore({{"S", ftString, 3}, {"I", ftSmallint, 0}});
  store->AppendRow(1);
  const std::string before = store->RowImage(0);
  auto expect_assertion = [&](auto&& call, const char* text) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  expect_assertion([&] { store->SetInt32(1, 0, false, 1); }, "Assertion failure");
  expect_assertion([&] { store->SetInt32(-1, 0, false, 1); }, "Assertion failure");
  expect_assertion([&] { store->SetString(0, 2, false, "x"); }, "Assertion failure");
  // SetInt32 needs a 4-byte slot, so a Smallint column is refused.
  expect_assertion([&] { store->SetInt32(0, 1, false, 1); }, "Assertion failure");  // 2-byte slot
  expect_assertion([&] { store->GetAsFloat(0, 1); }, "Assertion failure");          // wrong family
  expect_assertion([&] { store->DeleteRow(3); }, "Assertion failure");
  std::string buffer(store->RecordSize(), 'x');
  // A buffer copy is refused for a row past the end and for a buffer one byte shorter than the
  // record.
  expect_assertion([&] { store->CopyBufferToRow(1, buffer); }, "GetFromBuffer Out of range");
  expect_assertion([&] { store->CopyBufferToRow(0, buffer.substr(1)); }, "GetFromBuffer Out of range");
  expect_assertion([&] { store->CopyRowToBuffer(-1, buffer.data(), buffer.size()); }, "GetFromBuffer Out of range");
  EXPECT_EQ(store->RowImage(0), before);

  // Unlike CopyRowToBuffer, the copy into a row takes any negative index as row 0, so the x-filled
  // buffer becomes row 0's whole image.
  store->CopyBufferToRow(-5, buffer);  // a negative index counts as 0
  EXPECT_EQ(store->RowImage(0), buffer);
}

// The highest RowId is kept as rows change; it must follow the row that held
// it being deleted or renumbered downwards, and a cleared store.
TEST(RowStore, HighestRowIdFollowsChanges) {
  // Trace: 3, 9, 7 gives 9; dropping 9 gives 7; renaming that 7 to 2 leaves 3; 11 beats 3. An
  // empty store reports 0, and after that a single -4 wins even though it is below 0.
  auto store = MakeStore({{"I", ftInteger, 0}});
  for (int32_t id : {3, 9, 7}) store->AppendRow(id);
  EXPECT_EQ(store->HighestRowId(), 9);
  store->DeleteRow(1);
  EXPECT_EQ(store->HighestRowId(), 7);
  store->SetRowId(1, 2);
  EXPECT_EQ(store->HighestRowId(), 3);
  store->SetRowId(0, 11);
  EXPECT_EQ(store->HighestRowId(), 11);
  store->Clear();
  EXPECT_EQ(store->HighestRowId(), 0);
  store->AppendRow(-4);
  EXPECT_EQ(store->HighestRowId(), -4);
}

// InsertRow takes a position and an id and returns where the row went. Positions past the end
// append and negative ones insert at the front, giving ids 5, 10, 20, 30, 40.
TEST(RowStore, RowsAndRowIds) {
  auto store = MakeStore({{"I", ftInteger, 0}});
  EXPECT_EQ(store->HighestRowId(), 0);
  EXPECT_EQ(store->InsertRow(5, 10), 0);  // empty store: appended
  store->AppendRow(30);
  EXPECT_EQ(store->InsertRow(1, 20), 1);
  EXPECT_EQ(store->InsertRow(99, 40), 3);
  EXPECT_EQ(store->InsertRow(-3, 5), 0);
  // Each row's cell keeps its original id, so the cell values show which records survive later
  // moves.
  for (int i = 0; i < store->Count(); ++i) store->SetInt32(i, 0, false, store->GetRowId(i));
  EXPECT_EQ(store->GetRowId(0), 5);
  EXPECT_EQ(store->GetRowId(2), 20);
  // Out-of-range rows read as id 0 instead of raising.
  EXPECT_EQ(store->GetRowId(5), 0);
  EXPECT_EQ(store->GetRowId(-1), 0);
  EXPECT_EQ(store->HighestRowId(), 40);
  EXPECT_EQ(store->FindRowId(30), 3);
  EXPECT_EQ(store->FindRowId(31), -1);
  store->SetRowId(9, 1);  // ignored
  store->SetRowId(0, 50);
  EXPECT_EQ(store->HighestRowId(), 50);

  // This removes id 10, and row 1 then holds the record whose cell is 20.
  store->DeleteRow(1);
  ASSERT_EQ(store->Count(), 4);
  EXPECT_EQ(store->GetInt32(1, 0), 20);
  // A record freed by a delete comes back all zero, all null.
  const int fresh = store->AppendRow(60);
  EXPECT_TRUE(store->IsNull(fresh, 0));
  EXPECT_EQ(store->GetInt32(fresh, 0), 0);

  // FinalizeLayout keeps the rows only when the record size stays the same.
  store->FinalizeLayout();  // same record size: rows stay
  EXPECT_EQ(store->Count(), 5);
  store->AddColumn("J", ftInteger, 0);
  store->FinalizeLayout();  // new record size: rows go
  EXPECT_EQ(store->Count(), 0);
}

TEST(RowStore, ManyRowsKeepTheirOwnRecords) {
  auto store = MakeStore({{"I", ftInteger, 0}, {"S", ftString, 100}});
  for (int i = 0; i < 5000; ++i) {
    const int row = store->AppendRow(i + 1);
    store->SetInt32(row, 0, false, i);
    store->SetString(row, 1, false, std::to_string(i));
  }
  // Deleting index i / 2 after each earlier delete removes every even value, leaving the 2500 odd
  // ones in order.
  for (int i = 0; i < 5000; i += 2) store->DeleteRow(i / 2);
  for (int i = 0; i < store->Count(); ++i) {
    EXPECT_EQ(store->GetInt32(i, 0), 2 * i + 1);
    EXPECT_EQ(store->GetString(i, 1), std::to_string(2 * i + 1));
  }
}

TEST(RowStore, TypedFamilies) {
  auto store = MakeStore({{"W", ftWord, 0},
                          {"B", ftBoolean, 0},
                          {"L", ftLargeint, 0},
                          {"F", ftCurrency, 0},
                          {"D", ftDate, 0},
                          {"T", ftTime, 0},
                          {"DT", ftDateTime, 0}});
  store->AppendRow(1);
  // 65535 fits a Word slot, so it comes back unsigned rather than as -1.
  store->SetAsInteger(0, 0, false, 65535);
  EXPECT_EQ(store->GetAsInteger(0, 0), 65535);
  store->SetAsBoolean(0, 1, false, true);
  // True is stored as the 16-bit value -1.
  EXPECT_EQ(store->GetInt16(0, 1), -1);
  EXPECT_TRUE(store->GetAsBoolean(0, 1));
  store->SetAsInteger(0, 2, false, INT64_MIN);
  EXPECT_EQ(store->GetAsInteger(0, 2), INT64_MIN);
  store->SetAsFloat(0, 3, false, 12.25);
  EXPECT_EQ(store->GetAsFloat(0, 3), 12.25);

  // A day number with a time of day and a fraction of a millisecond.
  const TDateTime moment = 45321 + (13 * 3600 + 5 * 60 + 7) / 86400.0 + 0.123 / 86400;
  store->SetAsDateTime(0, 4, false, moment);
  store->SetAsDateTime(0, 5, false, moment);
  store->SetAsDateTime(0, 6, false, moment);
  // The Date column keeps the whole day, offset by DateDelta, and drops the time. The Time column
  // keeps only the fraction, and the DateTime column keeps both.
  EXPECT_EQ(store->GetInt32(0, 4), 45321 + DateDelta);
  EXPECT_EQ(store->GetAsDateTime(0, 4), 45321);
  EXPECT_NEAR(store->GetAsDateTime(0, 5), moment - 45321, 1e-9);
  EXPECT_NEAR(store->GetAsDateTime(0, 6), moment, 1e-9);
  // Day 0 is stored as a plain 0 double and read back as 0.
  store->SetAsDateTime(0, 6, false, 0);
  EXPECT_EQ(store->GetDouble(0, 6), 0);
  EXPECT_EQ(store->GetAsDateTime(0, 6), 0);
}

TEST(TimeStamp, DayNumberConversion) {
  struct Case {
    double day_number;
    int32_t date;
    int32_t time;
  };
  // The time part is the absolute fraction, so -1.25 becomes day DateDelta - 1 plus a quarter day,
  // not two days back plus three quarters. For 2958465.999999, 0.999999 * 86400000 = 86399913.6
  // ms, which rounds to 86399914.
  const Case cases[] = {
      {0, DateDelta, 0},
      {1.5, DateDelta + 1, MSecsPerDay / 2},
      {-1.25, DateDelta - 1, MSecsPerDay / 4},
      {-693593, 1, 0},                                  // 1 January of year 1
      {2958465.999999, 2958465 + DateDelta, 86399914},  // 31 December 9999, rounded to the millisecond
      {45291, 45291 + DateDelta, 0},                    // whole days, on both sides of the short cut's bound
      {-99999999, DateDelta - 99999999, 0},
      {150000000, DateDelta + 150000000, 0},
  };
  for (const Case& c : cases) {
    TTimeStamp stamp;
    ASSERT_TRUE(DayNumberToTimeStamp(c.day_number, stamp)) << c.day_number;
    EXPECT_EQ(stamp.Date, c.date) << c.day_number;
    EXPECT_EQ(stamp.Time, c.time) << c.day_number;
    // Going through milliseconds and back must give the same stamp.
    EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(stamp)).Date, stamp.Date);
    EXPECT_EQ(MSecsToTimeStamp(TimeStampToMSecs(stamp)).Time, stamp.Time);
  }
  TTimeStamp stamp;
  EXPECT_EQ(TimeStampToDateTime(TTimeStamp{MSecsPerDay / 4, DateDelta - 1}), -1.25);
  // NaN and day numbers of a trillion either way are refused instead of filling the stamp.
  EXPECT_FALSE(DayNumberToTimeStamp(NAN, stamp));
  EXPECT_FALSE(DayNumberToTimeStamp(1e12, stamp));
  EXPECT_FALSE(DayNumberToTimeStamp(-1e12, stamp));
}

// Identifiers start at 1 on an empty list, and each Add returns the new one.
TEST(BlobStore, IdentifiersAndLookups) {
  TLinkBlobList blobs;
  EXPECT_EQ(blobs.LastId(), 0);
  EXPECT_EQ(blobs.Add("a", 1), 1);
  EXPECT_EQ(blobs.Add("b", 2), 2);
  // Find takes an identifier and a field number and returns a position; with the other field
  // number it finds nothing.
  EXPECT_EQ(blobs.Find(2, 2), 1);
  EXPECT_EQ(blobs.Find(2, 1), -1);
  EXPECT_EQ(blobs.StreamOf(1, 2), nullptr);
  EXPECT_TRUE(blobs.Remove(1, 1));
  EXPECT_FALSE(blobs.Remove(1, 1));
  EXPECT_EQ(blobs.Count(), 1);
  // Removing the first entry moves the second to position 0.
  EXPECT_EQ(blobs.Find(2, 2), 0);
  EXPECT_EQ(*blobs.StreamOf(2, 2), "b");
  *blobs.MutableStreamOf(2, 2) = "bb";
  EXPECT_EQ(blobs[0].Stream, "bb");
  // Indexing past the end throws rather than returning an entry.
  EXPECT_THROW(blobs[1], EListError);

  // When the counter meets the last entry's identifier, the new one skips it.
  blobs.Clear();
  // After id 4 is loaded and loading is finished, LastId is the highest loaded id plus one.
  blobs.AppendLoaded(4, 1, "x");
  blobs.FinishLoading();
  EXPECT_EQ(blobs.LastId(), 5);
  blobs.AppendLoaded(6, 1, "y");  // last entry now carries counter + 1
  // Add returns 7, after which LastId reads 6, and the next Add continues at 8.
  EXPECT_EQ(blobs.Add("z", 1), 7);
  EXPECT_EQ(blobs.LastId(), 6);
  EXPECT_EQ(blobs.Add("w", 1), 8);
}

// Equal identifier and field pairs are both kept. Lookups and removal act on the earliest one, so
// removing it exposes the second.
TEST(BlobStore, DuplicateKeysFindTheFirstEntry) {
  TLinkBlobList blobs;
  blobs.AppendLoaded(3, 1, "first");
  blobs.AppendLoaded(3, 1, "second");
  blobs.FinishLoading();
  EXPECT_EQ(*blobs.StreamOf(3, 1), "first");
  EXPECT_TRUE(blobs.Remove(3, 1));
  EXPECT_EQ(*blobs.StreamOf(3, 1), "second");
}

TEST(BlobStore, ManyRemovalsStayConsistent) {
  TLinkBlobList blobs;
  std::vector<int32_t> ids;
  // Fields cycle through 1, 2 and 3. Every third entry, 334 in all, is removed, leaving 666.
  for (int i = 0; i < 1000; ++i) ids.push_back(blobs.Add(std::to_string(i), 1 + i % 3));
  for (int i = 0; i < 1000; i += 3) EXPECT_TRUE(blobs.Remove(ids[i], 1 + i % 3));
  for (int i = 0; i < 1000; ++i) {
    const std::string* s = blobs.StreamOf(ids[i], 1 + i % 3);
    if (i % 3 == 0) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(*s, std::to_string(i));
    }
  }
  EXPECT_EQ(blobs.Count(), 666);
  // Entry "0" was removed, so "1" comes first and removal kept the insertion order.
  EXPECT_EQ(blobs[0].Stream, "1");
}

}  // namespace
}  // namespace hourglide
