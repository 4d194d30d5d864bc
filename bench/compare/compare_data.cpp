/*
 * Builds the benchmark's data and SQL texts from plain integers. Dates are day numbers counted
 * from 30 December 1899, turned to and from civil dates by an era-based calendar conversion and
 * written as ISO text. Identifiers come from zero-based indices. Every statement builder goes
 * through quoted and sqlNumber. generateStatements streams the seed INSERTs through a batch
 * callback, and weekSave derives one simulated client's save from its index and cycle number,
 * which saveStatements turns into a DELETE followed by INSERTs.
 */
#include "compare_data.h"

#include <charconv>
#include <cstdio>

namespace hourglide::bench {

namespace {

// Days from 1 March of year 0 (proleptic Gregorian) to a civil date; the
// classic era-based formula, exact for every year this benchmark meets.
int64_t daysFromCivil(int y, int m, int d) {
  // January and February count as months 11 and 12 of the previous year, so a leap day falls at
  // the very end of the shifted year.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years step down by 399 first to round the
  // era toward minus infinity.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: 1 March gives (0 + 2) / 5 + 0 = 0, and 30 December gives (153 * 9
  // + 2) / 5 + 29 = 304.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// Inverse of daysFromCivil, with the same March-based year.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The subtractions remove the leap days before dividing by 365, so year-of-era stays in 0..399
  // even on the last day of a 400-year era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March (0) to February (11), so it maps back to civil month numbers
  // 1..12.
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

// Subtracted by dayNumber, so 30 December 1899 is day 0 and 1 January 1900 is day 2.
const int64_t kEpoch = daysFromCivil(1899, 12, 30);

// Six texts indexed by (e + w + d) % 6; the apostrophe, the semicolon, the double quotes and the
// empty text put quoting through its paces.
const char* const kComments[] = {
    "Design review", "Customer's site visit", "Support; tickets", "Release \"candidate\" tests",
    "Planning", "",
};

}  // namespace

int32_t dayNumber(int year, int month, int day) {
  return int32_t(daysFromCivil(year, month, day) - kEpoch);
}

std::string isoDate(int32_t day) {
  int y, m, d;
  civilFromDays(day + kEpoch, y, m, d);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return buffer;
}

int32_t parseIsoDate(const char* text, size_t length) {
  // Only the first ten characters are read, so any text after the date is ignored.
  if (length < 10 || text[4] != '-' || text[7] != '-') return -1;
  int y = 0, m = 0, d = 0;
  if (std::from_chars(text, text + 4, y).ptr != text + 4 ||
      std::from_chars(text + 5, text + 7, m).ptr != text + 7 ||
      std::from_chars(text + 8, text + 10, d).ptr != text + 10)
    return -1;
  return dayNumber(y, m, d);
}

int32_t firstMonday() { return dayNumber(2024, 1, 1); }

std::string employeeId(int index) {
  char buffer[16];
  // Zero-based index: index 0 gives "E0001".
  std::snprintf(buffer, sizeof buffer, "E%04d", index + 1);
  return buffer;
}

std::string clientId(int index) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "C%02d", index + 1);
  return buffer;
}

std::string projectId(int client, int project) {
  return clientId(client) + "-P" + std::to_string(project + 1);
}

std::string taskId(int client, int project, int task) {
  return projectId(client, project) + "-T" + std::to_string(task + 1);
}

std::string quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    // Each single quote is doubled: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string sqlNumber(double value) {
  char buffer[32];
  // Without a precision, fixed to_chars gives the shortest form that reads back exactly: 7.5 gives
  // "7.5", 8 gives "8".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

void generateStatements(const DataShape& shape, int batchSize,
                        const std::function<void(const std::vector<std::string>&)>& batch) {
  std::vector<std::string> pending;
  // Each batch is passed on and cleared once it reaches batchSize, so the callback never sees an
  // empty batch.
  auto add = [&](std::string statement) {
    pending.push_back(std::move(statement));
    if (int(pending.size()) >= batchSize) {
      batch(pending);
      pending.clear();
    }
  };
  for (int e = 0; e < shape.employees; ++e) {
    const std::string id = employeeId(e);
    add("INSERT INTO Employees ([EmployeeID],Name,Password,Level,Active) VALUES(" + quoted(id) +
        "," + quoted("Employee " + std::to_string(e + 1)) + ",NULL," +
        quoted(e % 50 == 0 ? "M" : "U") + ",True)");
  }
  for (int c = 0; c < shape.clients; ++c) {
    add("INSERT INTO Clients (ClientID,Name,Active) VALUES(" + quoted(clientId(c)) + "," +
        quoted("Client " + std::to_string(c + 1)) + ",True)");
    for (int p = 0; p < shape.projectsPerClient; ++p) {
      add("INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES(" +
          quoted(projectId(c, p)) + "," + quoted("Project " + projectId(c, p)) + "," +
          quoted(clientId(c)) + ",True)");
      for (int t = 0; t < shape.tasksPerProject; ++t)
        add("INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES(" +
            quoted(taskId(c, p, t)) + "," + quoted("Task " + taskId(c, p, t)) + "," +
            quoted(projectId(c, p)) + ",True)");
    }
  }
  // Two (client, project, task) lines per week, alternating over the days,
  // so that a week loads as two grid lines.
  const int32_t monday = firstMonday();
  for (int e = 0; e < shape.employees; ++e) {
    const std::string id = quoted(employeeId(e));
    for (int w = 0; w < shape.weeks; ++w) {
      for (int d = 0; d < 5; ++d) {
        const int line = (e + w + (d >= 3)) % (shape.clients * shape.projectsPerClient *
                                               shape.tasksPerProject);
        const int t = line % shape.tasksPerProject;
        const int p = (line / shape.tasksPerProject) % shape.projectsPerClient;
        const int c = line / (shape.tasksPerProject * shape.projectsPerClient);
        // Hours run from 4 to 8 in half hours.
        const double hours = 4 + ((e * 7 + w * 3 + d) % 9) * 0.5;
        add("INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments,"
            "Approved) VALUES(" +
            id + "," + quoted(isoDate(monday + w * 7 + d)) + "," + quoted(clientId(c)) + "," +
            quoted(projectId(c, p)) + "," + quoted(taskId(c, p, t)) + "," + sqlNumber(hours) +
            "," + quoted(kComments[(e + w + d) % 6]) + "," +
            (w < shape.approvedWeeks ? "True" : "False") + ")");
      }
    }
  }
  // Sends the remainder that did not fill a whole batch.
  if (!pending.empty()) batch(pending);
}

std::string weekSelect(const std::string& employee, int32_t weekStart) {
  // The range covers Monday to Sunday, and approved rows are never loaded.
  return "SELECT ProjectID,TaskID,ClientID,Date,Hours,Comments FROM EmployeeTime WHERE "
         "[EmployeeID]=" +
         quoted(employee) + " AND [Date] BETWEEN " + quoted(isoDate(weekStart)) + " AND " +
         quoted(isoDate(weekStart + 6)) + " AND Approved=False ORDER BY ClientID,ProjectID,TaskID";
}

std::string weekDelete(const std::string& employee, int32_t weekStart) {
  // Removes the same unapproved week the SELECT reads; approved rows survive a save.
  return "DELETE FROM EmployeeTime WHERE [EmployeeID]=" + quoted(employee) +
         " AND [Date] BETWEEN " + quoted(isoDate(weekStart)) + " AND " +
         quoted(isoDate(weekStart + 6)) + " AND Approved=False";
}

std::string weekInsert(const std::string& employee, int32_t day, const std::string& client,
                       const std::string& project, const std::string& task, double hours,
                       const std::string& comments) {
  return "INSERT INTO EmployeeTime ([EmployeeID],Date,ClientID,ProjectID,TaskID,Hours,Comments) "
         "VALUES(" +
         quoted(employee) + "," + quoted(isoDate(day)) + "," + quoted(client) + "," +
         quoted(project) + "," + quoted(task) + "," + sqlNumber(hours) + "," + quoted(comments) +
         ")";
}

std::string fetchSelect() {
  return "SELECT EmployeeID,Date,ClientID,ProjectID,TaskID,Hours,Comments,Approved FROM "
         "EmployeeTime";
}

std::string toPostgres(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  bool inText = false;
  for (char c : sql) {
    if (c == '\'') inText = !inText;  // a doubled quote toggles twice: still inside
    // Brackets inside quoted texts are kept, since inText is true there.
    if (!inText && (c == '[' || c == ']')) continue;
    out += c;
  }
  return out;
}

WeekSave weekSave(const DataShape& shape, int client, int64_t seq) {
  WeekSave save;
  save.employee = employeeId(client % shape.employees);
  const int open = shape.weeks - shape.approvedWeeks;
  // With no open weeks the modulo falls back to 1, so the save always lands on the first week
  // after the approved ones. With the defaults there are 20 open weeks, and seq 45 picks open week
  // 5, which is week 65.
  save.weekStart = firstMonday() + 7 * (shape.approvedWeeks + int(seq % (open > 0 ? open : 1)));
  const int c = client % shape.clients;
  save.clientIdText = clientId(c);
  save.projectIdText = projectId(c, int(seq % shape.projectsPerClient));
  // The task is always the first of the chosen project.
  save.taskIdText = taskId(c, int(seq % shape.projectsPerClient), 0);
  const std::string comment = "cycle " + std::to_string(client) + "/" + std::to_string(seq) +
                              (seq % 3 == 0 ? " at the customer's" : "");
  for (int d = 0; d < 7; ++d)
    save.entries.push_back({save.weekStart + d, 0.5 + double((seq + d) % 20) * 0.5, comment});
  return save;
}

std::vector<std::string> saveStatements(const WeekSave& save) {
  std::vector<std::string> statements;
  // The DELETE goes first so that the INSERTs replace the week rather than add to it.
  statements.push_back(weekDelete(save.employee, save.weekStart));
  for (const WeekEntry& entry : save.entries)
    statements.push_back(weekInsert(save.employee, entry.day, save.clientIdText,
                                    save.projectIdText, save.taskIdText, entry.hours,
                                    entry.comments));
  return statements;
}

}  // namespace hourglide::bench
