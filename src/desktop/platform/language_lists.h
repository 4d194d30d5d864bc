#pragma once
// The translatable texts of the windows that carry a TLanguage, as the
// language files name them: assign one to TLanguage::Properties.
#include <string>
#include <vector>

namespace hourglide {

// The configuration dialog, "frmOptions.…" (88 entries).
const std::vector<std::string>& OptionsDialogProperties();
// The report window, "frmRep.…" (25 entries); the window answers to that name
// through SetTranslationName.
const std::vector<std::string>& ReportWindowProperties();
// The main window, "frmTimeSheet.…": its captions, menu entries and hints.
const std::vector<std::string>& MainWindowProperties();

}  // namespace hourglide
