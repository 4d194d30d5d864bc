// The text table data set over real files in a fresh folder.
#include "reports/data/text_table.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "datasets/engine/database_error.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using ::testing::ElementsAre;
using test::TempDir;

// The loop ends at Eof, so any test that reads the current row afterwards must move the cursor
// first.
std::vector<std::string> Column(TTextTable& table, const std::string& field) {
  std::vector<std::string> values;
  for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
  return values;
}

class TextTableTest : public ::testing::Test {
 protected:
  // Always the same path, so a later call rewrites the file the table is already set to.
  std::string File(const std::string& text) {
    const std::string path = dir.File("table.txt");
    TempDir::Write(path, text);
    return path;
  }
  void OpenOn(const std::string& text) {
    table.SetFileName(File(text));
    table.Open();
  }

  TempDir dir;
  TTextTable table{"TextTable1"};
};

TEST_F(TextTableTest, HeaderNamesTheTextFieldsAndSizesFollowTheData) {
  OpenOn("Key\tName\tTotal\r\nE1\tAnn Smithson\t7.50\r\nE22\t\t12.00\r\n");
  ASSERT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.RecordCount(), 2);
  // Longest text of the column, header included, plus five.
  EXPECT_EQ(table.FieldByName("Key").Size(), 8);
  EXPECT_EQ(table.FieldByName("Name").Size(), 17);
  EXPECT_EQ(table.FieldByName("Total").Size(), 10);
  for (TField* f : table.Fields()) EXPECT_EQ(f->DataType(), ftString);
  EXPECT_THAT(Column(table, "Key"), ElementsAre("E1", "E22"));
  // Field lookup by name ignores case: "total" finds Total.
  EXPECT_THAT(Column(table, "total"), ElementsAre("7.50", "12.00"));
  // A cell without text is null and reads as an empty text.
  table.Last();
  EXPECT_TRUE(table.FieldByName("Name").IsNull());
  EXPECT_EQ(table.FieldByName("Name").AsString(), "");
  // A string field still converts "12.00" to a number.
  EXPECT_DOUBLE_EQ(table.FieldByName("Total").AsFloat(), 12.0);
}

TEST_F(TextTableTest, HeaderOnlyOpensWithFieldsAndNoRows) {
  OpenOn("A\tB\r\n");
  EXPECT_EQ(table.FieldCount(), 2);
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(table.RecordCount(), 0);
  // RecNo is 0 when there are no rows.
  EXPECT_EQ(table.RecNo(), 0);
}

TEST_F(TextTableTest, ReadingStopsAtTheFirstBlankLine) {
  // Plain LF line ends are accepted, and "r3" after the blank line is never read.
  OpenOn("A\nr1\n\nr3\n");
  EXPECT_THAT(Column(table, "A"), ElementsAre("r1"));
}

TEST_F(TextTableTest, ShortLinesReadMissingCellsAsEmptyAndLongLinesAreCut) {
  // Cells beyond a line's end read as empty, and cells past the third header column are dropped.
  OpenOn("A\tB\tC\r\n1\r\n1\t2\r\n1\t2\t3\t4\t5\r\n");
  EXPECT_THAT(Column(table, "A"), ElementsAre("1", "1", "1"));
  EXPECT_THAT(Column(table, "B"), ElementsAre("", "2", "2"));
  EXPECT_THAT(Column(table, "C"), ElementsAre("", "", "3"));
}

TEST_F(TextTableTest, LinesLongerThanAFixedBufferAreReadWhole) {
  const std::string wide(5000, 'x');
  OpenOn("A\tB\r\n" + wide + "\tend\r\n");
  EXPECT_EQ(table.FieldByName("A").AsString(), wide);
  EXPECT_EQ(table.FieldByName("B").AsString(), "end");
}

TEST_F(TextTableTest, MissingFileOpensEmptyWithoutFields) {
  // No file at the path: the table still opens, with no fields, and closing creates no file.
  table.SetFileName(dir.File("none.txt"));
  table.Open();
  EXPECT_TRUE(table.Active());
  EXPECT_EQ(table.FieldCount(), 0);
  EXPECT_TRUE(table.Eof());
  table.Close();
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.txt")));
}

TEST_F(TextTableTest, BrowsingWithoutChangesLeavesTheFileUntouched) {
  // LF line ends and lines after the blank one: a rewrite would show.
  const std::string text = "A;B\nx;1\ny;2\n\nlater\n";
  table.SetDivChar(';');
  OpenOn(text);
  EXPECT_THAT(Column(table, "B"), ElementsAre("1", "2"));
  table.Last();
  table.Prior();
  // Edit followed by Cancel posts nothing, so Close leaves the file alone. A rewrite would turn
  // the LF ends into CrLf and lose "later".
  table.Edit();
  table.Cancel();
  table.Close();
  EXPECT_EQ(TempDir::Read(table.FileName()), text);
}

TEST_F(TextTableTest, PostedChangesAreWrittenOnCloseWithCrLf) {
  OpenOn("Key\tValue\nb\t2\nd\t4\n");
  table.Append();
  table.FieldByName("Key").SetAsString("e");
  table.FieldByName("Value").SetAsString("5");
  table.Post();
  table.First();
  // RecNo then being 1 shows the new row was placed before the old first row.
  table.Insert();  // before the current (first) row
  table.FieldByName("Key").SetAsString("a");
  table.Post();
  EXPECT_EQ(table.RecNo(), 1);
  table.Next();
  table.Next();  // d
  table.Edit();
  table.FieldByName("Value").SetAsString("44");
  table.Post();
  table.Prior();  // b
  // Deleting b moves the cursor to the row after it, d.
  table.Delete();
  EXPECT_EQ(table.FieldByName("Key").AsString(), "d");
  EXPECT_THAT(Column(table, "Key"), ElementsAre("a", "d", "e"));
  EXPECT_TRUE(table.Changed());
  table.Close();
  // The header is written again, the row "a" without a Value gets an empty cell, and every line
  // ends in CrLf.
  EXPECT_EQ(TempDir::Read(table.FileName()), "Key\tValue\r\na\t\r\nd\t44\r\ne\t5\r\n");
}

TEST_F(TextTableTest, WrittenTextIsCutToTheFieldSize) {
  OpenOn("Key\nab\n");  // size 3 + 5 = 8
  table.Edit();
  table.FieldByName("Key").SetAsString("0123456789");
  // The text is cut when it is set, before Post, to the 8-character size.
  EXPECT_EQ(table.FieldByName("Key").AsString(), "01234567");
  table.Post();
  // Grid row 0 is the first data row, because the header is not a grid row.
  EXPECT_EQ(table.Grid().Cell(0, 0), "01234567");
}

TEST_F(TextTableTest, DeletingTheLastRowStepsBackAndEmptiesCleanly) {
  OpenOn("K\n1\n2\n");
  table.Last();
  table.Delete();
  // Deleting the last row moves the cursor back to the row before it.
  EXPECT_EQ(table.FieldByName("K").AsString(), "1");
  table.Delete();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.RecordCount(), 0);
  table.Close();
  // Once all rows are gone, only the header is written.
  EXPECT_EQ(TempDir::Read(table.FileName()), "K\r\n");
}

TEST_F(TextTableTest, BookmarksAreRowIdentifiers) {
  OpenOn("K\n1\n2\n3\n");
  table.Next();
  const TBookmark second = table.GetBookmark();
  const TBookmark first = [&] {
    table.First();
    return table.GetBookmark();
  }();
  table.GotoBookmark(second);
  EXPECT_EQ(table.FieldByName("K").AsString(), "2");
  // Bookmarks stay row identifiers across moves, and RecNo counts from 1.
  EXPECT_EQ(table.RecNo(), 2);
  table.Append();
  table.FieldByName("K").SetAsString("4");
  table.Post();
  const TBookmark fourth = table.GetBookmark();
  // The appended row gets identifier 4, one past the three rows read from the file.
  EXPECT_EQ(fourth, TBookmark(4));
  table.GotoBookmark(first);
  table.Delete();
  EXPECT_FALSE(table.BookmarkValid(first));
  // A deleted row's bookmark is no longer valid and going to it raises, while the appended row's
  // bookmark still works after the deletion.
  EXPECT_THROW(table.GotoBookmark(first), EDatabaseError);
  table.GotoBookmark(fourth);
  EXPECT_EQ(table.FieldByName("K").AsString(), "4");
}

TEST_F(TextTableTest, WithoutKeepDataCloseEmptiesAndTheNextOpenReadsTheFileAgain) {
  // With KeepData false, Close discards the grid and the field names, so the next Open must read
  // the file again.
  table.KeepData = false;
  OpenOn("K\nold\n");
  table.Close();
  EXPECT_TRUE(table.Grid().Empty());
  EXPECT_TRUE(table.FieldNames().empty());
  // Same path, so the reopen sees new contents with a second column.
  File("K\tL\nnew\tx\n");
  table.Open();
  EXPECT_EQ(table.FieldCount(), 2);
  EXPECT_THAT(Column(table, "K"), ElementsAre("new"));
}

TEST_F(TextTableTest, KeepDataHoldsTheRowsWhenTheFileIsGone) {
  // KeepData is left at its default here, which keeps the rows across Close.
  OpenOn("K\nkept\n");
  table.Close();
  std::filesystem::remove(table.FileName());
  // The file is gone, so the rows held from the last open are used.
  table.Open();
  EXPECT_THAT(Column(table, "K"), ElementsAre("kept"));
}

TEST_F(TextTableTest, FailedWriteOnCloseIsReportedAndTheTableStillCloses) {
  OpenOn("K\n1\n");
  table.Append();
  table.FieldByName("K").SetAsString("2");
  table.Post();
  std::filesystem::remove(table.FileName());
  // A folder at the file's path makes the write on Close fail.
  std::filesystem::create_directory(table.FileName());  // no file can be written there
  // Close raises, but the table is closed all the same.
  EXPECT_THROW(table.Close(), Exception);
  EXPECT_FALSE(table.Active());
  // The rows stay in memory (KeepData) and are written at the next close.
  std::filesystem::remove(table.FileName());
  table.Open();
  EXPECT_THAT(Column(table, "K"), ElementsAre("1", "2"));
  table.Close();
  // The rows are still written on this later close, with CrLf ends.
  EXPECT_EQ(TempDir::Read(table.FileName()), "K\r\n1\r\n2\r\n");
}

}  // namespace
}  // namespace hourglide
