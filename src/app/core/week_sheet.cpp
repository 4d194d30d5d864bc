/*
 * Builds the week grid's lines from the server's EmployeeTime rows or from the default sheet,
 * reads and writes that sheet as ";"-separated text, and sums the day cells into the totals under
 * the grid. WeekSelectStatement asks for rows already sorted by client, project and task, so
 * WeekLinesFromRows can fold each run of equal keys into one line, with DayColumn choosing each
 * entry's cell. ParseDefaultSheet and DefaultSheetText are made to undo each other;
 * ReadDefaultSheet and WriteDefaultSheet wrap them around the file. ComputeWeekTotals reads every
 * filled day cell with ParseCellHours.
 */
#include "app/core/week_sheet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/lookup_items.h"
#include "app/core/week_save.h"
#include "common/date_helpers.h"
#include "common/exceptions.h"
#include "common/number_text.h"
#include "common/text.h"

namespace hourglide {

std::string WeekSelectStatement(const std::string& employee, TDateTime weekStart) {
  // BETWEEN includes both ends, so weekStart through weekStart + 6 is exactly seven days. The
  // ORDER BY keeps rows of one combination next to each other, which WeekLinesFromRows relies on.
  return "SELECT ProjectID,TaskID,ClientID,Date,Hours,Comments FROM EmployeeTime WHERE [EmployeeID]=" +
         SqlQuoted(employee) + " AND [Date] BETWEEN " + SqlQuoted(FormatSQLDate(weekStart)) + " AND " +
         SqlQuoted(FormatSQLDate(weekStart + 6)) + " AND Approved=False ORDER BY ClientID,ProjectID,TaskID";
}

int DayColumn(TDateTime date, int dayOfWeek) {
  const int w = DayOfWeek(date);
  // The inner % can be negative in C++, hence the + 7 and second % 7. With dayOfWeek 1: w = 2
  // gives 0, column 3; w = 1 gives -1, then 6, column 9.
  return kFirstDayColumn + (((w - dayOfWeek - 1) % 7) + 7) % 7;
}

TWeekLines WeekLinesFromRows(const std::vector<TWeekRow>& rows, int dayOfWeek, const TFormatSettings& fs) {
  // Starts with kMinWeekLines empty lines, so a week with few entries still shows that many.
  TWeekLines lines(kMinWeekLines);
  size_t line = 0;
  // The first row of the current run. It is null only for no rows, when the loop body never runs.
  const TWeekRow* key = rows.empty() ? nullptr : &rows.front();
  for (const TWeekRow& row : rows) {
    // Compared with the run's first row only: a combination that comes back after another one
    // starts a new line.
    if (row.ProjectID != key->ProjectID || row.TaskID != key->TaskID || row.ClientID != key->ClientID) {
      ++line;
      key = &row;
    }
    // Grows past kMinWeekLines as needed, so no entry is dropped.
    if (line >= lines.size()) lines.resize(line + 1);
    TWeekLine& cells = lines[line];
    cells[kClientColumn] = row.ClientID;
    cells[kProjectColumn] = row.ProjectID;
    cells[kTaskColumn] = row.TaskID;
    // A second entry of the same combination on the same date overwrites the first.
    cells[static_cast<size_t>(DayColumn(row.Date, dayOfWeek))] = FloatToStr(row.Hours, fs);
    // Assigned even when empty, so a later row without a comment clears an earlier comment.
    cells[kCommentColumn] = row.Comments;
  }
  return lines;
}

// ---- Default sheet ---------------------------------------------------------------

std::string DefaultSheetFile(const std::string& userDir) { return userDir + "DefaultTimeSheet.csv"; }

namespace {

// CR LF counts as one break. A trailing break adds no empty line, but an empty line in the middle
// does: "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;  // text since the last line break
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
    } else {
      current += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

// Fields of one line: a field that begins with a quote runs to its closing
// quote (a doubled quote inside stands for one); any other field runs to the
// next ";". Unquoted fields are trimmed, as the file was always read.
std::vector<std::string> SplitFields(const std::string& line) {
  // Always yields at least one field; an empty line gives one empty field.
  std::vector<std::string> fields;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    std::string field;
    if (start < line.size() && line[start] == '"') {
      i = start + 1;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        // A quote that is never closed takes the rest of the line into the field.
        field += line[i++];
      }
      // Anything between the closing quote and the separator belongs to the field.
      const size_t end = line.find(';', i);
      // For `"a"b ;c` the first field becomes "ab": "b " is trimmed on the right and appended.
      field += TrimRight(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end;
    } else {
      const size_t end = line.find(';', i);
      field = Trim(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i == std::string::npos) break;
    // A line ending in ";" therefore gets a last, empty field.
    ++i;  // past the ";"
  }
  return fields;
}

// Any byte up to space, control characters included; the unsigned cast keeps bytes above 0x7F from
// counting.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool NeedsQuotes(const std::string& cell) {
  if (cell.empty()) return false;
  // Leading or trailing blanks force quotes because unquoted fields are trimmed on reading; inside
  // quotes they survive.
  return cell.find_first_of(";\"") != std::string::npos || Blank(cell.front()) || Blank(cell.back());
}

}  // namespace

std::vector<TSheetRow> ParseDefaultSheet(const std::string& text) {
  std::vector<TSheetRow> rows;
  for (const std::string& line : SplitLines(text)) {
    const std::vector<std::string> fields = SplitFields(line);
    TSheetRow row;
    // Fields past the fourth are ignored and missing ones stay empty.
    for (size_t k = 0; k < row.size() && k < fields.size(); ++k) row[k] = fields[k];
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string DefaultSheetText(const std::vector<TSheetRow>& rows) {
  std::string text;
  for (const TSheetRow& row : rows) {
    for (size_t k = 0; k < row.size(); ++k) {
      if (k > 0) text += ';';
      const std::string& cell = row[k];
      if (!NeedsQuotes(cell)) {
        text += cell;
        continue;
      }
      text += '"';
      for (char c : cell) {
        if (c == '"') text += '"';
        text += c;
      }
      text += '"';
    }
    text += "\r\n";
  }
  return text;
}

std::vector<TSheetRow> ReadDefaultSheet(const std::string& file) {
  std::error_code ec;
  // A missing path or one that is not a regular file gives no rows; an error of the check itself
  // also counts as no file.
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception("Cannot open " + file);
  std::ostringstream text;
  // Read in binary so CR bytes reach SplitLines unchanged.
  text << in.rdbuf();
  return ParseDefaultSheet(text.str());
}

void WriteDefaultSheet(const std::string& file, const std::vector<TSheetRow>& rows) {
  namespace fs = std::filesystem;
  const fs::path path(file);
  std::error_code ec;
  // A failure here is not reported by itself; it shows up as the temporary file failing to open.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // Written beside the file and renamed over it: a full disk or a missing
  // permission leaves the old sheet whole.
  const std::string temp = file + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << DefaultSheetText(rows);
    // Closed before the check so that a failing flush of buffered text is caught.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      throw Exception("Cannot write " + file);
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw Exception("Cannot write " + file);
  }
}

TWeekLines WeekLinesFromSheet(const std::vector<TSheetRow>& sheet) {
  TWeekLines lines;
  for (const TSheetRow& row : sheet) {
    TWeekLine line;
    line[kClientColumn] = row[0];
    line[kProjectColumn] = row[1];
    line[kTaskColumn] = row[2];
    line[kCommentColumn] = row[3];
    lines.push_back(std::move(line));
  }
  // Only pads: a sheet with more rows keeps all of them.
  if (lines.size() < kMinWeekLines) lines.resize(kMinWeekLines);
  return lines;
}

// ---- Totals ---------------------------------------------------------------------

TWeekTotals ComputeWeekTotals(const TWeekLines& lines, const TFormatSettings& fs) {
  TWeekTotals totals;
  totals.Lines.assign(lines.size(), 0);
  for (size_t l = 0; l < lines.size(); ++l) {
    bool unreadable = false;
    for (int d = 0; d < 7; ++d) {
      const std::string& cell = lines[l][static_cast<size_t>(kFirstDayColumn + d)];
      // Blank cells are skipped without being read.
      if (Trim(cell).empty()) continue;
      double h = 0;
      try {
        h = ParseCellHours(cell, fs);
      } catch (const Exception&) {
        // The bad cell adds 0; the line's other cells still count, and the line is listed once
        // however many cells fail.
        unreadable = true;
        continue;
      }
      totals.Days[static_cast<size_t>(d)] += h;
      totals.Lines[l] += h;
      totals.Week += h;
    }
    if (unreadable) totals.Unreadable.push_back(static_cast<int>(l));
  }
  return totals;
}

std::string TotalText(double value, const TFormatSettings& fs) {
  // Rounds to six decimals: 0.1 + 0.2, stored as 0.30000000000000004, shows 0.3. Anything under
  // 0.0000005 either way shows empty.
  const double shown = std::round(value * 1e6) / 1e6;
  if (shown == 0) return {};
  return FloatToStr(shown, fs);
}

}  // namespace hourglide
