#pragma once
// The week grid's contents apart from the grid: the lines of one employee's
// week (client, project, task, seven days of hours, comment) built from the
// server's rows or from the default sheet, the default sheet file itself, and
// the totals shown under the grid. Nothing here talks to the server or to a
// window; TfrmTimeSheet and TfrmOptions copy these lines into their grids.
#include <array>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/format_settings.h"

namespace hourglide {

constexpr int kWeekColumns = 11;
constexpr int kClientColumn = 0;
constexpr int kProjectColumn = 1;
constexpr int kTaskColumn = 2;
constexpr int kFirstDayColumn = 3;
constexpr int kCommentColumn = 10;
// A week is shown with at least this many lines, empty ones included.
constexpr int kMinWeekLines = 10;

using TWeekLine = std::array<std::string, kWeekColumns>;
using TWeekLines = std::vector<TWeekLine>;

// One unapproved entry of EmployeeTime as the week's SELECT returns it.
struct TWeekRow {
  std::string ProjectID, TaskID, ClientID;
  TDateTime Date = 0;
  double Hours = 0;
  std::string Comments;
};

// The week's SELECT for employee `employee` (quoted, inner quotes doubled)
// and the seven days from `weekStart`.
std::string WeekSelectStatement(const std::string& employee, TDateTime weekStart);

// Grid column (3 to 9) of an entry dated `date` when the week's first column
// belongs to weekday `dayOfWeek` + 1 (0 = Sunday).
int DayColumn(TDateTime date, int dayOfWeek);

// One line per run of rows with the same (client, project, task), compared
// exactly, in the order received; every entry lands in its day cell, hours in
// the general number format of `fs`, the last comment of a line wins. At
// least kMinWeekLines lines, more when the week has more combinations: no
// entry is ever left out.
TWeekLines WeekLinesFromRows(const std::vector<TWeekRow>& rows, int dayOfWeek,
                             const TFormatSettings& fs = FormatSettings());

// ---- Default sheet ("DefaultTimeSheet.csv") ---------------------------------

// Client, project, task, comment.
using TSheetRow = std::array<std::string, 4>;

// Full name of the default sheet in the per-user folder (with its "/").
std::string DefaultSheetFile(const std::string& userDir);

// One row per line of the file text (CR LF, LF or CR), fields separated by
// ";". A field in double quotes keeps its ";" and its doubled quotes stand
// for one, so whatever DefaultSheetText wrote comes back whole; a file that
// never quotes reads as it always did.
std::vector<TSheetRow> ParseDefaultSheet(const std::string& text);
// One line per row, each ended by CR LF, the four cells joined by ";". A cell
// holding ";" or a double quote is written in quotes with inner quotes
// doubled; every other cell is written as it is.
std::string DefaultSheetText(const std::vector<TSheetRow>& rows);

// Reads the file; no file gives no rows. Raises hourglide::Exception when the
// file exists but cannot be read.
std::vector<TSheetRow> ReadDefaultSheet(const std::string& file);
// Replaces the file, creating its folder and the folders above it. Raises
// hourglide::Exception naming the file when it cannot be written; the old
// file is then left as it was.
void WriteDefaultSheet(const std::string& file, const std::vector<TSheetRow>& rows);

// The week of an employee without entries: the sheet's client, project, task
// and comment on each line, days empty, padded to kMinWeekLines.
TWeekLines WeekLinesFromSheet(const std::vector<TSheetRow>& sheet);

// ---- Totals under the grid --------------------------------------------------

struct TWeekTotals {
  std::array<double, 7> Days{};
  std::vector<double> Lines;  // one per line
  double Week = 0;
  // Lines with a day cell that does not read as hours; their cells count 0.
  std::vector<int> Unreadable;
};
TWeekTotals ComputeWeekTotals(const TWeekLines& lines, const TFormatSettings& fs = FormatSettings());
// A total as the grid shows it: general number format, without the binary
// dust of adding tenths (0.1 + 0.2 shows 0.3); empty for 0.
std::string TotalText(double value, const TFormatSettings& fs = FormatSettings());

}  // namespace hourglide
