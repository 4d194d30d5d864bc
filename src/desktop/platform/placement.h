#pragma once
// A window's size, position and maximised state, kept in the per-user INI file
// in a section named after the window's object name ("Height", "Left", "Top",
// "Width", "Maximized"). Usage: RestorePlacement(this, Config->UserIniFile) when
// the window is activated, SavePlacement(this, Config->UserIniFile) when it
// closes (catch hourglide::Exception there: a file that cannot be written is
// reported and the window closes all the same).
//
// A maximised window stores its normal bounds with "Maximized=1", so that it
// reopens maximised and un-maximises to where the user last had it. A stored
// placement that lies on no screen of this session (a monitor since unplugged)
// is moved onto the primary screen.
#include <QList>
#include <QRect>

#include <string>

class QWidget;

namespace hourglide {

// Reads the window's section and applies it; values that are missing or not
// numbers keep the window's current ones. Without a window: the "Form
// unassigned." message box.
void RestorePlacement(QWidget* window, const std::string& ini_file);

// Writes the window's section. Without a window: the same message box.
// Raises hourglide::Exception when the file cannot be written.
void SavePlacement(QWidget* window, const std::string& ini_file);

// Where a window with the stored frame rectangle goes: unchanged when enough
// of it (its top strip, where the title bar is) lies on one of `screens`;
// otherwise the same size, shrunk to fit, centred on `primary`. Rectangles are
// available screen areas in desktop coordinates.
QRect PlaceOnScreens(const QRect& stored, const QList<QRect>& screens, const QRect& primary);

}  // namespace hourglide
