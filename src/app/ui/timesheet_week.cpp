// TfrmTimeSheet's week: loading it into the grid, the cell drop-downs, the
// context menu, saving and approving, the configuration dialog, and the
// guard that offers unsaved edits for saving before anything drops them.
#include <QAction>
#include <QCalendarWidget>
#include <QDate>
#include <QHeaderView>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/config.h"
#include "app/core/prompts.h"
#include "app/core/week_save.h"
#include "app/data/dm.h"
#include "app/data/lookup_lists.h"
#include "app/ui/cell_drop_downs.h"
#include "app/ui/options_dialog.h"
#include "app/ui/timesheet.h"
#include "app/ui/wait_window.h"
#include "app/ui/week_grid.h"
#include "app/ui/week_totals_view.h"
#include "common/date_helpers.h"
#include "common/date_time.h"
#include "datasets/engine/field.h"
#include "desktop/controls/column_combo_box.h"
#include "desktop/controls/date_edit.h"
#include "desktop/platform/help.h"

namespace hourglide {

namespace {

QDate toQDate(TDateTime value) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value))); }
TDateTime fromQDate(const QDate& date) { return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(date)); }

// How long a status message stays.
constexpr int kStatusMs = 15000;

}  // namespace

void TfrmTimeSheet::buildWeekGrid() {
  DropDowns = new TCellDropDowns(StringGrid1,
                                 {{kClientColumn, cboClient}, {kProjectColumn, cboAccount}, {kTaskColumn, cboJobCode}},
                                 this);
  connect(DropDowns, &TCellDropDowns::exited, this,
          [this](int row, int column, const QString& id) { guarded([&] { cboAccountExit(row, column, id); }); });
  connect(StringGrid1, &TWeekGrid::cellsEdited, this, [this] {
    setModified(true);
    updateTotals();
  });
  connect(StringGrid1, &TWeekGrid::editorTextChanged, this,
          [this](int row, int column, const QString& text) { updateTotals(row, column, text); });
  // The picked day moves to the start of its week and a new week loads;
  // while the date is typed, that waits until the typing is done.
  connect(DateEdit1, &QDateEdit::dateChanged, this, [this] {
    const bool fromCalendar = DateEdit1->calendarPopup() && DateEdit1->calendarWidget()->isVisible();
    if (!DateEdit1->hasFocus() || fromCalendar) guarded([this] { DateEdit1Change(); });
  });
  connect(DateEdit1, &QDateEdit::editingFinished, this, [this] { guarded([this] { DateEdit1Change(); }); });
  // F1 in the grid, its editors and drop-downs: how to enter a week.
  SetHelpContext(StringGrid1, kHelpWeekGrid);
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this, [this] { guarded([this] { bbtnSaveClick(); }); });
  buildRowKeys();
}

void TfrmTimeSheet::buildRowKeys() {
  // Insert adds a row below the current one and Ctrl+Delete deletes the
  // current row, wherever the focus is in the grid: a cell, its editor or a
  // drop-down. Ctrl+Insert would be Copy in the grid and its editors. While a
  // cell is being typed, its editor keeps Ctrl+Delete (delete to the end of
  // the word); Escape or Enter first, and the key deletes the row.
  const std::pair<QAction*, void (TfrmTimeSheet::*)()> keys[] = {{Addrow1, &TfrmTimeSheet::Addrow1Click},
                                                                 {Deleterow1, &TfrmTimeSheet::Deleterow1Click}};
  const QKeySequence sequences[] = {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_Delete)};
  for (size_t k = 0; k < 2; ++k) {
    QAction* shown = keys[k].first;
    const auto handler = keys[k].second;
    // The menu's entry shows the key (and takes it while the menu is open);
    // the grid's own action runs it for the current row.
    shown->setShortcut(sequences[k]);
    shown->setShortcutContext(Qt::WidgetShortcut);
    auto* key = new QAction(shown->text(), StringGrid1);
    key->setObjectName(shown->objectName() + "Key");
    key->setShortcut(sequences[k]);
    key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    StringGrid1->addAction(key);
    connect(key, &QAction::triggered, this, [this, handler] {
      guarded([this, handler] {
        // The current row stands in for the row under the pointer; with no
        // current row a new row goes to the top.
        const int row = StringGrid1->currentRow();
        FMenuRow = row < 0 ? 0 : row + 1;
        FMenuCol = std::max(StringGrid1->currentColumn(), 0);
        (this->*handler)();
      });
    });
  }
}

void TfrmTimeSheet::installWaitWindow() {
  FWaitWindow = new TWaitWindow(this);
  FWaitWindow->Attach(FDM->LinkClientSocket1);
}

QString EmployeeLabelText(const std::string& term) {
  QString text = QString::fromStdString(term);
  text.replace('&', "&&");
  // Taken: the menus (File, View, Help), Approve, Save, Cancel and the week start date.
  const QString taken = "fvhascw";
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '&') {
      ++i;
      continue;
    }
    if (c.isLetterOrNumber() && !taken.contains(c.toLower())) {
      text.insert(i, '&');
      break;
    }
  }
  return text;
}

// ---- Picker ------------------------------------------------------------------------

TDateTime TfrmTimeSheet::pickerDate() const { return fromQDate(DateEdit1->date()); }

void TfrmTimeSheet::setPickerDate(TDateTime day) {
  const QSignalBlocker block(DateEdit1);
  DateEdit1->setDate(toQDate(day));
}

void TfrmTimeSheet::DateEdit1Change() {
  const TDateTime start = WeekStart(FConfig->DayOfWeek, pickerDate());
  if (start != pickerDate()) setPickerDate(start);
  if (FConfig->Role == 0) return;  // nobody logged in: the login loads the week
  if (FWeekLoaded && start == FLoadedWeek) return;
  if (!ConfirmDropEdits()) {
    setPickerDate(FLoadedWeek);
    return;
  }
  LoadWeek();
}

void TfrmTimeSheet::cboEmployeeClick() {
  if (!IsManagerRole(FConfig->Role)) return;  // only managers look at other employees' weeks
  const std::string picked = SelectedID(cboEmployee->currentIndex(), FEmployees);
  if (picked == FCurrentEmployee && FWeekLoaded) return;
  if (!ConfirmDropEdits()) {
    const QSignalBlocker block(cboEmployee);
    cboEmployee->setCurrentIndex(IndexOfID(FCurrentEmployee, FEmployees));
    return;
  }
  FCurrentEmployee = picked;
  LoadWeek();
}

// ---- Loading -------------------------------------------------------------------------

void TfrmTimeSheet::LoadWeek() {
  DropDowns->Exit();
  StringGrid1->DiscardEdit();
  const std::string employee = FCurrentEmployee.empty() ? FConfig->CurrentLogin : FCurrentEmployee;
  const TDateTime start = WeekStart(FConfig->DayOfWeek, pickerDate());
  if (start != pickerDate()) setPickerDate(start);
  // Until the rows are in, the grid holds no week a save could write. The
  // request blocks without handling events, so the old cells can stay on the
  // screen until the new ones replace them in one pass; a failed load
  // empties them.
  FWeekLoaded = false;
  if (FModified) setModified(false);

  TWeekLines lines;
  TLinkClientDataSet& q = FDM->Qry1;
  try {
    std::vector<TWeekRow> rows;
    rows.reserve(128);
    q.Close();
    q.SQL().Assign({WeekSelectStatement(employee, start)});
    q.Open();
    // Fields looked up once, not per row and field.
    TField& project = q.FieldByName("ProjectID");
    TField& task = q.FieldByName("TaskID");
    TField& client = q.FieldByName("ClientID");
    TField& date = q.FieldByName("Date");
    TField& hours = q.FieldByName("Hours");
    TField& comments = q.FieldByName("Comments");
    for (; !q.Eof(); q.Next())
      rows.push_back({project.AsString(), task.AsString(), client.AsString(), date.AsDateTime(), hours.AsFloat(),
                      comments.AsString()});
    q.Close();
    lines = rows.empty() ? WeekLinesFromSheet(ReadDefaultSheet(DefaultSheetFile(FConfig->UserDir)))
                         : WeekLinesFromRows(rows, FConfig->DayOfWeek);
  } catch (...) {
    q.Close();
    StringGrid1->ClearCells();
    WeekTotals->ShowTotals({});
    throw;
  }

  const int minRows = FConfig->TimesheetRows - 1;
  // Padding lines beyond the configured rows are left out; lines with text never are.
  while (static_cast<int>(lines.size()) > minRows && lines.back() == TWeekLine{}) lines.pop_back();
  std::vector<std::vector<std::string>> cells;
  cells.reserve(lines.size());
  for (const TWeekLine& line : lines) cells.emplace_back(line.begin(), line.end());
  StringGrid1->SetRows(cells, minRows);
  FLoadedWeek = start;
  FLoadedEmployee = employee;
  FWeekLoaded = true;
  WeekTotals->ShowTotals(ComputeWeekTotals(lines));
}

TWeekLines TfrmTimeSheet::GridLines() const {
  StringGrid1->CommitEdit();
  TWeekLines lines;
  for (const auto& row : StringGrid1->Rows()) {
    TWeekLine line;
    for (size_t c = 0; c < line.size() && c < row.size(); ++c) line[c] = row[c];
    lines.push_back(std::move(line));
  }
  return lines;
}

void TfrmTimeSheet::updateTotals(int typingRow, int typingColumn, const QString& typing) {
  TWeekLines lines;
  for (const auto& row : StringGrid1->Rows()) {
    TWeekLine line;
    for (size_t c = 0; c < line.size() && c < row.size(); ++c) line[c] = row[c];
    lines.push_back(std::move(line));
  }
  if (typingRow >= 0 && typingRow < static_cast<int>(lines.size()) && typingColumn >= 0 &&
      typingColumn < kWeekColumns)
    lines[static_cast<size_t>(typingRow)][static_cast<size_t>(typingColumn)] = typing.toStdString();
  WeekTotals->ShowTotals(ComputeWeekTotals(lines));
}

void TfrmTimeSheet::setModified(bool modified) {
  FModified = modified;
  QString title = windowTitle();
  if (title.startsWith('*')) title.remove(0, 1);
  setWindowTitle(modified ? "*" + title : title);
}

// ---- Drop-downs and rows ---------------------------------------------------------------

void TfrmTimeSheet::cboAccountExit(int, int column, const QString& id) {
  // The task list follows the chosen project once the project's drop-down is
  // left, so that typing in it never waits for the server.
  if (column != kProjectColumn) return;
  const std::string project = id.toStdString();
  if (project == FFilteredProject || !FDM) return;
  FFilteredProject = project;
  FilterTasksByProject(project);
}

void TfrmTimeSheet::Addrow1Click() {
  if (FMenuRow < 0) return;
  DropDowns->Exit();
  StringGrid1->CommitEdit();
  StringGrid1->InsertRowBelow(FMenuRow - 1);  // after the header: the first row
  // The new row becomes the current one, ready for typing.
  StringGrid1->setCurrentCell(FMenuRow, std::max(FMenuCol, 0));
  StringGrid1->setFocus(Qt::OtherFocusReason);
}

void TfrmTimeSheet::Deleterow1Click() {
  if (FMenuRow < 1) return;
  DropDowns->Exit();
  StringGrid1->DeleteRowAt(FMenuRow - 1);
}

// ---- Saving and approving -------------------------------------------------------------------

void TfrmTimeSheet::runStatements(const std::vector<std::string>& statements) {
  // One execute request: the server runs all of it in one transaction.
  TLinkClientDataSet& q = FDM->Qry1;
  q.Close();
  q.SQL().Assign(statements);
  q.ParseParams();
  q.ExecSQL();
}

bool TfrmTimeSheet::SaveWeek() {
  if (FConfig->Role == 0) return false;  // nobody logged in
  if (!FWeekLoaded || FLoadedEmployee.empty()) {
    // What the grid holds is not a week read from the server: saving it
    // would replace entries nobody has seen.
    FPrompts->ShowMessage("The week could not be read from the server, so it cannot be saved. "
                          "Choose the week again to reload it.");
    return false;
  }
  DropDowns->Exit();
  const TWeekLines lines = GridLines();
  TWeekSaveInput input;
  input.Employee = FLoadedEmployee;
  input.WeekStart = FLoadedWeek;
  input.MinBill = FConfig->MinBill;
  input.Clients = &FClients;
  input.Projects = &FProjects;
  input.Tasks = &FAllTasks;
  auto header = [this](int column) {
    const QTableWidgetItem* item = StringGrid1->horizontalHeaderItem(column);
    return item != nullptr ? item->text().toStdString() : std::string();
  };
  input.ClientHeader = header(kClientColumn);
  input.ProjectHeader = header(kProjectColumn);
  input.TaskHeader = header(kTaskColumn);
  const TWeekSave save = BuildWeekSave(lines, input);
  if (!save.Problem.empty()) {
    StringGrid1->setCurrentCell(save.Line, save.Column);
    if (save.ProblemIsConversion)
      FPrompts->ShowError(save.Problem);
    else
      FPrompts->ShowMessage(save.Problem);
    return false;
  }
  try {
    runStatements(save.Statements);
  } catch (const std::exception& e) {
    FPrompts->ShowError(e.what());
    return false;
  }
  setModified(false);
  statusBar()->showMessage(QString::fromStdString(SavedStatusText(save.Entries, FLoadedWeek)), kStatusMs);
  return true;
}

void TfrmTimeSheet::bbtnSaveClick() {
  if (FCurrentEmployee.empty() && FConfig->CurrentLogin.empty()) return;
  SaveWeek();
}

void TfrmTimeSheet::btnApproveClick() {
  if (!FWeekLoaded || FLoadedEmployee.empty()) return;
  if (FModified) {
    switch (FPrompts->ConfirmYesNoCancel(SaveChangesQuestion(FLoadedWeek))) {
      case TAnswer::Cancel:
        return;
      case TAnswer::Yes:
        if (!SaveWeek()) return;
        break;
      case TAnswer::No:
        break;
    }
  }
  runStatements({ApproveWeekStatement(FLoadedEmployee, FLoadedWeek)});
  const std::string done = ApprovedStatusText(FLoadedEmployee, FLoadedWeek);
  // Approved entries leave the grid, so no later save can store them twice.
  LoadWeek();
  statusBar()->showMessage(QString::fromStdString(done), kStatusMs);
}

bool TfrmTimeSheet::ConfirmDropEdits() {
  if (!FModified) return true;
  switch (FPrompts->ConfirmYesNoCancel(SaveChangesQuestion(FLoadedWeek))) {
    case TAnswer::Yes:
      return SaveWeek();
    case TAnswer::No:
      setModified(false);
      return true;
    case TAnswer::Cancel:
      break;
  }
  return false;
}

// ---- Configuration --------------------------------------------------------------------------

void TfrmTimeSheet::Configuration1Click() {
  {
    TfrmOptions dialog(*FDM, this);
    dialog.exec();
  }
  // The default sheet or the rows may have changed: set the grid up and
  // load again, unless that would drop edits the user keeps.
  if (!ConfirmDropEdits()) return;
  SetUpWeekGrid();
  if (FConfig->Role != 0) LoadWeek();
}

}  // namespace hourglide
