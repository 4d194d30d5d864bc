/*
 * Turns a week grid into the SQL that replaces the week's stored hours, and builds the status
 * texts around saving. BuildWeekSave emits one DELETE of the week's unapproved rows, then one
 * INSERT per filled day cell. It checks each line's client, project and task IDs against the
 * loaded lists and reads hours through ParseCellHours. The first bad ID or unreadable cell
 * discards every statement and reports its line and column instead.
 */
#include "app/core/week_save.h"

#include <charconv>
#include <system_error>

#include "app/core/config.h"
#include "common/date_helpers.h"
#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"

namespace hourglide {

namespace {

// The common cell, digits with at most one decimal separator between them
// ("8", "7.5"), read without the general reader's copies and locale: loading
// and saving a week reads every day cell. Anything else returns false.
bool PlainHours(const std::string& s, char separator, double& hours) {
  // The 24-character cap keeps every index inside the digits buffer. A leading or trailing
  // separator, as in ",5" or "7,", is left to the general reader.
  if (s.empty() || s.size() > 24 || s.front() == separator || s.back() == separator) return false;
  char digits[24];
  bool separated = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits[i] = c;
    } else if (c == separator && !separated) {
      // The separator becomes '.', which from_chars expects whatever the locale; with ',' as
      // separator, "7,5" is read as 7.5.
      digits[i] = '.';
      separated = true;
    } else {
      return false;
    }
  }
  // Correctly rounded, as strtod: the same value the general reader gives.
  const auto [end, error] = std::from_chars(digits, digits + s.size(), hours);
  return error == std::errc() && end == digits + s.size();
}

}  // namespace

double ParseCellHours(const std::string& text, const TFormatSettings& fs) {
  const std::string s = Trim(text);
  if (double hours = 0; PlainHours(s, fs.DecimalSeparator, hours)) return hours;
  // Where ParseHours would start reading: hours and minutes begin there too.
  auto inRun = [&](char c) { return (c >= '0' && c <= '9') || c == fs.DecimalSeparator || c == '-'; };
  size_t start = 0;
  while (start < s.size() && !inRun(s[start])) ++start;
  size_t end = start;
  while (end < s.size() && inRun(s[end])) ++end;
  // A run followed by ':' is read as hours and minutes, unless ':' is itself the decimal
  // separator; end > start requires digits or '-' before the colon.
  if (fs.DecimalSeparator != ':' && end < s.size() && s[end] == ':' && end > start) {
    const bool negative = s[start] == '-';
    const size_t digits = start + (negative ? 1 : 0);
    // The run must be an optional minus followed by at least one digit, so "7.5:30" falls through
    // to ParseHours.
    bool wholeHours = digits < end;
    for (size_t i = digits; i < end; ++i) wholeHours = wholeHours && s[i] >= '0' && s[i] <= '9';
    if (wholeHours) {
      size_t minutesEnd = end + 1;
      while (minutesEnd < s.size() && s[minutesEnd] >= '0' && s[minutesEnd] <= '9') ++minutesEnd;
      const std::string minutes = s.substr(end + 1, minutesEnd - end - 1);
      // Minutes must be exactly two digits from 00 to 59, so "7:5" and "7:60" raise EConvertError.
      if (minutes.size() != 2 || minutes[0] > '5')
        throw EConvertError("'" + s.substr(start, minutesEnd - start) + "' is not a valid time in hours and minutes");
      // "7:30" gives 7 + 30/60 = 7.5, and "-1:15" gives -(1 + 0.25) = -1.25.
      const double hours = StrToFloat(s.substr(digits, end - digits)) + StrToFloat(minutes) / 60.0;
      return negative ? -hours : hours;
    }
  }
  return ParseHours(text, fs);
}

std::string SqlNumber(double hours) {
  TFormatSettings sql;
  // The fixed '.' keeps the number text independent of the user's format settings, so 7.5 never
  // becomes "7,5".
  sql.DecimalSeparator = '.';
  sql.ThousandSeparator = ',';
  return FloatToStr(hours, sql);
}

std::string DeleteWeekStatement(const std::string& employee, TDateTime weekStart) {
  // BETWEEN includes both ends, so the range covers the seven days from weekStart to weekStart +
  // 6; approved rows are left in place.
  return "DELETE FROM EmployeeTime WHERE [EmployeeID]=" + SqlQuoted(employee) + " AND [Date] BETWEEN " +
         SqlQuoted(FormatSQLDate(weekStart)) + " AND " + SqlQuoted(FormatSQLDate(weekStart + 6)) +
         " AND Approved=False";
}

std::string InsertEntryStatement(const std::string& employee, TDateTime date, const std::string& client,
                                 const std::string& project, const std::string& task, double hours,
                                 const std::string& comment) {
  return "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) VALUES(" +
         SqlQuoted(employee) + "," + SqlQuoted(FormatSQLDate(date)) + "," + SqlQuoted(client) + "," +
         SqlQuoted(project) + "," + SqlQuoted(task) + "," + SqlNumber(hours) + "," + SqlQuoted(comment) + ")";
}

std::string ApproveWeekStatement(const std::string& employee, TDateTime weekStart) {
  return "UPDATE EmployeeTime SET Approved = True WHERE [EmployeeID]=" + SqlQuoted(employee) +
         " AND [Date] BETWEEN " + SqlQuoted(FormatSQLDate(weekStart)) + " AND " +
         SqlQuoted(FormatSQLDate(weekStart + 6));
}

TWeekSave BuildWeekSave(const TWeekLines& lines, const TWeekSaveInput& input, const TFormatSettings& fs) {
  TWeekSave save;
  struct Lookup {
    int column;
    const TLookupItems* items;
    const std::string* header;
  };
  const Lookup lookups[] = {{kClientColumn, input.Clients, &input.ClientHeader},
                            {kProjectColumn, input.Projects, &input.ProjectHeader},
                            {kTaskColumn, input.Tasks, &input.TaskHeader}};
  // Returns a copy of save with the statements cleared and Entries reset to 0, so a failed build
  // carries only the problem and its cell.
  auto fail = [&](int line, int column, std::string problem, bool conversion) {
    save.Problem = std::move(problem);
    save.ProblemIsConversion = conversion;
    save.Line = line;
    save.Column = column;
    save.Statements.clear();
    save.Entries = 0;
    return save;
  };

  // The DELETE comes first so the INSERTs below rebuild the week from the grid.
  save.Statements.push_back(DeleteWeekStatement(input.Employee, input.WeekStart));
  for (size_t l = 0; l < lines.size(); ++l) {
    const TWeekLine& line = lines[l];
    const int lineNo = static_cast<int>(l);
    for (const Lookup& lookup : lookups) {
      const std::string& id = line[static_cast<size_t>(lookup.column)];
      // An empty ID, or a list that was not supplied (null), is not checked; a non-empty ID
      // missing from its list stops the build.
      if (id.empty() || lookup.items == nullptr || IsValidID(id, *lookup.items)) continue;
      return fail(lineNo, lookup.column, id + " " + LocalizeText("is not a valid") + " " + *lookup.header, false);
    }
    for (int d = 0; d < 7; ++d) {
      const int column = kFirstDayColumn + d;
      const std::string& cell = line[static_cast<size_t>(column)];
      // A blank day cell adds nothing, but its line's IDs were still checked above.
      if (Trim(cell).empty()) continue;
      double hours = 0;
      try {
        hours = ParseCellHours(cell, fs);
      } catch (const Exception& e) {
        return fail(lineNo, column, e.what(), true);
      }
      // With MinBill 0.25, a cell of 0.1 is saved as 0.25; a MinBill of 0 or less turns this off.
      if (input.MinBill > 0 && hours < input.MinBill) hours = input.MinBill;
      // Day d maps to column kFirstDayColumn + d and to date WeekStart + d.
      save.Statements.push_back(InsertEntryStatement(input.Employee, input.WeekStart + d, line[kClientColumn],
                                                     line[kProjectColumn], line[kTaskColumn], hours,
                                                     line[kCommentColumn]));
      ++save.Entries;
    }
  }
  return save;
}

std::string LongDateText(TDateTime value) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  // A month outside 1 to 12 falls back to the SQL date text rather than reading past the month
  // names.
  if (m < 1 || m > 12) return FormatSQLDate(value);
  return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
}

std::string SavedStatusText(int entries, TDateTime weekStart) {
  // Only exactly one entry uses the singular; 0 gives "0 entries".
  const std::string what = entries == 1 ? "1 entry" : std::to_string(entries) + " entries";
  return "Saved " + what + " for the week of " + LongDateText(weekStart);
}

std::string ApprovedStatusText(const std::string& employee, TDateTime weekStart) {
  return "Approved the week of " + LongDateText(weekStart) + " for " + employee;
}

std::string SaveChangesQuestion(TDateTime weekStart) {
  return "The week of " + LongDateText(weekStart) + " has changes that are not saved. Save them now?";
}

}  // namespace hourglide
