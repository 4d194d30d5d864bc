/*
 * Checks that TUpdateStatementGenerator turns the pending changes of a cached TLink2AuditDataset
 * into SQL lines, wrapped in "BEGIN TRANSACTION" and "COMMIT". The fixture loads two users as
 * starting data, then switches to cached updates so that only later edits produce statements. The
 * target sends those edits to table Users, keyed on LoginID. Each test changes rows through
 * stampLogin or direct edits, then reads the lines from generate(). Pending changes pile up
 * between generate() calls, so a second call repeats the statements from the first.
 */
#include "datasets/sql/sql_statements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/date_helpers.h"

namespace hourglide {
namespace {

using ::testing::ElementsAre;

const TDateTime kOld = EncodeDate(2003, 12, 1) + EncodeTime(8, 0, 0);
const TDateTime kNew = EncodeDate(2004, 1, 5) + EncodeTime(14, 30, 0);

class UsersTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplyHourglideSQLSettings(settings);
    users.AddFieldDefinition("LoginID", ftString, 30);
    users.AddFieldDefinition("LastIn", ftDateTime, 0);
    users.AddFieldDefinition("LastOut", ftDateTime, 0);
    users.SetUpdateMethod(umManual);
    users.Open();
    // jdoe's LastOut is 12 hours after LastIn; mary's LastOut is null. The login tests below rely
    // on this difference.
    users.AppendRecord({Variant("jdoe"), Variant::FromDateTime(kOld), Variant::FromDateTime(kOld + 0.5)});
    users.AppendRecord({Variant("mary"), Variant::FromDateTime(kOld), Variant()});
    // Rows appended under umManual are the base state, so they never appear as inserts. Only edits
    // made after this switch and the delta dataset are turned into statements.
    users.SetUpdateMethod(umCached);
    users.CreateDeltaDataSet();
    target.UpdateTableName = "Users";
    target.PrimeFields = {"LoginID"};
  }

  // Blobs are cleared first, so blobs.Count() reflects only this run. Passing nullptr drops the
  // application's date syntax, and values are then spelled by the date-time mask.
  std::vector<std::string> generate(TSQLCustomFieldSyntax custom = HourglideDateSQLSyntax) {
    blobs.Clear();
    TUpdateStatementGenerator gen(users, target, &settings, custom);
    return gen.Generate(blobs);
  }

  // Edits the row if the login exists, otherwise appends it. LastIn is set to kNew and LastOut is
  // cleared. StampInsertedRow runs after every post, including edits.
  void stampLogin(const std::string& login) {
    if (users.Locate("LoginID", Variant(login), {}))
      users.Edit();
    else
      users.Append();
    users.FieldByName("LoginID").SetAsString(login);
    users.FieldByName("LastIn").SetAsDateTime(kNew);
    users.FieldByName("LastOut").Clear();
    users.Post();
    users.StampInsertedRow();
  }

  TLinkSQLSettings settings;
  TLink2AuditDataset users{"tblUsers"};
  TUpdateTarget target;
  TLinkParamList blobs;
};

TEST_F(UsersTable, LoginOfKnownUserUpdatesTheRow) {
  stampLogin("jdoe");
  EXPECT_THAT(generate(), ElementsAre("BEGIN TRANSACTION",
                                      "UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00',"
                                      "Users.\"LastOut\" = NULL  Where Users.\"LoginID\" = 'jdoe'",
                                      "COMMIT"));
  // LastOut was already empty: only LastIn is written
  stampLogin("mary");
  // Index 2, not 1: jdoe's pending update from above is still emitted at index 1, because
  // generate() does not consume the changes.
  EXPECT_EQ(generate()[2],
            "UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00'  Where Users.\"LoginID\" = 'mary'");
  EXPECT_EQ(blobs.Count(), 0);
}

TEST_F(UsersTable, LoginOfNewUserInsertsTheRow) {
  stampLogin("O'Brien");
  // The single quote in O'Brien is doubled. LastOut was never set on the new row, so it is left
  // out of the column list, and a "\r" comes before Values.
  EXPECT_THAT(generate(), ElementsAre("BEGIN TRANSACTION",
                                      "Insert Into Users (\"LoginID\",\"LastIn\")\r"
                                      " Values ('O''Brien','2004-01-05 14:30:00')",
                                      "COMMIT"));
}

// The rename followed by Delete yields only a DELETE, and its key is the value from before the
// edit ('jdoe'), not 'renamed'.
TEST_F(UsersTable, DeleteComparesTheOldKey) {
  users.Locate("LoginID", Variant("jdoe"), {});
  users.Edit();
  users.FieldByName("LoginID").SetAsString("renamed");
  users.Post();
  users.Delete();
  EXPECT_THAT(generate(), ElementsAre("BEGIN TRANSACTION",
                                      "DELETE FROM Users  Where Users.\"LoginID\" = 'jdoe'", "COMMIT"));
}

// Writing LastIn's current value back counts as no change, and an insert deleted before generate()
// cancels out, so only the transaction wrapper is left.
TEST_F(UsersTable, UnchangedEditAndInsertThenDeleteWriteNothing) {
  users.Locate("LoginID", Variant("jdoe"), {});
  users.Edit();
  users.FieldByName("LastIn").SetAsDateTime(kOld);
  users.Post();
  users.Append();
  users.FieldByName("LoginID").SetAsString("temp");
  users.Post();
  users.StampInsertedRow();
  users.Delete();
  EXPECT_THAT(generate(), ElementsAre("BEGIN TRANSACTION", "COMMIT"));
}

TEST_F(UsersTable, SemicolonsAndWhereVariants) {
  // One option adds a ";" to each statement; the other makes a comparison with an old null read
  // "IS NULL" rather than "= NULL".
  settings.SQLOptions |= SQLOption(ssTerminateWithSemiColon) | SQLOption(ssUseISInNullCompares);
  stampLogin("mary");
  stampLogin("new");
  // without the application's handler the date-time mask spells the values
  auto lines = generate(nullptr);
  // Four lines: BEGIN, mary's update, the insert of "new", COMMIT.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00'  Where Users.\"LoginID\" = 'mary';");
  EXPECT_EQ(lines[2], "Insert Into Users (\"LoginID\",\"LastIn\")\r Values ('new','2004-01-05 14:30:00');");

  // every non-blob column, with IS for the old null; the cut leaves one blank
  target.UpdateMode = upWhereAll;
  // upWhereAll compares the key plus every other column's old value: LastIn at kOld and LastOut,
  // which was null, as IS NULL.
  EXPECT_EQ(generate()[1],
            "UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00'  Where Users.\"LoginID\" = 'mary' AND "
            "Users.\"LastIn\" = '2003-12-01 08:00:00' AND Users.\"LastOut\" IS NULL ;");
  target.UpdateMode = upWhereChanged;
  // upWhereChanged adds only the columns whose values changed, so here only LastIn's old value is
  // added.
  EXPECT_EQ(generate()[1],
            "UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00'  Where Users.\"LoginID\" = 'mary' AND "
            "Users.\"LastIn\" = '2003-12-01 08:00:00' ;");
  target.UpdateMode = upWhereKeyOnly;
  target.PrimeFields.clear();
  // With key-only mode and no prime fields, nothing follows Where.
  EXPECT_EQ(generate()[1], "UPDATE Users SET Users.\"LastIn\" = '2004-01-05 14:30:00'  Where ;");
}

// These settings never pass through ApplyHourglideSQLSettings and no date syntax is given, so
// column names come out unquoted, unlike in the Users fixture.
TEST(UpdateStatements, WritableColumns) {
  TLinkSQLSettings settings;
  TLink2AuditDataset ds("ds");
  ds.AddFieldDefinition("ID", ftAutoInc, 0);
  ds.AddFieldDefinition("Seq", ftInteger, 0);
  ds.AddFieldDefinition("Name", ftString, 20);
  ds.AddFieldDefinition("Fixed", ftString, 20);
  ds.AddFieldDefinition("Notes", ftMemo, 0);
  ds.Open();
  ds.FieldByName("Fixed").ReadOnly = true;
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(7);
  ds.FieldByName("Seq").SetAsInteger(3);
  ds.FieldByName("Name").SetAsString("n");
  ds.FieldByName("Notes").SetAsString("long text");
  ds.Post();
  ds.StampInsertedRow();

  TUpdateTarget target;
  target.UpdateTableName = "T";
  target.AutoIncrementField = "seq";
  TLinkParamList blobs;
  {
    TUpdateStatementGenerator gen(ds, target, &settings);
    // Only Name is written. ID is auto-increment, Seq matches the AutoIncrementField "seq" despite
    // the different case, Fixed was never set, and the memo is left out without FetchMemos.
    EXPECT_EQ(gen.Generate(blobs)[1], "Insert Into T (Name)\r Values ('n')");
    EXPECT_EQ(blobs.Count(), 0);
  }
  target.IgnoreAutoIncrement = true;
  target.FetchMemos = true;
  target.OracleSequence = "SEQ_T";
  {
    TUpdateStatementGenerator gen(ds, target, &settings);
    // With IgnoreAutoIncrement, ID goes out as 7 and Seq takes the next value of SEQ_T. FetchMemos
    // sends Notes as the parameter :MemoNotes, whose text is placed in blobs.
    EXPECT_EQ(gen.Generate(blobs)[1],
              "Insert Into T (ID,Seq,Name,Notes)\r Values (7,SEQ_T.NextVal,'n',:MemoNotes)");
    ASSERT_EQ(blobs.Count(), 1);
    EXPECT_EQ(blobs[0].Name(), "MemoNotes");
    EXPECT_EQ(blobs[0].DataType(), ftMemo);
    EXPECT_EQ(blobs[0].AsMemo(), "long text");
  }
}

}  // namespace
}  // namespace hourglide
