// The week grid's load and save beside the bare round trip of the same
// statements through the client library, against a fresh demo server.
//
//   hourglide-bench-week [--rounds N]
//
// A week of 20 lines (100 entries) is stored for jsmith. Each round, in
// turn: (a) the grid: LoadWeek (statement, rows, filling the cells and
// totals) and SaveWeek (checks, statements, one execute request); (b) the
// bare client library: the same SELECT opened and its rows read, and the
// same DELETE and INSERTs sent as one execute request. Medians are printed
// side by side; the goal is a ratio of at most 1.5.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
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

  // 20 lines of five days each in the week of 2 December 2030.
  const TDateTime monday = EncodeDate(2030, 12, 2);
  TWeekLines lines;
  const char* clients[] = {"ACME", "GLOBEX", "INITECH", "INTERNAL", ""};
  const char* tasks[] = {"DEV", "TEST", "MEET", "DOC"};
  for (int l = 0; l < 20; ++l) {
    TWeekLine line;
    line[kClientColumn] = clients[l / 4];
    line[kTaskColumn] = tasks[l % 4];
    for (int d = 0; d < 5; ++d) line[static_cast<size_t>(kFirstDayColumn + d)] = d % 2 ? "7.5" : "0:45";
    line[kCommentColumn] = "Line " + std::to_string(l) + "; it's a comment";
    lines.push_back(line);
  }
  TWeekSaveInput input;  // no lists: the IDs above are the demo's, and valid
  input.Employee = "jsmith";
  input.WeekStart = monday;
  const TWeekSave save = BuildWeekSave(lines, input);
  TDM& dm = *form.DM();
  TLinkClientDataSet bare("bare");
  bare.SetLinkClientSocket(&dm.LinkClientSocket1);
  auto bareSave = [&] {
    bare.Close();
    bare.SQL().Assign(save.Statements);
    bare.ParseParams();
    bare.ExecSQL();
  };
  bareSave();
  form.DateEdit1->setDate(QDate(2030, 12, 2));
  form.DateEdit1Change();
  if (form.StringGrid1 == nullptr || form.LoadedWeek() != monday) return fail("the week did not load");

  std::vector<double> gridLoad, gridSave, bareLoad, bareSaveMs;
  QElapsedTimer t;
  for (int r = 0; r < rounds + 1; ++r) {
    t.start();
    form.LoadWeek();
    const double load = t.nsecsElapsed() / 1e6;
    t.start();
    if (!form.SaveWeek()) return fail("the grid's save was refused: " + prompts.Messages.back());
    const double saved = t.nsecsElapsed() / 1e6;

    t.start();
    bare.Close();
    bare.SQL().Assign({WeekSelectStatement("jsmith", monday)});
    bare.Open();
    size_t rows = 0;
    for (; !bare.Eof(); bare.Next()) {
      bare.FieldByName("ProjectID").AsString();
      bare.FieldByName("TaskID").AsString();
      bare.FieldByName("ClientID").AsString();
      bare.FieldByName("Date").AsDateTime();
      bare.FieldByName("Hours").AsFloat();
      bare.FieldByName("Comments").AsString();
      ++rows;
    }
    bare.Close();
    const double bareLoaded = t.nsecsElapsed() / 1e6;
    t.start();
    bareSave();
    const double bareSaved = t.nsecsElapsed() / 1e6;
    if (rows != 100) return fail("expected 100 rows, read " + std::to_string(rows));
    if (r == 0) continue;  // the first round warms caches on both sides
    gridLoad.push_back(load);
    gridSave.push_back(saved);
    bareLoad.push_back(bareLoaded);
    bareSaveMs.push_back(bareSaved);
  }
  std::printf("week of 20 lines (100 entries), %d rounds, medians in ms\n", rounds);
  std::printf("%-6s %10s %10s %7s\n", "", "grid", "bare", "ratio");
  const double gl = median(gridLoad), bl = median(bareLoad), gs = median(gridSave), bs = median(bareSaveMs);
  std::printf("%-6s %10.2f %10.2f %7.2f\n", "load", gl, bl, gl / bl);
  std::printf("%-6s %10.2f %10.2f %7.2f\n", "save", gs, bs, gs / bs);
  std::printf("%-6s %10.2f %10.2f %7.2f\n", "both", gl + gs, bl + bs, (gl + gs) / (bl + bs));
  return 0;
}
