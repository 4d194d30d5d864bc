#pragma once
// Turning the week grid into the statements that store it, and the approval
// statement. A save is checked whole before anything is sent: every lookup
// cell against its list and every filled day cell as hours; only a week that
// passes becomes statements (the DELETE of the week's unapproved entries and
// one INSERT per filled day cell), which go to the server as one execute
// request and so are stored all together or not at all.
#include <string>
#include <vector>

#include "app/core/lookup_items.h"
#include "app/core/week_sheet.h"
#include "common/date_time.h"
#include "common/format_settings.h"

namespace hourglide {

// Hours as typed into a day cell. The forms of ParseHours keep their meaning
// ("7.5", "7,5" under a comma decimal separator, "8h", "n/a" gives 0), and
// hours with minutes are read as such: "7:30" is 7.5, "0:45" is 0.75. Raises
// EConvertError "'%s' is not a valid floating point value" for a number that
// does not convert and "'%s' is not a valid time in hours and minutes" for
// minutes that are not two digits below 60.
double ParseCellHours(const std::string& text, const TFormatSettings& fs = FormatSettings());

// `hours` as an SQL number: full stop as decimal separator, up to 15
// significant digits, whatever the regional settings.
std::string SqlNumber(double hours);

std::string DeleteWeekStatement(const std::string& employee, TDateTime weekStart);
std::string InsertEntryStatement(const std::string& employee, TDateTime date, const std::string& client,
                                 const std::string& project, const std::string& task, double hours,
                                 const std::string& comment);
std::string ApproveWeekStatement(const std::string& employee, TDateTime weekStart);

// What a save needs besides the lines.
struct TWeekSaveInput {
  std::string Employee;
  TDateTime WeekStart = 0;
  double MinBill = 0;
  // The valid IDs of the three lookup columns and their header texts.
  const TLookupItems* Clients = nullptr;
  const TLookupItems* Projects = nullptr;
  const TLookupItems* Tasks = nullptr;
  std::string ClientHeader, ProjectHeader, TaskHeader;
};

struct TWeekSave {
  // Empty when the week passed its checks.
  std::string Problem;
  // A lookup problem is a plain message; an hours problem is the conversion
  // error of the application's error display.
  bool ProblemIsConversion = false;
  // Line (from 0) and grid column of the cell at fault.
  int Line = -1;
  int Column = -1;
  // The DELETE, then one INSERT per filled day cell in grid order.
  std::vector<std::string> Statements;
  int Entries = 0;  // INSERTs
};

// Checks every line, then builds the statements; nothing is built for a week
// with a problem.
TWeekSave BuildWeekSave(const TWeekLines& lines, const TWeekSaveInput& input,
                        const TFormatSettings& fs = FormatSettings());

// "Saved 12 entries for the week of 7 December 2026" and its kin.
std::string SavedStatusText(int entries, TDateTime weekStart);
std::string ApprovedStatusText(const std::string& employee, TDateTime weekStart);
// The question before unsaved edits would be dropped.
std::string SaveChangesQuestion(TDateTime weekStart);
// "7 December 2026".
std::string LongDateText(TDateTime value);

}  // namespace hourglide
