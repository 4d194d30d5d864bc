// The Qt-free rules of the desktop client: login outcomes and roles, lookup
// list questions and statements, connection texts and the retry rhythm.
#include <gtest/gtest.h>

#include "app/core/config.h"
#include "app/core/connection_rules.h"
#include "app/core/login_rules.h"
#include "app/core/lookup_items.h"
#include "app/core/tips.h"

namespace hourglide {
namespace {

// A non-empty fourth field is returned as the text even when both flags are false; with both flags
// true and no text the result is empty.
TEST(LoginRules, FailureTexts) {
  EXPECT_EQ(LoginFailureText({false, false, 0, ""}), "Invalid LoginID.");
  EXPECT_EQ(LoginFailureText({true, false, 0, ""}), "Password incorrect.");
  EXPECT_EQ(LoginFailureText({true, true, 'M', ""}), "");
  EXPECT_EQ(LoginFailureText({false, false, 0, "Too many attempts"}), "Too many attempts");
}

// Level 0 maps to 'U' and any other level is kept; the IDs "Manager" and "Administrator", matched
// case-sensitively, override the level, and the caption names "Administrator" whenever the role is
// 'A'.
TEST(LoginRules, RoleFromLevelAndFixedNames) {
  struct Case {
    const char* id;
    char level;
    char role;
    const char* caption;
  } cases[] = {
      {"jsmith", 'M', 'M', "Timesheet entry screen - jsmith"},
      {"bjones", 0, 'U', "Timesheet entry screen - bjones"},
      {"xy", 'Z', 'Z', "Timesheet entry screen - xy"},
      {"boss", 'A', 'A', "Timesheet entry screen - Administrator"},
      {"Manager", 'U', 'M', "Timesheet entry screen - Manager"},
      {"Administrator", 0, 'A', "Timesheet entry screen - Administrator"},
      {"administrator", 0, 'U', "Timesheet entry screen - administrator"},
  };
  for (const Case& c : cases) {
    // A fresh config for each case, built on missing folders so that no file feeds into it.
    TConfig config("/nonexistent/", "/nonexistent/");
    AcceptLogin(config, c.id, c.level);
    EXPECT_EQ(config.Role, c.role) << c.id;
    EXPECT_EQ(config.CurrentLogin, c.id);
    EXPECT_EQ(TimeSheetCaption(config.Role, c.id), c.caption);
    EXPECT_EQ(IsManagerRole(config.Role), c.role == 'A' || c.role == 'M') << c.id;
  }
}

// LastLogin becomes the CurrentLogin that the new login replaces, so the value read at start-up is
// dropped at the first login.
TEST(LoginRules, LastLoginOffersThePreviousLoginOfTheRun) {
  TConfig config("/nonexistent/", "/nonexistent/");
  config.LastLogin = "bjones";  // read at start-up
  AcceptLogin(config, "jsmith", 'M');
  EXPECT_EQ(config.LastLogin, "");  // the first login of the run had no predecessor
  AcceptLogin(config, "cdavis", 0);
  EXPECT_EQ(config.LastLogin, "jsmith");
  EXPECT_EQ(config.CurrentLogin, "cdavis");
}

TEST(LookupItems, IndexOfIDAndIsValidID) {
  // The empty first item and the duplicate at index 3 show that an empty ID is never found and
  // that the later duplicate wins; matching is exact, with no case folding or trimming.
  const TLookupItems items{{"", "", ""}, {"ACME", "", "Acme"}, {"GLOBEX", "", "Globex"}, {"ACME", "", "Second"}};
  struct Case {
    const char* id;
    int index;
  } cases[] = {{"", -1}, {"ACME", 3}, {"GLOBEX", 2}, {"acme", -1}, {"ACM", -1}, {"ACME ", -1}, {"NONE", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(IndexOfID(c.id, items), c.index) << '"' << c.id << '"';
    EXPECT_EQ(IsValidID(c.id, items), c.index >= 0) << '"' << c.id << '"';
  }
  // Indexes outside the list, whether negative or too high, give an empty ID.
  EXPECT_EQ(SelectedID(2, items), "GLOBEX");
  EXPECT_EQ(SelectedID(-1, items), "");
  EXPECT_EQ(SelectedID(9, items), "");
}

// Quotes in IDs are doubled. An empty client adds no filter, and the task filter depends only on
// the bool. Roles 'A' and 'M' list every employee, while any other role, 0 included, gets its own
// ID as a second piece with a leading blank.
TEST(LookupItems, Statements) {
  using L = std::vector<std::string>;
  EXPECT_EQ(ClientListStatement(), L{"SELECT ClientID,Name FROM Clients WHERE Active=True"});
  EXPECT_EQ(ProjectListStatement(""), L{"SELECT ProjectID,Description FROM Projects WHERE Active=True"});
  EXPECT_EQ(ProjectListStatement("O'Neil"),
            (L{"SELECT ProjectID,Description FROM Projects WHERE Active=True", "AND ClientID='O''Neil'"}));
  EXPECT_EQ(ProjectTasksStatement("P1"), L{"SELECT ProjectID FROM Tasks WHERE ProjectID='P1'"});
  EXPECT_EQ(TaskListStatement("P1", true),
            (L{"SELECT TaskID,Description FROM Tasks WHERE Active=True", "AND ProjectID='P1'"}));
  EXPECT_EQ(TaskListStatement("P1", false), L{"SELECT TaskID,Description FROM Tasks WHERE Active=True"});
  EXPECT_EQ(TaskListStatement("", false), L{"SELECT TaskID,Description FROM Tasks WHERE Active=True"});
  EXPECT_EQ(EmployeeListStatement('A', "x"), L{"SELECT EmployeeID,Name FROM Employees WHERE Active=True"});
  EXPECT_EQ(EmployeeListStatement('M', "x"), L{"SELECT EmployeeID,Name FROM Employees WHERE Active=True"});
  EXPECT_EQ(EmployeeListStatement('U', "bj'x"),
            (L{"SELECT EmployeeID,Name FROM Employees WHERE Active=True", " AND EmployeeID='bj''x'"}));
  EXPECT_EQ(EmployeeListStatement(0, "b"),
            (L{"SELECT EmployeeID,Name FROM Employees WHERE Active=True", " AND EmployeeID='b'"}));
}

// Texts compare byte for byte: a CR LF follows the error number, but only a lone CR comes before
// the question, and the retry text holds an em dash.
TEST(ConnectionRules, Texts) {
  EXPECT_EQ(SocketErrorMessage(10061, "10.0.0.7", 9000),
            "Design time socket Error 10061\r\nUnable to Connect to 10.0.0.7 Port 9000\r"
            "Is the Hourglide Server running?");
  EXPECT_EQ(RetryStatusText(4), "Not connected \u2014 retrying in 4 s");
  EXPECT_EQ(ConnectedStatusText("127.0.0.1", 9000), "Connected to 127.0.0.1:9000");
}

// Delays double from 2000 ms, and the 32000 that would follow 16000 is capped at 30000; Reset
// starts the sequence over.
TEST(ConnectionRules, RetryDelaysGrowToThirtySecondsAndStartOverAfterAConnection) {
  TReconnectPolicy policy;
  std::vector<int> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(policy.NextDelayMs());
  EXPECT_EQ(delays, (std::vector<int>{2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  policy.Reset();
  EXPECT_EQ(policy.NextDelayMs(), 2000);
}

// Entry 0 is a placeholder and is not checked; each later tip must be longer than 40 bytes.
TEST(Tips, AtLeastTenRealTipsAfterThePlaceholder) {
  const auto& tips = StartupTips();
  ASSERT_GE(tips.size(), 11u);
  for (size_t i = 1; i < tips.size(); ++i) EXPECT_GT(tips[i].size(), 40u) << i;
}

}  // namespace
}  // namespace hourglide
