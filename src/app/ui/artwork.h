#pragma once
// The product's picture: an hourglass in the company green, drawn rather than
// shipped so that it stays sharp at any screen scale.
#include <QPixmap>

namespace hourglide {

// The hourglass, `size` device-independent pixels square.
QPixmap HourglassPicture(int size, qreal devicePixelRatio = 1.0);
// The green of the splash window's lettering.
QColor BrandGreen();

}  // namespace hourglide
