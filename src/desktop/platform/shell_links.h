#pragma once
// Opening a web page or a new mail with the desktop's default program, and the
// maker's addresses the menus and the about box link to. Usage:
//
//   OpenShellTarget(kProductWebPage, false);
//   OpenShellTarget(std::string("mailto:") + kSupportMailAddress, false);
#include <functional>
#include <string>

class QUrl;

namespace hourglide {

inline constexpr char kProductWebPage[] = "https://hourglide.norbeck.example/";
inline constexpr char kMakerWebSite[] = "https://www.norbeck.example/";
inline constexpr char kSupportMailAddress[] = "support@norbeck.example";

// With `confirm`, first asks "Connect to the Internet now?" (Yes/No); any
// answer but Yes returns false. Then asks the desktop to open the target (a
// web address or a "mailto:" address). When that fails, shows the "Launch
// Error" message box and returns false.
bool OpenShellTarget(const std::string& target, bool confirm);

// The function that hands a URL to the desktop: QDesktopServices::openUrl
// unless replaced (tests see what would be opened, or make it fail). Returns
// the previous one.
using ShellOpener = std::function<bool(const QUrl&)>;
ShellOpener SetShellOpener(ShellOpener opener);

}  // namespace hourglide
