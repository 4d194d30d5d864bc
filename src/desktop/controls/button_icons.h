#pragma once
// The style's picture for a standard dialog button (OK, Cancel, Apply, Save,
// Help), read when the button is first painted and only at the size it is
// painted. The style's own icon reads every size it has, up to 128 pixels,
// the moment it is made: the main window's three buttons took a quarter of
// its building at start-up.
#include <QIcon>
#include <QStyle>

namespace hourglide {

// Falls back to the style's own icon for other pictures, for a desktop icon
// theme, and for styles other than Qt's built-in ones, which may draw their
// own pictures.
QIcon StandardButtonIcon(QStyle::StandardPixmap which);

}  // namespace hourglide
