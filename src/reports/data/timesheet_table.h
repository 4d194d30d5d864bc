#pragma once
// The data of a timesheet report: one line per key (an employee, a project,
// whatever the statement's first column holds) with the key's hours summed
// per weekday and in total, written as a tab-separated file that a TTextTable
// reads back for the report engine.
//
// The statement's columns: the key, the date of a time entry, its hours, and
// from the fourth on columns that only lend their names to the table. The
// table's columns: the key column (named as the statement's first), one empty
// column per named column, "DayField0" (Sunday) ... "DayField6" (Saturday) and
// "Total". Hours are written with two decimals, the system decimal separator
// and no thousands separators; each sum is kept as its two-decimal text would
// read back, so the figures are those of adding up the written cells.
//
// Lines are found through an index by their key exactly as the row gives it.
// A key that equals the first column's name gets a line of its own, like any
// other key. Tabs and line breaks in a key become blanks, so that a key cannot
// shift the table's columns or lines.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/date_time.h"

namespace hourglide {

class TDataSet;

class TimesheetTable {
 public:
  // The statement's column names; at least three (key, date, hours), or
  // EDatabaseError.
  explicit TimesheetTable(const std::vector<std::string>& columnNames);

  // Adds a row's hours to its key's line, starting the line when it is new.
  void AddRow(const std::string& key, TDateTime date, double hours);
  // Adds every visible row of an open data set, from first to last.
  void AddRows(TDataSet& rows);

  // Number of key lines (the header not counted).
  size_t LineCount() const { return FLines.size(); }
  // The header line (index 0) and the key lines, without line breaks.
  std::string Line(size_t index) const;
  // The whole file: every line followed by CR LF.
  std::string Text() const;

 private:
  struct KeyLine {
    std::string key;
    // Sunday ... Saturday, then the total.
    std::array<double, 8> hours{};
  };

  std::string FHeader;
  size_t FNamedColumns = 0;
  std::vector<KeyLine> FLines;
  std::unordered_map<std::string, size_t> FIndex;
};

// The timesheet report's table file. `query` is closed, given `statement`
// (through `setStatement`) and `filterCondition` as its row filter, opened,
// read and closed; its Filtered flag is switched off again whatever happens.
// Returns the full name of a new temporary file holding the table; the caller
// deletes it. Errors of the query, the filter or the file propagate, and no
// file is left behind then.
std::string BuildTimesheetTable(TDataSet& query, const std::function<void(const std::string&)>& setStatement,
                                const std::string& statement, const std::string& filterCondition);

// Deletes a file when it goes out of scope: the report's temporary table is
// removed also when preparing or printing the report fails.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  explicit TemporaryFile(std::string path) : FPath(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return FPath; }
  // Deletes the file held so far and holds `path` instead.
  void Reset(std::string path = {});
  // Hands the file over to the caller: it is no longer deleted.
  std::string Release();

 private:
  std::string FPath;
};

}  // namespace hourglide
