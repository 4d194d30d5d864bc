#pragma once
// The data set and the statements that the side-by-side benchmarks send to
// hourglide-server and to PostgreSQL. Both databases get the same rows from
// the same generator, and the week cycle sends the statements the desktop
// client sends (a week's SELECT, a DELETE and one INSERT per filled day), so
// that the two sides differ only in the server that runs them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hourglide::bench {

// Shape of the generated data: every employee has one row per working day
// (Monday to Friday) of `weeks` consecutive weeks from kFirstMonday on; the
// first `approvedWeeks` weeks are approved. 250 employees x 80 weeks x 5 days
// make the 100,000 EmployeeTime rows of the fetch benchmark.
struct DataShape {
  int employees = 250;
  int weeks = 80;
  int approvedWeeks = 60;
  int clients = 20;
  int projectsPerClient = 2;
  int tasksPerProject = 2;
  int64_t timeRows() const { return int64_t(employees) * weeks * 5; }
};

// Days since 30 December 1899 (the TDateTime day count) of a civil date.
int32_t dayNumber(int year, int month, int day);
// "yyyy-MM-dd" of a day number.
std::string isoDate(int32_t day);
// Day number of "yyyy-MM-dd" (or of its first ten characters); -1 when it is not a date.
int32_t parseIsoDate(const char* text, size_t length);

// Monday 1 January 2024: week 0 of the generated data.
int32_t firstMonday();

std::string employeeId(int index);                       // "E0001"
std::string clientId(int index);                         // "C01"
std::string projectId(int client, int project);          // "C01-P1"
std::string taskId(int client, int project, int task);   // "C01-P1-T1"

// q(x): the text in single quotes, every inner single quote doubled.
std::string quoted(const std::string& text);
// A number as the client writes it into a statement: shortest form, full stop
// as the decimal separator (7.5, 8).
std::string sqlNumber(double value);

// The lookup tables and the EmployeeTime rows, as INSERT statements in the
// client's dialect, in batches of about `batchSize` statements. The callback
// gets each batch's statements.
void generateStatements(const DataShape& shape, int batchSize,
                        const std::function<void(const std::vector<std::string>&)>& batch);

// The desktop client's statements for one week.
std::string weekSelect(const std::string& employee, int32_t weekStart);
std::string weekDelete(const std::string& employee, int32_t weekStart);
std::string weekInsert(const std::string& employee, int32_t day, const std::string& client,
                       const std::string& project, const std::string& task, double hours,
                       const std::string& comments);

// The full-table SELECT of the fetch benchmark.
std::string fetchSelect();

// The client's dialect for PostgreSQL: square brackets around names are
// dropped outside quoted texts ([EmployeeID] becomes EmployeeID); nothing
// else differs for these statements.
std::string toPostgres(const std::string& sql);

// One saved week as the week cycle writes it and as verification reads it back.
struct WeekEntry {
  int32_t day = 0;
  double hours = 0;
  std::string comments;
  bool operator==(const WeekEntry&) const = default;
};

// What simulated client `client` saves in its `seq`-th cycle: the employee it
// owns, the week and the seven entries (one line, every day filled).
struct WeekSave {
  std::string employee;
  int32_t weekStart = 0;
  std::string clientIdText, projectIdText, taskIdText;
  std::vector<WeekEntry> entries;
};
WeekSave weekSave(const DataShape& shape, int client, int64_t seq);

// The save as statements: the DELETE, then the seven INSERTs.
std::vector<std::string> saveStatements(const WeekSave& save);

}  // namespace hourglide::bench
