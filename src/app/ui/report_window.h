#pragma once
// TfrmReports ("Time Reporting"): the user picks one of the report templates
// of the reports folder, narrows it by period, employee, client, project and
// task, and previews or prints it; only approved time is reported, and a
// user who is neither administrator nor manager gets the own time only.
// The way from template to prepared report is ReportProducer's, shared with
// hourglide-report; this window holds the controls and their rules.
//
// Created by the main window's "&Reports" command, shown modally:
//
//   TfrmReports form(config, dm, prompts, mainWindow);
//   form.exec();
//
// The dialogs it opens (preview, print, printer set-up, file choice) go
// through replaceable hooks, so that tests drive every command.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/lookup_items.h"
#include "reports/data/report_catalog.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace hourglide {

class Report;
class ReportFilters;
class ReportProducer;
class TColumnComboBox;
class TConfig;
class TDateEdit;
class TDM;
class TLanguage;
class TPrompts;

class TfrmReports : public QDialog {
  Q_OBJECT
 public:
  // FormCreate: translation, lookup lists, filter labels, the report list.
  TfrmReports(TConfig& config, TDM& dm, TPrompts& prompts, QWidget* parent = nullptr);
  ~TfrmReports() override;

  // ---- Commands ----------------------------------------------------------------
  void PrintSetup1Click();
  void Print1Click();
  void PrintPreview1Click();
  void Close1Click();
  void NewReport1Click();
  void EditReport1Click();
  void PreviewReport1Click();
  void Rep1Click();
  void GettingStartedwithCustomReporting1Click();
  void ReportDesigner1Click();
  // Choosing a report: the filter lists its SQL text names are enabled.
  void rgReportClick();

  // ---- State for the commands and for tests ---------------------------------------
  // The listed reports, in the order of the radio buttons.
  const std::vector<ReportFile>& Reports() const { return FReports; }
  // Index of the chosen report, -1 when none.
  int ChosenReport() const;
  void ChooseReport(int index);
  // The filters as the controls stand.
  ReportFilters Filters() const;
  Report& Report1() { return *FReport; }
  ReportProducer& Producer() { return *FProducer; }

  // ---- Hooks (defaults: the real dialogs) ---------------------------------------------
  std::function<void(Report&)> ShowPreview;
  // False when the print dialog was cancelled.
  std::function<bool(Report&)> PrintReport;
  std::function<void(Report&)> PrinterSetup;
  // A template file chosen in OpenDialog1; empty when cancelled.
  std::function<std::string()> ChooseTemplateFile;

  // ---- Controls ---------------------------------------------------------------------------
  QGroupBox* rgReport;
  QButtonGroup* rgReportButtons;
  QLabel* lblNoReports;
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  TDateEdit* dedtFrom;
  TDateEdit* dedtTo;
  QLabel* lblEmployee;
  QLabel* lblClient;
  QLabel* lblProject;
  QLabel* lblTask;
  TColumnComboBox* cboEmployee;
  TColumnComboBox* cboClient;
  TColumnComboBox* cboProject;
  TColumnComboBox* cboTask;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnHelp;
  QAction* PrintSetup1;
  QAction* Print1;
  QAction* PrintPreview1;
  QAction* Close1;
  QAction* NewReport1;
  QAction* EditReport1;
  QAction* PrintReport1;
  QAction* PreviewReport1;
  QAction* Rep1;
  QAction* GettingStartedwithCustomReporting1;
  QAction* ReportDesigner1;
  TLanguage* Language1;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
  void done(int result) override;

 private:
  void buildControls();
  void buildMenus();
  void fillLists();
  void fillReportList();
  void setCurrentWeek();
  // Print and preview: steps 1 to 10 of producing a report.
  void produce(bool print);
  bool checkTemplate(const std::string& file);
  void designerNotAvailable();
  template <class F>
  void guarded(F&& command);

  TConfig& FConfig;
  TDM& FDM;
  TPrompts& FPrompts;
  std::unique_ptr<Report> FReport;
  std::unique_ptr<ReportProducer> FProducer;
  std::vector<ReportFile> FReports;
  TLookupItems FEmployees, FClients, FProjects, FTasks;
  bool FShown = false;
  bool FActivatedOnce = false;
};

}  // namespace hourglide
