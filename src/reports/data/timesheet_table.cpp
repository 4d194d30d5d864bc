/*
 * Turns query rows into the timesheet report's table text. Each row's hours are added into one
 * line per distinct key, and the lines stay in the order their keys first appeared, found through
 * an index from the raw key to the line's position. BuildTimesheetTable drives the whole path: it
 * reruns the query with the given statement and filter, takes the column names for the header,
 * feeds every row to the table, and writes the text into a temporary file whose path it hands to
 * the caller. TemporaryFile removes its file on destruction unless Release took it, so a throw
 * after the file is named leaves nothing behind.
 */
#include "reports/data/timesheet_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "datasets/engine/dataset.h"

namespace hourglide {

namespace {

constexpr char kTab = '\t';
constexpr int kDays = 7;

std::string HoursText(double hours) { return FormatFloat("0.00", hours); }

// The value a cell holds once written with two decimals and read back.
// Formatting and parsing every sum cost four times the fetch of the rows, so
// the cents are computed directly wherever that gives the same value: away
// from a half cent (where the text's rounding decides) and from a negative
// zero (which the text may keep).
double AsWritten(double hours) {
  // Outside a magnitude of 1e6 hours the direct computation is skipped and the text round trip
  // decides.
  const double cents = hours * 100.0;
  if (std::fabs(hours) < 1e6) {
    const double whole = std::floor(cents);
    const double fraction = cents - whole;
    // Example: 1.234 hours gives 123.4 cents, fraction 0.4, rounded 123, result 1.23; 1.235 lies
    // within 1e-6 of a half cent and falls through to the text.
    if (std::fabs(fraction - 0.5) > 1e-6) {
      const double rounded = fraction < 0.5 ? whole : whole + 1;
      // A negative sum that rounds to zero (-0.001 hours: cents -0.1, floor -1, fraction 0.9,
      // rounded 0) also goes through the text.
      if (rounded != 0 || hours >= 0) return rounded / 100.0;
    }
  }
  return StrToFloat(HoursText(hours));
}

// Only the key stored for printing is cleaned; the index keeps the raw key, so keys that differ
// only by a tab and a blank get separate lines that print alike.
std::string CleanKey(std::string key) {
  for (char& c : key)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return key;
}

}  // namespace

TimesheetTable::TimesheetTable(const std::vector<std::string>& columnNames) {
  if (columnNames.size() < 3)
    throw EDatabaseError(
        "A timesheet report needs a statement with at least three columns: the key, the date and the hours");
  // Example: columns Employee, Date, Hours, Dept give the header Employee, Dept, DayField0 to
  // DayField6 and Total, ten columns in all.
  FNamedColumns = columnNames.size() - 3;
  FHeader = columnNames[0];
  for (size_t c = 3; c < columnNames.size(); ++c) FHeader += kTab + columnNames[c];
  for (int day = 0; day < kDays; ++day) FHeader += kTab + ("DayField" + std::to_string(day));
  FHeader += "\tTotal";
}

void TimesheetTable::AddRow(const std::string& key, TDateTime date, double hours) {
  // try_emplace stores the next free position only for a new key, so the index and FLines stay in
  // step: the new line is appended at exactly that position.
  auto [it, added] = FIndex.try_emplace(key, FLines.size());
  if (added) FLines.push_back(KeyLine{CleanKey(key), {}});
  KeyLine& line = FLines[it->second];
  // Subtracting one maps DayOfWeek's result onto slots 0 to 6, Sunday first, as the header's
  // DayField columns are numbered.
  double& day = line.hours[static_cast<size_t>(DayOfWeek(date) - 1)];
  day = AsWritten(day + hours);
  // The total takes each raw row's hours and is rounded after every addition, like each day cell,
  // rather than being the sum of the seven cells.
  line.hours[kDays] = AsWritten(line.hours[kDays] + hours);
}

void TimesheetTable::AddRows(TDataSet& rows) {
  const std::vector<TField*>& fields = rows.Fields();
  if (fields.size() < 3) throw EDatabaseError("A timesheet report needs a statement with at least three columns");
  TField& key = *fields[0];
  TField& date = *fields[1];
  TField& hours = *fields[2];
  ControlsGuard quiet(rows);
  // The three fields are taken by position once, before the walk; the statement's further columns
  // are never read.
  for (rows.First(); !rows.Eof(); rows.Next()) AddRow(key.AsString(), date.AsDateTime(), hours.AsFloat());
}

std::string TimesheetTable::Line(size_t index) const {
  if (index == 0) return FHeader;
  const KeyLine& line = FLines.at(index - 1);
  std::string text = line.key;
  // Each named column gets one bare tab, so the key lines keep the header's column count.
  text.append(FNamedColumns, kTab);
  for (double hours : line.hours) {
    text += kTab;
    text += HoursText(hours);
  }
  return text;
}

std::string TimesheetTable::Text() const {
  std::string text;
  // The reserve is only an estimate: each line is guessed as long as the header plus 16
  // characters.
  text.reserve((FLines.size() + 1) * (FHeader.size() + 16));
  // Index 0 is the header, so the loop runs LineCount() + 1 times.
  for (size_t i = 0; i <= FLines.size(); ++i) {
    text += Line(i);
    text += "\r\n";
  }
  return text;
}

std::string BuildTimesheetTable(TDataSet& query, const std::function<void(const std::string&)>& setStatement,
                                const std::string& statement, const std::string& filterCondition) {
  try {
    // The query is closed before its statement is replaced and it is reopened with the filter
    // switched on.
    query.Close();
    setStatement(statement);
    query.SetFilter(filterCondition);
    query.SetFiltered(true);
    query.Open();
    std::vector<std::string> names;
    for (const TField* field : query.Fields()) names.push_back(field->FieldName());
    TimesheetTable table(names);
    table.AddRows(query);
    query.Close();

    TemporaryFile file(TempFileName());
    if (file.Path().empty()) throw Exception("Cannot create a temporary file in \"" + TempFolder() + "\"");
    const std::string text = table.Text();
    std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
    // Each step runs only while the stream is good, so the single check after close covers
    // failures of opening, writing and closing; errno is saved before the message is built.
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
      const int error = errno;
      throw Exception("Cannot write \"" + file.Path() + "\": " + std::strerror(error));
    }
    query.SetFiltered(false);
    // Release hands the path over, so the guard's destructor no longer deletes the file.
    return file.Release();
  } catch (...) {
    // Errors while cleaning up are swallowed so that the original exception is the one rethrown.
    try {
      query.Close();
      query.SetFiltered(false);
    } catch (...) {
    }
    throw;
  }
}

TemporaryFile::~TemporaryFile() { Reset(); }

void TemporaryFile::Reset(std::string path) {
  // The result of remove is ignored; an empty path means no file is held.
  if (!FPath.empty()) std::remove(FPath.c_str());
  FPath = std::move(path);
}

std::string TemporaryFile::Release() {
  std::string path = std::move(FPath);
  // A moved-from string's state is not specified, so it is cleared to keep the destructor from
  // removing the handed-over file.
  FPath.clear();
  return path;
}

}  // namespace hourglide
