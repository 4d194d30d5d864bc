// The week grid's load and save beside the bare round trip of the same
// statements through the client library, against a fresh demo server.
//
//   hourglide-bench-week [--rounds N]
//
// Two weeks of 20 lines (100 entries each, different hours and comments) are
// stored for jsmith, and the rounds switch between them, so that neither side
// re-reads what it has just shown. Each round times, for that week: (a) the
// grid: LoadWeek (statement, rows, filling the cells and totals) and SaveWeek
// (checks, statements, one execute request); (b) the bare client library:
// the same SELECT opened and its rows read, and the same DELETE and INSERTs
// sent as one execute request. The two sides take turns at going first, so
// that neither always follows the other's write. Medians are printed side by
// side; the goal is a ratio of at most 1.5.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/week_save.h"
#include "app/core/week_sheet.h"
#include "app/data/dm.h"
#include "app/ui/app_server.h"
#include "app/ui/login_dialog.h"
#include "app/ui/recording_prompts.h"
#include "app/ui/timesheet.h"
#include "common/date_helpers.h"
#include "datasets/engine/field.h"
#include "desktop/controls/completing_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "support/qt_test_app.h"

using namespace hourglide;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int fail(const std::string& why) {
  std::fprintf(stderr, "hourglide-bench-week: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int rounds = 15;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));

  test::AppServer server;
  if (!server.Start(0)) return fail(server.Error());
  test::TempDir folders;
  test::TempDir::Write(folders.Path() + "Hourglide.ini", "[Defaults]\nShowTips=0\n");
  test::RecordingPrompts prompts;
  TTimeSheetOptions options;
  options.AppPath = folders.Path();
  options.UserDir = folders.Path();
  options.Port = server.Port();
  options.Prompts = &prompts;
  TfrmTimeSheet form(options);
  form.CreateDataModule();
  form.show();
  if (!test::SpinUntil([&] { return form.LoginDialog() != nullptr && form.LoginDialog()->isVisible(); }, 30000))
    return fail("no login dialog");
  form.LoginDialog()->LoginID->setEditText("jsmith");
  form.LoginDialog()->edtPassword->setText("jane");
  form.LoginDialog()->OKBtn->click();
  if (!test::SpinUntil([&] { return form.LoginDialog() == nullptr && form.WeekLoaded(); }, 30000))
    return fail("no login");

  // Two weeks of 20 lines of five days each, from 2 December 2030.
  const char* clients[] = {"ACME", "GLOBEX", "INITECH", "INTERNAL", ""};
  const char* tasks[] = {"DEV", "TEST", "MEET", "DOC"};
  struct Week {
    TDateTime Monday;
    std::vector<std::string> Statements;
  };
  std::vector<Week> weeks;
  for (int w = 0; w < 2; ++w) {
    TWeekLines lines;
    for (int l = 0; l < 20; ++l) {
      TWeekLine line;
      line[kClientColumn] = clients[l / 4];
      line[kTaskColumn] = tasks[l % 4];
      for (int d = 0; d < 5; ++d)
        line[static_cast<size_t>(kFirstDayColumn + d)] = (d + w) % 2 ? "7.5" : (w ? "1:15" : "0:45");
      line[kCommentColumn] = "Line " + std::to_string(l) + (w ? "; week two's" : "; it's a comment");
      lines.push_back(line);
    }
    TWeekSaveInput input;  // no lists: the IDs above are the demo's, and valid
    input.Employee = "jsmith";
    input.WeekStart = EncodeDate(2030, 12, 2) + 7 * w;
    weeks.push_back({input.WeekStart, BuildWeekSave(lines, input).Statements});
  }
  TDM& dm = *form.DM();
  TLinkClientDataSet bare("bare");
  bare.SetLinkClientSocket(&dm.LinkClientSocket1);
  auto bareSave = [&](const Week& week) {
    bare.Close();
    bare.SQL().Assign(week.Statements);
    bare.ParseParams();
    bare.ExecSQL();
  };
  auto bareLoad = [&](const Week& week) {
    bare.Close();
    bare.SQL().Assign({WeekSelectStatement("jsmith", week.Monday)});
    bare.Open();
    size_t rows = 0;
    const std::vector<TField*> fields{&bare.FieldByName("ProjectID"), &bare.FieldByName("TaskID"),
                                      &bare.FieldByName("ClientID"), &bare.FieldByName("Date"),
                                      &bare.FieldByName("Hours"), &bare.FieldByName("Comments")};
    for (; !bare.Eof(); bare.Next()) {
      fields[0]->AsString();
      fields[1]->AsString();
      fields[2]->AsString();
      fields[3]->AsDateTime();
      fields[4]->AsFloat();
      fields[5]->AsString();
      ++rows;
    }
    bare.Close();
    return rows;
  };
  for (const Week& week : weeks) bareSave(week);
  auto pick = [&](const Week& week) {
    // Set without the change notification: the timed LoadWeek does the load.
    const QSignalBlocker block(form.DateEdit1);
    form.DateEdit1->setDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(week.Monday)));
  };
  pick(weeks[0]);
  form.LoadWeek();
  if (form.StringGrid1 == nullptr || form.LoadedWeek() != weeks[0].Monday) return fail("the week did not load");

  std::vector<double> gridLoad, gridSave, bareLoadMs, bareSaveMs;
  QElapsedTimer t;
  for (int r = 0; r < rounds + 2; ++r) {
    const Week& week = weeks[static_cast<size_t>(r % 2)];
    double load = 0, saved = 0, bareLoaded = 0, bareSaved = 0;
    size_t rows = 0;
    auto grid = [&] {
      pick(week);
      t.start();
      form.LoadWeek();
      load = t.nsecsElapsed() / 1e6;
      t.start();
      const bool ok = form.SaveWeek();
      saved = t.nsecsElapsed() / 1e6;
      return ok && form.LoadedWeek() == week.Monday;
    };
    auto plain = [&] {
      t.start();
      rows = bareLoad(week);
      bareLoaded = t.nsecsElapsed() / 1e6;
      t.start();
      bareSave(week);
      bareSaved = t.nsecsElapsed() / 1e6;
    };
    bool ok = true;
    if (r % 4 < 2) {
      ok = grid();
      plain();
    } else {
      plain();
      ok = grid();
    }
    if (!ok) return fail("the grid's save was refused: " + (prompts.Messages.empty() ? "" : prompts.Messages.back()));
    if (rows != 100) return fail("expected 100 rows, read " + std::to_string(rows));
    if (r < 2) continue;  // the first round of each week warms caches on both sides
    gridLoad.push_back(load);
    gridSave.push_back(saved);
    bareLoadMs.push_back(bareLoaded);
    bareSaveMs.push_back(bareSaved);
  }
  std::printf("two weeks of 20 lines (100 entries), %d rounds, medians in ms\n", rounds);
  std::printf("%-6s %10s %10s %7s\n", "", "grid", "bare", "ratio");
  const double gl = median(gridLoad), bl = median(bareLoadMs), gs = median(gridSave), bs = median(bareSaveMs);
  std::printf("%-6s %10.2f %10.2f %7.2f\n", "load", gl, bl, gl / bl);
  std::printf("%-6s %10.2f %10.2f %7.2f\n", "save", gs, bs, gs / bs);
  std::printf("%-6s %10.2f %10.2f %7.2f\n", "both", gl + gs, bl + bs, (gl + gs) / (bl + bs));
  return 0;
}
