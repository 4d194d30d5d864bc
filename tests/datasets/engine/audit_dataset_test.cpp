/*
 * Tests the change log of TLink2AuditDataset and a nested data set. Loaded() fills four rows under
 * umManual, so nothing is logged, and then switches to umCached. Each case runs its steps on a
 * fresh copy, and Log() then reads DeltaDataSet() as "BookMark:Delta:Name:Qty" lines. The cases
 * show one record per changed row, holding the values from before the first change, and
 * UpdatesPending() true exactly when that log is non-empty. The last test keeps nested rows in a
 * parent field and follows the parent's cursor.
 */
#include "datasets/engine/audit_dataset.h"

#include <gtest/gtest.h>

#include "datasets/engine/engine_test_util.h"
#include "datasets/engine/nested_dataset.h"

namespace hourglide {
namespace {

using test::Values;

// Rows 1..4 loaded without logging; recording starts afterwards.
std::unique_ptr<TLink2AuditDataset> Loaded() {
  auto ds = std::make_unique<TLink2AuditDataset>("Users");
  // Manual while filling, so the four appends leave no log entries. Cached afterwards, so the test
  // steps are recorded.
  ds->SetUpdateMethod(umManual);
  test::Fill(*ds, {{"Name", ftString, 10}, {"Qty", ftInteger}}, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  ds->SetUpdateMethod(umCached);
  return ds;
}

// The change log as "BookMark:Delta:Name:Qty" lines.
std::vector<std::string> Log(TLink2AuditDataset& ds) {
  std::vector<std::string> out;
  TLinkDataSet* delta = ds.DeltaDataSet();
  // No delta data set exists before any change, or after a close, so an empty list stands for it.
  if (!delta) return out;
  for (delta->First(); !delta->Eof(); delta->Next())
    out.push_back(delta->FieldByName("BookMark").AsString() + ":" + delta->FieldByName("Delta").AsString() + ":" +
                  delta->FieldByName("Name").AsString() + ":" + delta->FieldByName("Qty").AsString());
  return out;
}

// ASSERT inside a void helper returns only from the helper, and the calling test goes on.
void Go(TDataSet& ds, const std::string& name) { ASSERT_TRUE(ds.Locate("Name", name, {})) << name; }

void SetQty(TDataSet& ds, int qty) {
  ds.Edit();
  ds.FieldByName("Qty").SetAsInteger(qty);
  ds.Post();
}

// A case holds a title for failure messages, the steps to run on a fresh data set, and the
// expected log lines.
struct LogCase {
  const char* title;
  std::function<void(TLink2AuditDataset&)> steps;
  std::vector<std::string> log;
};

TEST(ChangeLogTest, OneRecordPerRow) {
  const std::vector<LogCase> cases = {
      {"edit twice keeps the first old values",
       [](auto& ds) {
         // Across these cases Delta 0 marks an edit, 1 a delete and 2 an insert. Here b's record
         // keeps Qty 2 from before the first edit.
         Go(ds, "b");
         SetQty(ds, 20);
         SetQty(ds, 200);
       },
       {"2:0:b:2"}},
      {"edit without change leaves nothing",
       [](auto& ds) {
         Go(ds, "b");
         ds.Edit();
         ds.Post();
       },
       {}},
      {"edit back to the old value leaves nothing",
       [](auto& ds) {
         Go(ds, "b");
         SetQty(ds, 20);
         // Setting Qty back to 2 makes the row equal its logged old values, so the record is
         // dropped.
         SetQty(ds, 2);
       },
       {}},
      {"a later empty edit keeps an earlier change",
       [](auto& ds) {
         Go(ds, "b");
         SetQty(ds, 20);
         ds.Edit();
         ds.Post();
       },
       {"2:0:b:2"}},
      {"insert then delete leaves nothing",
       [](auto& ds) {
         // The new row gets bookmark 5, one above the loaded rows. Deleting it before applying
         // cancels both steps.
         ds.AppendRecord({"e", 5});
         ds.Delete();
       },
       {}},
      {"insert records the new identifier",
       [](auto& ds) {
         ds.Append();
         ds.FieldByName("Name").SetAsString("e");
         // An insert keeps no old values, so the expected line "5:2::" has empty Name and Qty.
         ds.Post();
       },
       {"5:2::"}},
      {"edit then delete keeps the values before the edit",
       [](auto& ds) {
         Go(ds, "c");
         SetQty(ds, 30);
         // The delete record carries Qty 3, the value before the edit, not 30.
         ds.Delete();
       },
       {"3:1:c:3"}},
      {"cancelled insert leaves nothing",
       [](auto& ds) {
         ds.Append();
         ds.FieldByName("Name").SetAsString("e");
         ds.Cancel();
       },
       {}},
      {"cancelled first edit leaves nothing",
       [](auto& ds) {
         Go(ds, "a");
         ds.Edit();
         ds.FieldByName("Qty").SetAsInteger(10);
         ds.Cancel();
       },
       {}},
      {"cancelled second edit keeps the first",
       [](auto& ds) {
         Go(ds, "a");
         SetQty(ds, 10);
         ds.Edit();
         ds.FieldByName("Qty").SetAsInteger(100);
         ds.Cancel();
       },
       {"1:0:a:1"}},
      {"one record per changed row, in order",
       [](auto& ds) {
         // Records follow the order in which rows were first changed: d before a.
         Go(ds, "d");
         ds.Delete();
         Go(ds, "a");
         SetQty(ds, 10);
       },
       {"4:1:d:4", "1:0:a:1"}},
  };
  for (const LogCase& c : cases) {
    auto ds = Loaded();
    c.steps(*ds);
    EXPECT_EQ(Log(*ds), c.log) << c.title;
    // UpdatesPending must agree with the log in every case.
    EXPECT_EQ(ds->UpdatesPending(), !c.log.empty()) << c.title;
  }
}

TEST(ChangeLogTest, ManualMethodRecordsNothing) {
  auto ds = Loaded();
  // Switching back to manual stops logging, so none of the changes below create a delta data set.
  ds->SetUpdateMethod(umManual);
  SetQty(*ds, 9);
  ds->AppendRecord({"e", 5});
  ds->First();
  ds->Delete();
  EXPECT_EQ(ds->DeltaDataSet(), nullptr);
  EXPECT_FALSE(ds->UpdatesPending());
}

TEST(ChangeLogTest, UpdateStatusFollowsTheRow) {
  auto ds = Loaded();
  EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
  ds->Edit();
  // Entering edit alone leaves the row unmodified. The status changes at the first field
  // assignment, before Post.
  EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
  EXPECT_FALSE(ds->UpdatesPending());
  ds->FieldByName("Qty").SetAsInteger(11);
  EXPECT_EQ(ds->UpdateStatus(), usModified);
  EXPECT_TRUE(ds->UpdatesPending());
  ds->Post();
  EXPECT_EQ(ds->UpdateStatus(), usModified);
  ds->Append();
  EXPECT_EQ(ds->UpdateStatus(), usInserted);
  ds->FieldByName("Name").SetAsString("e");
  ds->Post();
  EXPECT_EQ(ds->UpdateStatus(), usInserted);
  ds->Close();
  EXPECT_EQ(ds->DeltaDataSet(), nullptr);  // closing discards unapplied changes
  ds->Open();
  EXPECT_FALSE(ds->UpdatesPending());
}

TEST(ChangeLogTest, CancelUpdatesPutsEveryRowBack) {
  auto ds = Loaded();
  std::vector<std::string> before = Values(*ds, "Name");
  std::vector<std::string> ids;
  // Row identifiers are saved so the test can check that CancelUpdates restores the same rows, not
  // just equal values.
  for (ds->First(); !ds->Eof(); ds->Next()) ids.push_back(std::to_string(ds->CurrentRowId()));

  Go(*ds, "a");
  SetQty(*ds, 10);
  Go(*ds, "b");
  ds->Delete();
  Go(*ds, "c");
  ds->Insert();  // in the middle
  ds->FieldByName("Name").SetAsString("x");
  ds->Post();
  Go(*ds, "d");
  ds->Delete();  // the last row
  ds->AppendRecord({"y", 7});
  Go(*ds, "c");
  SetQty(*ds, 30);
  Go(*ds, "a");
  ds->Delete();  // edited, then deleted
  // At this point a, b and d are gone, x sits before c where it was inserted, and y is at the end.
  ASSERT_EQ(Values(*ds, "Name"), (std::vector<std::string>{"x", "c", "y"}));

  Go(*ds, "c");
  // Restores the four loaded rows with their values, order and identifiers, and empties the log.
  ds->CancelUpdates();
  EXPECT_EQ(Values(*ds, "Name"), before);
  EXPECT_EQ(Values(*ds, "Qty"), (std::vector<std::string>{"1", "2", "3", "4"}));
  std::vector<std::string> after;
  for (ds->First(); !ds->Eof(); ds->Next()) after.push_back(std::to_string(ds->CurrentRowId()));
  EXPECT_EQ(after, ids);
  EXPECT_TRUE(Log(*ds).empty());
  EXPECT_FALSE(ds->UpdatesPending());
}

TEST(ChangeLogTest, RevertRecordAndEmptyDataSet) {
  auto ds = Loaded();
  Go(*ds, "b");
  SetQty(*ds, 20);
  Go(*ds, "c");
  SetQty(*ds, 30);
  Go(*ds, "b");
  EXPECT_FALSE(ds->RevertRecord());  // nothing left to apply for b
  // Although RevertRecord returns false, b's Qty is back to 2 and only c's record remains.
  EXPECT_EQ(ds->FieldByName("Qty").AsInteger(), 2);
  EXPECT_EQ(Log(*ds), (std::vector<std::string>{"3:0:c:3"}));

  // EmptyDataSet removes the rows and clears the log as well.
  ds->EmptyDataSet();
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(Log(*ds).empty());
}

TEST(ChangeLogTest, DeltaCopiesFieldsWithCopiedTypes) {
  TLink2AuditDataset ds;
  ds.SetUpdateMethod(umManual);
  test::Fill(ds, {{"Amount", ftBCD}, {"Pic", ftGraphic}}, {{1.25, "img"}});
  ds.SetUpdateMethod(umCached);
  // Created directly so its fields can be checked before any change is logged.
  ds.CreateDeltaDataSet();
  TLinkDataSet& delta = *ds.DeltaDataSet();
  ASSERT_EQ(delta.FieldCount(), 4);
  EXPECT_EQ(delta.Fields()[0]->FieldName(), "BookMark");
  EXPECT_EQ(delta.Fields()[1]->FieldName(), "Delta");
  // After the BookMark and Delta columns, BCD and graphic source fields appear as float and blob
  // columns.
  EXPECT_EQ(delta.FieldByName("Amount").DataType(), ftFloat);
  EXPECT_EQ(delta.FieldByName("Pic").DataType(), ftBlob);
  // Deleting the only row copies its blob into the delta's Pic column.
  ds.Delete();
  EXPECT_EQ(delta.FieldByName("Pic").AsString(), "img");
}

TEST(NestedDataSetTest, RowsLiveInTheParentField) {
  TLinkDataSet parent("Orders");
  parent.AddFieldDefinition("No", ftInteger, 0);
  parent.AddFieldDefinition("Lines", ftDataSet, 0);
  parent.Open();
  parent.AppendRecord({1});
  parent.AppendRecord({2});
  parent.First();

  TLinkNestedDataSet lines("Lines");
  // Opening without a dataset field throws.
  EXPECT_THROW(lines.Open(), Exception);
  lines.SetDataSetField(&parent.FieldByName("Lines"));
  lines.AddFieldDefinition("Item", ftString, 10);
  lines.Open();
  EXPECT_EQ(lines.RecordCount(), 0);
  lines.AppendRecord({"apple"});  // puts the parent into edit state
  lines.AppendRecord({"pear"});
  EXPECT_EQ(parent.State(), TDataSetState::dsEdit);
  // Posting the parent stores the two nested rows in its Lines field.
  parent.Post();
  EXPECT_FALSE(parent.FieldByName("Lines").IsNull());

  parent.Next();
  // Moving the parent shows that row's own nested rows, which are still empty.
  EXPECT_EQ(lines.RecordCount(), 0);
  lines.AppendRecord({"plum"});
  parent.Post();
  parent.First();
  EXPECT_EQ(Values(lines, "Item"), (std::vector<std::string>{"apple", "pear"}));
  parent.Next();
  EXPECT_EQ(Values(lines, "Item"), (std::vector<std::string>{"plum"}));

  // Waiting for a closed parent, opening with it.
  lines.Close();
  parent.Close();
  // Opened while the parent is closed, the nested set waits in dsOpening. It becomes active when
  // the parent opens and shows the first parent row's items.
  lines.Open();
  EXPECT_EQ(lines.State(), TDataSetState::dsOpening);
  parent.Open();
  EXPECT_TRUE(lines.Active());
  EXPECT_EQ(Values(lines, "Item"), (std::vector<std::string>{"apple", "pear"}));
}

}  // namespace
}  // namespace hourglide
