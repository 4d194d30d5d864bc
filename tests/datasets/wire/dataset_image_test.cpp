/*
 * Checks the byte image SaveDataSetImage writes for a row store and its blob list, and how
 * ReadDataSetImage takes an image back. Stores are built with the shared wire test helpers, and
 * rows come either from the setters directly or from DecodeRowBlock. The image is then compared
 * byte for byte, searched for fragments, or read into a second store that already holds other
 * data. Reading must replace the target's columns, rows and blobs wholesale and stop at the
 * image's end. On any failure it must leave the target as it was.
 */
#include "datasets/wire/dataset_image.h"

#include <gtest/gtest.h>

#include "datasets/wire/block_decoder.h"
#include "datasets/wire/wire_errors.h"
#include "datasets/wire/wire_test_util.h"

namespace hourglide {
namespace {

using testing::BlobBlock;
using testing::FloatBlock;
using testing::MakeStore;
using testing::NUL;
using testing::Row;

// Each int is cast to char, so values above 127 land as the same byte pattern in the string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// One integer column holds 5 in the row with id 1, and there is one blob "ab" for field 1. The
// expected image is the field list, the row list and the blob list in that order, each led by its
// class name.
TEST(DataSetImage, ExactBytes) {
  auto store = MakeStore({{"ID", ftInteger, 0}});
  store->AppendRow(1);
  store->SetInt32(0, 0, false, 5);
  TLinkBlobList blobs;
  blobs.Add("ab", 1);
  const std::string expected = Bytes({6, 14}) + "TLinkFieldList" + Bytes({1, 2, 1, 2, 4, 2, 0, 2, 3, 6, 2}) + "ID" +
                               Bytes({0}) + Bytes({6, 11}) + "TLinkDBList" +
                               Bytes({1, 2, 1, 6, 12, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + Bytes({0}) +
                               Bytes({6, 13}) + "TLinkBlobList" + Bytes({1, 2, 1, 2, 1, 6, 2}) + "ab" + Bytes({0});
  EXPECT_EQ(SaveDataSetImage(*store, blobs), expected);
}

// A 300-byte string slot and row ids -129 and 70000 each take a value past the one-byte range, so
// the writer has to pick wider encodings.
TEST(DataSetImage, IntegerAndStringTagsBySize) {
  auto store = MakeStore({{"S", ftString, 300}});
  store->AppendRow(-129);
  store->AppendRow(70000);
  TLinkBlobList blobs;
  const std::string image = SaveDataSetImage(*store, blobs);
  // Size 300 as a 16-bit integer; row ids as 16- and 32-bit; records as long strings.
  EXPECT_NE(image.find(Bytes({2, 1, 3, 0x2c, 1, 2, 0, 2, 1, 6, 1}) + "S"), std::string::npos);
  // The row fragments are searched for anywhere in the image, so the check does not depend on how
  // long the header before the rows is.
  const std::string row1 = Bytes({3, 0x7f, 0xff, 12, 0x34, 1, 0, 0});
  const std::string row2 = Bytes({4, 0x70, 0x11, 1, 0, 12, 0x34, 1, 0, 0});
  EXPECT_NE(image.find(row1), std::string::npos);
  EXPECT_NE(image.find(row2), std::string::npos);
}

// Eight columns of mixed types get three rows decoded from row blocks, with the middle row all
// null.
TEST(DataSetImage, RoundTripKeepsColumnsRowsIdsAndBlobs) {
  auto store = MakeStore({{"Name", ftString, 12},
                          {"N", ftInteger, 0},
                          {"F", ftFloat, 0},
                          {"Memo", ftMemo, 0},
                          {"When", ftDateTime, 0},
                          {"Raw", ftBytes, 3},
                          {"Cur", ftCursor, 0},
                          {"Big", ftLargeint, 0}});
  TLinkBlobList blobs;
  DecodeRowBlock(Row({"first", "1", FloatBlock(0.1), BlobBlock(std::string(400, 'm')), FloatBlock(45000.25),
                      BlobBlock("xyz"), "", "-5"}) +
                     Row({NUL, NUL, NUL, NUL, NUL, NUL, NUL, NUL}) +
                     Row({"third", "3", FloatBlock(-2), BlobBlock("short"), "0", NUL, "", "9"}),
                 *store, blobs);
  // After this, row ids no longer match positions. The blob list loses one entry and gains one
  // that no row refers to, so blobs must be saved on their own and not through the rows.
  store->SetRowId(1, 77);
  blobs.Remove(store->GetInt32(0, 3), 4);
  blobs.Add("loose", 2);

  // Eight extra bytes follow the image. The read must return the length it consumed, image.size()
  // - 8, and leave those bytes alone.
  const std::string image = SaveDataSetImage(*store, blobs) + "trailing";
  // The target starts with its own column, row and blob, and the read must replace them rather
  // than merge with them.
  TLinkDBList loaded;
  loaded.AddColumn("old", ftInteger, 0);
  loaded.FinalizeLayout();
  loaded.AppendRow(1);
  TLinkBlobList loaded_blobs;
  loaded_blobs.Add("old", 1);
  EXPECT_EQ(ReadDataSetImage(image, loaded, loaded_blobs), image.size() - 8);

  ASSERT_EQ(loaded.Fields().Count(), store->Fields().Count());
  for (int k = 0; k < store->Fields().Count(); ++k) {
    const TLinkFieldItem& a = store->Fields()[k];
    const TLinkFieldItem& b = loaded.Fields()[k];
    EXPECT_EQ(a.FieldName, b.FieldName);
    EXPECT_EQ(a.DataType, b.DataType);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Offset, b.Offset);
    EXPECT_EQ(a.FieldNo, b.FieldNo);
  }
  EXPECT_EQ(loaded.RecordSize(), store->RecordSize());
  ASSERT_EQ(loaded.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.GetRowId(i), store->GetRowId(i));
    EXPECT_EQ(loaded.RowImage(i), store->RowImage(i));
  }
  ASSERT_EQ(loaded_blobs.Count(), blobs.Count());
  for (int i = 0; i < blobs.Count(); ++i) {
    EXPECT_EQ(loaded_blobs[i].BlobId, blobs[i].BlobId);
    EXPECT_EQ(loaded_blobs[i].FieldNo, blobs[i].FieldNo);
    EXPECT_EQ(loaded_blobs[i].Stream, blobs[i].Stream);
  }
  EXPECT_EQ(loaded_blobs.LastId(), 4);  // highest identifier 3, plus one
}

// This hand-built image uses wider integer encodings than the writer picks, and the reader must
// still find one integer column named A.
TEST(DataSetImage, ReadersAcceptAnyIntegerWidth) {
  const std::string image = Bytes({6, 1}) + "x" +
                            Bytes({1, 4, 1, 0, 0, 0, 3, 4, 0, 2, 0, 4, 3, 0, 0, 0, 12, 1, 0, 0, 0}) + "A" + Bytes({0}) +
                            Bytes({6, 0, 1, 0}) + Bytes({6, 0, 1, 0});
  TLinkDBList store;
  TLinkBlobList blobs;
  ReadDataSetImage(image, store, blobs);
  ASSERT_EQ(store.Fields().Count(), 1);
  EXPECT_EQ(store.Fields()[0].FieldName, "A");
  EXPECT_EQ(store.Fields()[0].DataType, ftInteger);
}

// Every failure below must throw and leave the prepared store and blob list exactly as they were.
TEST(DataSetImage, BadImagesRaiseAndChangeNothing) {
  auto source = MakeStore({{"S", ftString, 3}, {"M", ftMemo, 0}});
  TLinkBlobList source_blobs;
  DecodeRowBlock(Row({"abc", BlobBlock("blob")}), *source, source_blobs);
  const std::string image = SaveDataSetImage(*source, source_blobs);

  TLinkDBList store;
  store.AddColumn("keep", ftInteger, 0);
  store.FinalizeLayout();
  store.AppendRow(42);
  TLinkBlobList blobs;
  blobs.Add("kept", 1);
  auto unchanged = [&] {
    EXPECT_EQ(store.Fields().Count(), 1);
    EXPECT_EQ(store.GetRowId(0), 42);
    EXPECT_EQ(blobs.Count(), 1);
  };

  // Every proper prefix of a valid image, from empty up to one byte short, must be refused. So
  // nothing may be applied before the whole image has been read.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    EXPECT_THROW(ReadDataSetImage(image.substr(0, cut), store, blobs), EReadError) << cut;
    unchanged();
  }
  // Corrupt but complete images must fail with this specific message, not just any read error.
  auto expect_invalid = [&](std::string bad) {
    try {
      ReadDataSetImage(bad, store, blobs);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Invalid property value");
    }
    unchanged();
  };
  std::string bad = image;
  bad[0] = 7;  // class name with an unknown tag
  expect_invalid(bad);
  bad = image;
  bad[17] = 5;  // FieldNo with an unknown integer tag
  expect_invalid(bad);
  bad = image;
  bad[16] = 2;  // no list start
  expect_invalid(bad);
  bad = image;
  bad[20] = 4;  // string size 3 given as 4 (the offsets no longer match)
  expect_invalid(bad);
  bad = image;
  bad[24] = 40;  // a type code outside the type list
  expect_invalid(bad);
  // A record of another length than the layout's.
  auto other = MakeStore({{"S", ftString, 4}, {"M", ftMemo, 0}});
  other->AppendRow(1);
  std::string other_image = SaveDataSetImage(*other, source_blobs);
  // Stepping back two bytes from the class name lands on the bytes that lead it, as in ExactBytes.
  // The spliced image keeps this image's field list and takes the other image's rows, whose
  // records are one byte longer.
  const size_t fields_end = other_image.find("TLinkDBList") - 2;
  expect_invalid(image.substr(0, image.find("TLinkDBList") - 2) + other_image.substr(fields_end));
}

}  // namespace
}  // namespace hourglide
