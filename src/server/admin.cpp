/*
 * Implements the admin command line. RunAdmin builds a CLI11 command tree from the Tables()
 * description: one command per table, each with list, add, change, deactivate, import and, for
 * employees, set-password, plus set-option, show-options and backup. Parsing fills one
 * AdminRequest. After the parse, RunAdmin turns leftover or missing words into usage errors (exit
 * code 2), then either calls the shared-options or backup functions or opens the database and runs
 * the table action. Row writes all pass through upsert, which sends a Password value to
 * StorePassword and leaves the rest to upsertRow; importCsv feeds ParseCsv records to that same
 * upsert inside one transaction.
 */
#include "server/admin.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "common/exceptions.h"
#include "common/password_prompt.h"
#include "common/text.h"
#include "server/database.h"
#include "server/options_file.h"
#include "server/passwords.h"

namespace hourglide {

namespace {

// Thrown for mistakes on the command line; RunAdmin catches it apart from other errors to print
// the usage text and return 2.
struct UsageError : Exception {
  using Exception::Exception;
};

// Text values are bound as given; Flag values are held as "1"/"0" in RowValues and bound as the
// integer 1 or 0.
enum class ColumnKind { Text, Flag };

// Key columns together pick the row: they form the WHERE of the existence check and the UPDATE,
// and the ORDER BY of list. Columns with an empty option get no command-line option of their own.
struct AdminColumn {
  const char* column;  // in the table
  const char* option;  // on the command line ("" for the positional ID)
  ColumnKind kind;
  bool key;
  bool secret;  // listed as "(set)" only
};

struct AdminTable {
  const char* command;  // "employees"
  const char* table;    // "Employees"
  std::vector<AdminColumn> columns;
};

// Each table lists its ID column first, and upsert, importCsv and RunAdmin rely on columns[0]
// being that ID. Tasks have a second key, ProjectID, so upsert treats the same TaskID under
// another ProjectID as a different row. The vector is built once and never changed, so pointers
// and references into it stay valid.
const std::vector<AdminTable>& Tables() {
  static const std::vector<AdminTable> tables = {
      {"employees",
       "Employees",
       {{"EmployeeID", "", ColumnKind::Text, true, false},
        {"Name", "--name", ColumnKind::Text, false, false},
        {"Password", "--password", ColumnKind::Text, false, true},
        {"Level", "--level", ColumnKind::Text, false, false},
        {"Active", "", ColumnKind::Flag, false, false}}},
      {"clients",
       "Clients",
       {{"ClientID", "", ColumnKind::Text, true, false},
        {"Name", "--name", ColumnKind::Text, false, false},
        {"Active", "", ColumnKind::Flag, false, false}}},
      {"projects",
       "Projects",
       {{"ProjectID", "", ColumnKind::Text, true, false},
        {"Description", "--description", ColumnKind::Text, false, false},
        {"ClientID", "--client", ColumnKind::Text, false, false},
        {"Active", "", ColumnKind::Flag, false, false}}},
      {"tasks",
       "Tasks",
       {{"TaskID", "", ColumnKind::Text, true, false},
        {"Description", "--description", ColumnKind::Text, false, false},
        {"ProjectID", "--project", ColumnKind::Text, true, false},
        {"Active", "", ColumnKind::Flag, false, false}}},
  };
  return tables;
}

// Case and surrounding spaces are ignored, so " Yes " gives true and "F" gives false; "-1" also
// counts as true. Anything else, including an empty field, gives nullopt, which importCsv reports
// as an error.
std::optional<bool> parseFlag(const std::string& text) {
  const std::string t = LowerCase(Trim(text));
  if (t == "1" || t == "true" || t == "yes" || t == "y" || t == "t" || t == "-1") return true;
  if (t == "0" || t == "false" || t == "no" || t == "n" || t == "f") return false;
  return std::nullopt;
}

// Wraps a column name in double quotes so that SQL reads it as an identifier.
std::string quoteName(const std::string& name) { return "\"" + name + "\""; }

// Values given for some columns of one row.
using RowValues = std::map<std::string, std::string>;  // column -> value (flags as "1"/"0")

// Inserts the row, or changes the given columns of the existing row with the
// same key. Returns true when a row was inserted.
bool upsertRow(SqliteConnection& conn, const AdminTable& table, const RowValues& values, bool must_exist,
               bool must_be_new);

// The password of an employee goes to its hash, the rest to the row.
bool upsert(SqliteConnection& conn, const AdminTable& table, const RowValues& values, bool must_exist,
            bool must_be_new) {
  // Without a Password, the values go to upsertRow unchanged.
  const auto password = values.find("Password");
  if (password == values.end()) return upsertRow(conn, table, values, must_exist, must_be_new);
  RowValues row = values;
  row.erase("Password");
  // The row is written first, so a failed must_exist or must_be_new check throws before any
  // password is stored. The hash is keyed by the ID from columns[0], which callers always put into
  // values.
  const bool added = upsertRow(conn, table, row, must_exist, must_be_new);
  StorePassword(conn, row.at(table.columns[0].column), password->second);
  return added;
}

// Precondition: every key column of the table is in values (callers fill missing ones with "");
// otherwise the WHERE clause would be empty. Returns false for any update, including one with
// nothing to set.
bool upsertRow(SqliteConnection& conn, const AdminTable& table, const RowValues& values, bool must_exist,
               bool must_be_new) {
  std::vector<std::string> keys;
  std::vector<std::string> sets;
  // Only columns present in values take part, split into keys and settable columns in table order.
  // Absent columns keep their stored value on update.
  for (const AdminColumn& c : table.columns) {
    if (!values.count(c.column)) continue;
    if (c.key) keys.push_back(c.column);
    else sets.push_back(c.column);
  }
  std::string where;
  // For tasks this gives "TaskID" = ? AND "ProjectID" = ?, and the keys are bound below in the
  // same order.
  for (const std::string& k : keys) where += (where.empty() ? "" : " AND ") + quoteName(k) + " = ?";

  SqliteStatement exists = conn.prepare("SELECT count(*) FROM " + std::string(table.table) + " WHERE " + where);
  int i = 1;
  for (const std::string& k : keys) exists.bindText(i++, values.at(k));
  exists.step();
  const bool found = exists.columnInt64(0) > 0;
  std::string key_text;
  // Key values are joined by "/" for messages, so task T1 of project P9 reads "T1/P9" and a
  // general task reads "T1/".
  for (const std::string& k : keys) key_text += (key_text.empty() ? "" : "/") + values.at(k);
  if (must_exist && !found) throw Exception(std::string(table.table) + ": no row with key " + key_text);
  if (must_be_new && found) throw Exception(std::string(table.table) + ": " + key_text + " already exists");

  // Flag columns are bound as integers: "1" gives 1 and any other text gives 0. Every other column
  // is bound as text.
  auto bindValue = [&](SqliteStatement& stmt, int index, const std::string& column) {
    const std::string& v = values.at(column);
    for (const AdminColumn& c : table.columns) {
      if (column == c.column && c.kind == ColumnKind::Flag) {
        stmt.bindInt64(index, v == "1" ? 1 : 0);
        return;
      }
    }
    stmt.bindText(index, v);
  };

  if (found) {
    // An existing row whose given values are all keys is left untouched.
    if (sets.empty()) return false;
    std::string sql = "UPDATE " + std::string(table.table) + " SET ";
    for (size_t k = 0; k < sets.size(); ++k) sql += (k ? ", " : "") + quoteName(sets[k]) + " = ?";
    sql += " WHERE " + where;
    SqliteStatement stmt = conn.prepare(sql);
    int n = 1;
    // SET placeholders come first and WHERE placeholders after, so n continues from the last SET
    // index. For example, two sets and two keys bind 1-2, then 3-4.
    for (const std::string& s : sets) bindValue(stmt, n++, s);
    for (const std::string& k : keys) stmt.bindText(n++, values.at(k));
    stmt.step();
    return false;
  }
  std::string names;
  std::string marks;
  // Every given column is inserted, keys included. names, marks and the binding loop below all
  // walk the same map, which orders by column name, so the nth name matches the nth bound value.
  for (const auto& [column, value] : values) {
    names += (names.empty() ? "" : ", ") + quoteName(column);
    marks += marks.empty() ? "?" : ", ?";
  }
  SqliteStatement stmt =
      conn.prepare("INSERT INTO " + std::string(table.table) + " (" + names + ") VALUES (" + marks + ")");
  int n = 1;
  for (const auto& [column, value] : values) bindValue(stmt, n++, column);
  stmt.step();
  return true;
}

// Prints an aligned text table: a header row, then one row per record, sorted by the key columns.
void listTable(SqliteConnection& conn, const AdminTable& table, std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  std::string names;
  for (const AdminColumn& c : table.columns) {
    header.push_back(c.column);
    // A password is a hash of its own table (passwords.h).
    const std::string expr = c.secret ? "(SELECT 'x' FROM PasswordHashes h WHERE h.EmployeeID = " +
                                            quoteName(table.table) + ".EmployeeID)"
                                      : quoteName(c.column);
    // The secret column's expression yields 'x' when PasswordHashes has a row for the employee and
    // NULL otherwise, so the hash itself is never read. It names EmployeeID, which fits the
    // employees table, the only one with a secret column.
    names += (names.empty() ? "" : ", ") + expr;
  }
  std::string order;
  for (const AdminColumn& c : table.columns)
    if (c.key) order += (order.empty() ? "" : ", ") + quoteName(c.column);
  SqliteStatement stmt = conn.prepare("SELECT " + names + " FROM " + table.table + " ORDER BY " + order);
  rows.push_back(header);
  while (stmt.step()) {
    std::vector<std::string> row;
    for (size_t k = 0; k < table.columns.size(); ++k) {
      const AdminColumn& c = table.columns[k];
      const int i = static_cast<int>(k);
      // Result column k is table column k, since names was built in the same order. Flags print as
      // yes/no, and the secret column as "(set)" or empty.
      if (c.kind == ColumnKind::Flag) row.push_back(stmt.columnInt64(i) ? "yes" : "no");
      else if (c.secret) row.push_back(stmt.columnIsNull(i) || stmt.columnText(i).empty() ? "" : "(set)");
      else row.push_back(stmt.columnText(i));
    }
    rows.push_back(std::move(row));
  }
  std::vector<size_t> widths(header.size(), 0);
  // Each width is the longest cell of its column, header included.
  for (const auto& row : rows)
    for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size());
  for (const auto& row : rows) {
    std::string line;
    for (size_t k = 0; k < row.size(); ++k) {
      line += row[k];
      // Every column but the last is padded to its width plus two spaces, so with width 10, "E1"
      // is followed by 10 - 2 + 2 = 10 spaces. The last column is not padded, and TrimRight drops
      // the trailing spaces left when it is empty.
      if (k + 1 < row.size()) line += std::string(widths[k] - row[k].size() + 2, ' ');
    }
    out << TrimRight(line) << "\n";
  }
}

void importCsv(SqliteConnection& conn, const AdminTable& table, const std::string& file, std::ostream& out) {
  // The whole file is read and its header checked before the database is touched, so read and
  // header errors leave the database unchanged.
  const std::string text = ReadWholeFile(file);
  // A missing file and an empty one are not told apart: either gives empty text.
  if (text.empty()) throw Exception("cannot read " + file + " (missing or empty)");
  std::vector<std::vector<std::string>> records = ParseCsv(text);
  if (records.empty()) throw Exception(file + ": no header line");
  // The header names the columns; names match without regard to case.
  std::vector<const AdminColumn*> columns;
  // Each header field is trimmed and matched to a column; columns[k] then gives the meaning of
  // field k in every record.
  for (const std::string& name : records[0]) {
    const AdminColumn* found = nullptr;
    for (const AdminColumn& c : table.columns)
      if (SameText(Trim(name), c.column)) found = &c;
    if (!found) {
      std::string known;
      for (const AdminColumn& c : table.columns) known += (known.empty() ? "" : ", ") + std::string(c.column);
      throw Exception(file + ": unknown column \"" + Trim(name) + "\" (columns: " + known + ")");
    }
    columns.push_back(found);
  }
  // Checks by address that the ID column, columns[0], is among the header's columns.
  if (std::find(columns.begin(), columns.end(), &table.columns[0]) == columns.end())
    throw Exception(file + ": the header has no " + table.columns[0].column + " column");

  size_t inserted = 0, changed = 0;
  // BEGIN IMMEDIATE takes the write lock before the first read, so the existence checks and writes
  // of all records run in one transaction.
  conn.exec("BEGIN IMMEDIATE");
  try {
    for (size_t r = 1; r < records.size(); ++r) {
      const std::string where = file + " line " + std::to_string(r + 1) + ": ";
      const auto& record = records[r];
      // A record with a different field count is refused rather than padded.
      if (record.size() != columns.size())
        throw Exception(where + "has " + std::to_string(record.size()) + " fields, the header " +
                        std::to_string(columns.size()));
      RowValues values;
      for (size_t k = 0; k < columns.size(); ++k) {
        std::string v = record[k];
        // Only flag fields are parsed; other fields are kept as read, spaces included.
        if (columns[k]->kind == ColumnKind::Flag) {
          const auto flag = parseFlag(v);
          if (!flag) throw Exception(where + "\"" + v + "\" is not a flag (use 1/0, True/False, yes/no)");
          v = *flag ? "1" : "0";
        }
        // A column named twice in the header keeps the later field's value.
        values[columns[k]->column] = v;
      }
      // A key missing from the header becomes "", so a tasks file without a ProjectID column
      // imports general tasks.
      for (const AdminColumn& c : table.columns)
        if (c.key && !values.count(c.column)) values[c.column] = "";
      // An ID field left empty in the file is refused.
      if (values[table.columns[0].column].empty()) throw Exception(where + "the ID is empty");
      try {
        // Neither must flag is set, so an existing row is changed and a new one inserted; the
        // return value says which count to raise.
        if (upsert(conn, table, values, false, false)) ++inserted;
        else ++changed;
      } catch (const Exception& e) {
        // Database errors get the file and line of the record in front.
        throw Exception(where + e.Message());
      }
    }
    conn.exec("COMMIT");
  } catch (...) {
    // Any failure, from a bad field to a database error, undoes every record of the file; the
    // error then goes on to RunAdmin.
    conn.exec("ROLLBACK");
    throw;
  }
  // Printed only after COMMIT has succeeded.
  out << table.table << ": " << inserted << " added, " << changed << " changed\n";
}

// Printed for a help request given without a command and after every usage error; AdminUsage
// returns it too.
std::string usageText() {
  return "usage: hourglide-server admin [--data DIR] COMMAND ...\n"
         "\n"
         "Commands (TABLE is employees, clients, projects or tasks):\n"
         "  TABLE list                      print the rows\n"
         "  TABLE add ID [OPTIONS]          add a row (active unless --inactive)\n"
         "  TABLE change ID [OPTIONS]       change the given columns of a row\n"
         "  TABLE deactivate ID             hide a row from the client's lists\n"
         "  TABLE import FILE.csv           add or change rows from a CSV file whose\n"
         "                                  header names the columns (all or nothing)\n"
         "  employees set-password ID       set the password of an employee: asked twice\n"
         "                                  without echo on a terminal, else one line is\n"
         "                                  read from standard input\n"
         "  set-option KEY VALUE [--section SECTION]\n"
         "                                  set a shared option in Hourglide.ini; a running\n"
         "                                  server tells its clients to fetch the file again\n"
         "  show-options                    print the shared options file\n"
         "  backup FILE                     copy the live database into a new file\n"
         "\n"
         "Options of add and change:\n"
         "  employees: --name NAME --password PASSWORD --level LEVEL (A administrator,\n"
         "             M manager, empty for a user) --active --inactive\n"
         "  clients:   --name NAME --active --inactive\n"
         "  projects:  --description TEXT --client CLIENTID --active --inactive\n"
         "  tasks:     --description TEXT --project PROJECTID (no --project: a task of\n"
         "             every project) --active --inactive\n"
         "\n"
         "CSV columns: employees EmployeeID,Name,Password,Level,Active; clients\n"
         "ClientID,Name,Active; projects ProjectID,Description,ClientID,Active; tasks\n"
         "TaskID,Description,ProjectID,Active. Active is 1/0, True/False or yes/no.\n";
}

}  // namespace

std::string AdminUsage() { return usageText(); }

// Works as a small state machine over the text: quoted says whether the position is inside double
// quotes, field collects the current field, and field_started tells an empty field from no field
// at all. Newlines inside quotes stay in the field.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool field_started = false;
  size_t i = 0;
  // A UTF-8 byte order mark at the start is skipped so that it does not become part of the first
  // header name.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  auto endRecord = [&] {
    // A line with no characters has neither, so blank lines add no record; a line holding only ""
    // still adds one empty field.
    if (field_started || !record.empty()) {
      record.push_back(field);
      records.push_back(record);
    }
    record.clear();
    field.clear();
    field_started = false;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes, a doubled quote is one literal quote and a single one ends the quoted
        // part. Text after it joins the same field, so "a""b"c gives a"bc.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      field_started = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      // Set so that a line ending in a comma ends with one more empty field: a, gives "a" and "".
      field_started = true;
    } else if (c == '\r' || c == '\n') {
      endRecord();
      // CR LF counts as one line end; a lone CR also ends a line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      field += c;
      field_started = true;
    }
  }
  // Ends a last line that has no line end; after a final newline it adds nothing. An unclosed
  // quote keeps the rest of the text in the last field.
  endRecord();
  return records;
}

namespace {

// What an admin command line asked for, filled in while CLI11 parses it.
struct AdminRequest {
  // Set by the table command's preparse callback as soon as its name is parsed, so it is set even
  // when no action follows.
  const AdminTable* table = nullptr;
  // Set by a leaf's callback, which CLI11 runs only after that command has parsed.
  std::string action;  // of a table command; else the command itself
  std::string id;
  // Holds values by column name; RunAdmin adds the ID after parsing.
  RowValues values;    // columns given as options, "Active" from --active/--inactive
  // section stays "Options" when --section is absent; file serves both import and backup.
  std::string key, value, section = "Options", file;
};

struct OptionHelp {
  const char* typeName;
  const char* text;
};

// Gives a column option its placeholder name and help text for CLI11's help page; any other option
// gets "VALUE" and no text.
OptionHelp helpOf(const std::string& option) {
  if (option == "--name") return {"NAME", "the name shown in the client"};
  if (option == "--password") return {"PASSWORD", "the login password (kept as a hash)"};
  if (option == "--level") return {"LEVEL", "A administrator, M manager, empty for a user"};
  if (option == "--description") return {"TEXT", "the description shown in the client"};
  if (option == "--client") return {"CLIENTID", "the client the project belongs to"};
  if (option == "--project") return {"PROJECTID", "the project; without it, a task of every project"};
  return {"VALUE", ""};
}

// The ID and the column options of add, change (all columns) and deactivate (keys only).
void addRowOptions(CLI::App& command, const AdminTable& table, AdminRequest& request, bool keysOnly) {
  // columns[0] is the ID, taken as the required positional argument rather than as an option.
  const AdminColumn& id = table.columns[0];
  command.add_option("ID", request.id, std::string("the ") + id.column)->required();
  for (const AdminColumn& c : table.columns) {
    // Columns with an empty option (the ID and Active) are skipped, and with keysOnly so are
    // non-key columns; deactivate of tasks therefore still takes --project.
    if (!*c.option || (keysOnly && !c.key)) continue;
    const OptionHelp help = helpOf(c.option);
    // The column name is copied into the callback, which writes it into request.values when CLI11
    // sees the option; request must outlive the parse.
    const std::string column = c.column;
    command
        .add_option_function<std::string>(
            c.option, [&request, column](const std::string& v) { request.values[column] = v; }, help.text)
        ->type_name(help.typeName);
  }
  if (keysOnly) return;
  auto* active = command.add_flag_callback("--active", [&request] { request.values["Active"] = "1"; },
                                           "shown in the client's lists (the default of add)");
  auto* inactive = command.add_flag_callback("--inactive", [&request] { request.values["Active"] = "0"; },
                                             "hidden from the client's lists");
  // Giving both flags is a CLI11 parse error and so a usage error.
  active->excludes(inactive);
}

// CLI11 leaves what it does not know in remaining() (at any level, as --data
// falls through to the top); the admin names the first of it.
void refuseExtras(const std::vector<std::string>& extras, const std::string& what) {
  // what names the command in the message, e.g. "clients: unknown option --nmae".
  if (extras.empty()) return;
  // An extra starting with "-" is taken as an option, anything else as a stray argument.
  if (StartsText("-", extras[0])) throw UsageError(what + ": unknown option " + extras[0]);
  throw UsageError(what + ": unexpected argument " + extras[0]);
}

}  // namespace

int RunAdmin(const std::vector<std::string>& all_args, const std::string& default_data_dir, std::ostream& out,
             std::ostream& err) {
  // data_dir stays empty when the default is empty and --data is absent; that case is refused
  // after parsing.
  std::string data_dir = default_data_dir;
  AdminRequest request;
  CLI::App app("Administers the data of an Hourglide server", "hourglide-server admin");
  app.add_option("--data", data_dir, "data folder (default: " + default_data_dir + ")")->type_name("DIR");
  // At most one top-level command. CLI11 accepts none, so RunAdmin can report "no command given"
  // itself.
  app.require_subcommand(0, 1);
  // Unknown words are kept for remaining() instead of failing the parse, so RunAdmin can word its
  // own messages.
  app.allow_extras();

  auto leaf = [&](CLI::App& parent, const std::string& name, const std::string& description) -> CLI::App& {
    CLI::App* command = parent.add_subcommand(name, description);
    command->fallthrough();  // --data may come after the command too
    command->allow_extras();
    // request.action gets the command's name, e.g. "add" or "backup".
    command->callback([&request, name] { request.action = name; });
    return *command;
  };

  // table refers into the static Tables() vector, so the callbacks that capture it stay valid.
  for (const AdminTable& table : Tables()) {
    CLI::App* tableCommand = app.add_subcommand(table.command, std::string("the ") + table.table + " table");
    tableCommand->fallthrough();
    tableCommand->allow_extras();
    // CLI11 treats the action as optional so that a missing one is reported below with the list of
    // actions.
    tableCommand->require_subcommand(0, 1);
    tableCommand->preparse_callback([&request, &table](size_t) { request.table = &table; });
    leaf(*tableCommand, "list", "print the rows");
    addRowOptions(leaf(*tableCommand, "add", "add a row (active unless --inactive)"), table, request, false);
    addRowOptions(leaf(*tableCommand, "change", "change the given columns of a row"), table, request, false);
    addRowOptions(leaf(*tableCommand, "deactivate", "hide a row from the client's lists"), table, request, true);
    leaf(*tableCommand, "import", "add or change rows from a CSV file whose header names the columns")
        .add_option("FILE", request.file, "the CSV file")
        ->required();
    // set-password exists only under the employees table.
    if (std::string(table.table) == "Employees")
      leaf(*tableCommand, "set-password", "set an employee's password: asked twice without echo on a terminal, "
                                          "else one line is read from standard input")
          .add_option("ID", request.id, "the EmployeeID")
          ->required();
  }
  CLI::App& setOption = leaf(app, "set-option", "set a shared option in Hourglide.ini");
  setOption.add_option("KEY", request.key, "the option's name")->required();
  setOption.add_option("VALUE", request.value, "its new value")->required();
  setOption.add_option("--section", request.section, "the section (default Options)")->type_name("SECTION");
  leaf(app, "show-options", "print the shared options file");
  leaf(app, "backup", "copy the live database into a new file")
      .add_option("FILE", request.file, "the file to write")
      ->required();

  try {
    try {
      // CLI11 takes the arguments last first.
      std::vector<std::string> reversed(all_args.rbegin(), all_args.rend());
      app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
      // The overview for the whole tool; CLI11's own page for one command.
      out << (app.get_subcommands().empty() ? usageText() : app.help());
      return 0;
    } catch (const CLI::ParseError& e) {
      // CLI11's CallForHelp derives from ParseError, so it must be caught first. Every other parse
      // error becomes a usage error with exit code 2.
      throw UsageError(e.what());
    }
    // The true argument also collects the extras of the chosen subcommands.
    const std::vector<std::string> extras = app.remaining(true);
    if (app.get_subcommands().empty()) {
      // A first word that names no command ends up as an extra, so "admin frob" gives "unknown
      // command frob".
      if (!extras.empty()) throw UsageError("unknown command " + extras[0]);
      throw UsageError("no command given");
    }
    // This is a table command without an action: the preparse callback set request.table, but no
    // leaf set request.action.
    if (request.table && request.action.empty()) {
      const std::string actions = std::string("list, add, change, deactivate, import") +
                                  (std::string(request.table->table) == "Employees" ? ", set-password" : "");
      // A non-option word after the table is taken as a misspelt action.
      if (!extras.empty() && !StartsText("-", extras[0]))
        throw UsageError("unknown action " + extras[0] + " (" + actions + ")");
      throw UsageError(std::string(request.table->command) + " needs " + actions);
    }
    refuseExtras(extras, request.table ? request.table->command : request.action);
    // Checked after the command is known, so help and usage errors need no data folder.
    if (data_dir.empty()) throw UsageError("no data folder: give --data DIR");

    // The option and backup commands need no table; every action after the backup branch is a
    // table action.
    if (request.action == "set-option") {
      SetSharedOption(data_dir, request.section, request.key, request.value);
      out << "[" << request.section << "] " << request.key << "=" << request.value << " written to "
          << SharedOptionsPath(data_dir) << "\n";
      return 0;
    }
    if (request.action == "show-options") {
      EnsureSharedOptions(data_dir);
      out << ReadWholeFile(SharedOptionsPath(data_dir));
      return 0;
    }
    if (request.action == "backup") {
      OpenAdminConnection(data_dir);  // refuses a folder without a database schema of ours
      BackupDatabase(DatabasePath(data_dir), request.file);
      out << "database copied to " << request.file << "\n";
      return 0;
    }

    // Only table leaves reach this point, and each sits under a table command whose preparse
    // callback set request.table.
    const AdminTable& table = *request.table;
    const std::string& action = request.action;
    bool created = false;
    auto conn = OpenAdminConnection(data_dir, &created);
    // created tells whether OpenAdminConnection made a new database; the announcement goes to err.
    AnnounceNewDatabasePassword(data_dir, created, err);
    RowValues values = request.values;
    // The ID is stored under the table's first column; list does not use these values.
    values[table.columns[0].column] = request.id;
    // A task without --project is one of the general tasks.
    for (const AdminColumn& c : table.columns)
      if (c.key && !values.count(c.column)) values[c.column] = "";
    if (action == "list") {
      listTable(*conn, table, out);
    } else if (action == "add" || action == "change") {
      // add makes a row active unless --inactive was given; change leaves Active alone when
      // neither flag was given.
      if (action == "add" && !values.count("Active")) values["Active"] = "1";
      // add fails on an existing key, change on a missing one.
      upsert(*conn, table, values, action == "change", action == "add");
      // Runs only when a password was among the values, as it does after set-password.
      if (values.count("Password")) ForgetChangedInitialPassword(*conn, data_dir);
      out << table.table << ": " << request.id << (action == "add" ? " added" : " changed") << "\n";
    } else if (action == "deactivate") {
      // deactivate only sets Active to 0 and requires the row to exist; for a task without
      // --project it targets the general task.
      values["Active"] = "0";
      upsert(*conn, table, values, true, false);
      out << table.table << ": " << request.id << " deactivated\n";
    } else if (action == "set-password") {
      std::string password;
      // When no password could be read, the command ends with exit code 1 and prints no message of
      // its own.
      if (!ReadNewPassword(password, err)) return 1;
      // A password of only spaces is refused; any other is stored as given, spaces included.
      if (Trim(password).empty()) throw Exception("the password must not be empty");
      // Stored through StorePassword directly, not through upsert.
      StorePassword(*conn, request.id, password);
      ForgetChangedInitialPassword(*conn, data_dir);
      out << "Employees: password of " << request.id << " set\n";
    } else if (action == "import") {
      importCsv(*conn, table, request.file, out);
    }
    return 0;
  } catch (const UsageError& e) {
    // Usage errors are caught before the general handler, so they get the usage text and exit code
    // 2.
    err << "hourglide-server admin: " << e.what() << "\n\n" << usageText();
    return 2;
  } catch (const std::exception& e) {
    // Any other error, whether from the database, a file or the row data, prints one line and
    // gives exit code 1.
    err << "hourglide-server admin: error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace hourglide
