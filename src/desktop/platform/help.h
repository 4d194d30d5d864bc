#pragma once
// The program's help: HTML pages beside the program (help/), shown in a help
// window of ours with contents, keyword index, search, back and forward.
// Usage from any window:
//
//   ShowHelpContext(kHelpLogin);     // the "Help" button or F1 of the login dialog
//   ShowHelpContents();              // Help > Contents
//   ShowHelpIndex();                 // Help > Keyword search
//   SetHelpContext(bbtnSave, kHelpSaveCancel);  // F1 while it has the focus
//
// InstallHelpKey() once in main() makes F1 open the page of the focused
// widget's nearest help context (its own, its parents', its window's).
#include <string>
#include <vector>

class QWidget;

namespace hourglide {

// Help contexts of the windows (topic numbers of the classic help files).
inline constexpr int kHelpSaveCancel = 20;        // "&Save" and "&Cancel" of the main window
inline constexpr int kHelpOtherSoftware = 40;     // Help > "Other Norbeck software"
inline constexpr int kHelpMainWindow = 60;        // the timesheet entry screen
inline constexpr int kHelpWeekGrid = 62;          // its week grid: entering a week
inline constexpr int kHelpConfiguration = 70;     // the configuration dialog
inline constexpr int kHelpConfigTimesheet = 105;  // its "Timesheet" page
inline constexpr int kHelpConfigNetwork = 107;    // its "Network" page
inline constexpr int kHelpConfigButtons = 111;    // its OK and Cancel buttons
inline constexpr int kHelpReports = 240;          // the report window
inline constexpr int kHelpCustomReports = 260;    // getting started with custom reporting
inline constexpr int kHelpLogin = 280;            // the login dialog
inline constexpr int kHelpCrashReport = 300;      // the crash report dialog
inline constexpr int kHelpConnection = 310;       // troubleshooting the connection

// Every help context above, for tests and tools.
const std::vector<int>& HelpContexts();
// The page of a context as "page.html#anchor" ("page.html" for a whole
// page); empty for a number no window uses.
std::string HelpPageForContext(int context);

// The folder holding the pages: the "help" folder beside the program, else
// share/hourglide/help of the installation; SetHelpFolder overrides both.
std::string HelpFolder();
void SetHelpFolder(const std::string& folder);

void ShowHelpContext(int context);  // an unknown number opens the contents
void ShowHelpContents();
void ShowHelpIndex();
// A page by file name, such as "report-designer.html" (the report designer's
// manual, opened from the report window's Help menu).
void ShowHelpPage(const std::string& page);

void SetHelpContext(QWidget* widget, int context);
void InstallHelpKey();

}  // namespace hourglide
