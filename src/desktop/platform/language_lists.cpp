/*
 * Builds the property path lists that windows assign to TLanguage::Properties. Each list is
 * written compactly as pairs of a component name and its space-separated properties. Paths expands
 * these into full "window.component.property" strings, keeping the given order, which is the order
 * Translate applies them. Each list is built once on its first call into a function-local static,
 * and the returned reference stays valid for the rest of the program.
 */
#include "desktop/platform/language_lists.h"

#include <initializer_list>

namespace hourglide {

namespace {

// Expands "component: Property Property" groups into full paths.
std::vector<std::string> Paths(const char* window,
                               std::initializer_list<std::pair<const char*, const char*>> groups) {
  std::vector<std::string> paths;
  for (const auto& [component, properties] : groups) {
    std::string prefix = std::string(window) + ".";
    // An empty component name puts the property directly under the window: {"", "Caption"} gives
    // "frmOptions.Caption", the window's own title.
    if (*component != '\0') prefix += std::string(component) + ".";
    std::string list = properties;
    size_t start = 0;
    // Each single space ends one property name: "Hint Caption" gives the paths ending ".Hint" and
    // ".Caption", in that order. A trailing space adds nothing, since start then reaches the end.
    while (start < list.size()) {
      size_t end = list.find(' ', start);
      if (end == std::string::npos) end = list.size();
      paths.push_back(prefix + list.substr(start, end - start));
      start = end + 1;
    }
  }
  return paths;
}

}  // namespace

const std::vector<std::string>& OptionsDialogProperties() {
  // C++ runs this initialisation once, even when the first calls come from several threads at
  // once.
  static const std::vector<std::string> list = Paths(
      "frmOptions",
      {{"", "Caption"}, {"tabGen", "Caption"}, {"GroupBox1", "Caption"},
       {"chkOnTop", "Hint Caption"}, {"chkLaunch", "Hint Caption"}, {"chk24Hour", "Hint Caption"},
       {"chkSplash", "Hint Caption"}, {"chkAutoFill", "Hint Caption"}, {"gbBill", "Caption"},
       {"Label18", "Caption"}, {"Label24", "Caption"}, {"edtMinBill", "Hint"},
       {"chkPunchOutOnNewProject", "Hint Caption"}, {"ckAllowMultPunchIn", "Hint Caption"},
       {"tabDay", "Caption"}, {"GroupBox2", "Caption"}, {"Label3", "Caption"}, {"Label1", "Caption"},
       {"Label4", "Caption"}, {"Label5", "Caption"}, {"Label7", "Caption"}, {"Label9", "Caption"},
       {"cboWeekStart", "Items"}, {"tabBackup", "Caption"}, {"GroupBox7", "Caption"},
       {"Label12", "Caption"}, {"Label15", "Caption"}, {"Label16", "Caption"}, {"Label17", "Caption"},
       {"edtTimerInterval", "Hint"}, {"edtBackupLimit", "Hint"}, {"chkBackup", "Hint Caption"},
       {"tabSecure", "Caption"}, {"GroupBox4", "Caption"}, {"Label8", "Caption"}, {"Label13", "Caption"},
       {"Label14", "Caption"}, {"bitbtnChangePwd", "Hint Caption"}, {"chkSecure", "Caption"},
       {"chkDataReadOnly", "Hint Caption"}, {"chkUsersViewOptions", "Hint Caption"},
       {"chkUsersViewDM", "Hint Caption"}, {"ckUsersViewAddHours", "Hint Caption"},
       {"tabData", "Caption"}, {"GroupBox5", "Caption"}, {"Label11", "Caption"}, {"dedtLocal", "Hint"},
       {"chkDefaultLocalData", "Caption"}, {"GroupBox8", "Caption"}, {"Label20", "Caption"},
       {"cboCSVSep", "Hint Items"}, {"tabReport", "Caption"}, {"GroupBox3", "Caption"},
       {"Label2", "Caption"}, {"Label6", "Caption"}, {"edtHeading", "Hint"},
       {"rgRound", "Hint Caption Items"}, {"edtRound", "Hint"}, {"chkExclude0", "Hint Caption"},
       {"chkUseEmpRate", "Hint Caption"}, {"tabTerms", "Caption"}, {"GroupBox9", "Caption"},
       {"Label21", "Caption"}, {"Label22", "Caption"}, {"Label23", "Caption"},
       {"btnRestoreDefaults", "Caption"}, {"btnOK", "Hint Caption"}, {"btnCancel", "Hint Caption"}});
  return list;
}

const std::vector<std::string>& ReportWindowProperties() {
  // Only the translation name "frmRep" lets FindWindow resolve these paths, since the window's
  // object name differs.
  static const std::vector<std::string> list = Paths(
      "frmRep",
      {{"", "Caption"}, {"btnOK", "Hint Caption"}, {"btnCancel", "Caption"}, {"rgReport", "Caption Items"},
       {"GroupBox1", "Caption"}, {"Label1", "Caption"}, {"Label2", "Caption"},
       {"lblChargeAccount", "Caption"}, {"lblAccountCode", "Caption"}, {"lblClient", "Caption"},
       {"btnHelp", "Caption"}, {"File1", "Caption"}, {"PrintSetup1", "Caption"}, {"Print1", "Caption"},
       {"Close1", "Caption"}, {"Reports1", "Caption"}, {"NewReport1", "Caption"},
       {"EditReport1", "Caption"}, {"PrintReport1", "Caption"}, {"PreviewReport1", "Caption"},
       {"Help1", "Caption"}, {"Rep1", "Caption"}, {"ReportDesigner1", "Caption"}});
  return list;
}

const std::vector<std::string>& MainWindowProperties() {
  // Entries expand as above: "bbtnSave" with "Hint Caption" yields its hint path and then its
  // caption path.
  static const std::vector<std::string> list = Paths(
      "frmTimeSheet",
      {{"", "Caption"}, {"Label1", "Caption"}, {"lblEmployee", "Caption"}, {"btnApprove", "Caption"},
       {"bbtnSave", "Hint Caption"}, {"bbtnCancel", "Caption"}, {"File1", "Caption"},
       {"Login1", "Caption"}, {"LogOut1", "Caption"}, {"Exit1", "Caption"}, {"View1", "Caption"},
       {"DataManager1", "Caption"}, {"Configuration1", "Caption"}, {"report1", "Caption"},
       {"Help1", "Caption"}, {"Contents1", "Caption"}, {"Keywordsearch1", "Caption"},
       {"Hourglidewebpage1", "Caption"}, {"Norbeckwebsite1", "Caption"}, {"Emailfeedback1", "Caption"},
       {"OtherNorbecksoftware1", "Caption"}, {"AboutHourglide1", "Caption"}, {"Addrow1", "Caption"},
       {"Deleterow1", "Caption"}});
  return list;
}

}  // namespace hourglide
