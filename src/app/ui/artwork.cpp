/*
 * Draws the product's hourglass with QPainter into a transparent pixmap instead of loading an
 * image, and supplies the green used for lettering. Every coordinate is a fraction of the
 * requested size, so the same shapes scale to any size. The pixmap's pixel count is multiplied by
 * the device pixel ratio, while painting stays in device-independent units.
 */
#include "app/ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace hourglide {

QColor BrandGreen() { return QColor(0, 128, 0); }

QPixmap HourglassPicture(int size, qreal devicePixelRatio) {
  // For size 96 at ratio 2 the pixmap holds 192 by 192 pixels. Setting its ratio lets the painter
  // keep drawing in 96-unit coordinates.
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // For size 100 the glass spans x 22 to 78 and y 12 to 88, with its waist at 50.
  const qreal left = s * 0.22, right = s * 0.78, top = s * 0.12, bottom = s * 0.88, mid = s * 0.5;
  // Frame: a plank at top and bottom.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(110, 70, 30));
  p.drawRoundedRect(QRectF(s * 0.14, s * 0.05, s * 0.72, s * 0.08), s * 0.02, s * 0.02);
  p.drawRoundedRect(QRectF(s * 0.14, s * 0.87, s * 0.72, s * 0.08), s * 0.02, s * 0.02);
  // Glass.
  QPainterPath glass;
  glass.moveTo(left, top);
  glass.lineTo(right, top);
  // Each side curves in to a waist 0.03 of the size from the centre line, which leaves the neck
  // open.
  glass.cubicTo(right, s * 0.35, mid + s * 0.04, mid - s * 0.04, mid + s * 0.03, mid);
  glass.cubicTo(mid + s * 0.04, mid + s * 0.04, right, s * 0.65, right, bottom);
  glass.lineTo(left, bottom);
  glass.cubicTo(left, s * 0.65, mid - s * 0.04, mid + s * 0.04, mid - s * 0.03, mid);
  glass.cubicTo(mid - s * 0.04, mid - s * 0.04, left, s * 0.35, left, top);
  QLinearGradient shine(left, 0, right, 0);
  shine.setColorAt(0, QColor(220, 240, 255));
  shine.setColorAt(0.5, QColor(255, 255, 255));
  shine.setColorAt(1, QColor(200, 225, 245));
  p.setBrush(shine);
  // The outline is never thinner than one unit, even at tiny sizes.
  p.setPen(QPen(QColor(90, 110, 130), qMax<qreal>(1, s * 0.02)));
  p.drawPath(glass);
  // Sand: what is left above, the heap below, the thin stream between.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(222, 184, 92));
  QPainterPath upper;
  upper.moveTo(left + s * 0.09, s * 0.30);
  upper.lineTo(right - s * 0.09, s * 0.30);
  upper.cubicTo(right - s * 0.12, s * 0.40, mid + s * 0.03, mid - s * 0.05, mid, mid - s * 0.02);
  upper.cubicTo(mid - s * 0.03, mid - s * 0.05, left + s * 0.12, s * 0.40, left + s * 0.09, s * 0.30);
  p.drawPath(upper);
  QPainterPath heap;
  heap.moveTo(left + s * 0.03, bottom - s * 0.01);
  heap.quadTo(mid, s * 0.62, right - s * 0.03, bottom - s * 0.01);
  heap.closeSubpath();
  p.drawPath(heap);
  // The stream is a narrow bar that starts just above the waist and runs 0.24 of the size down
  // into the heap.
  p.drawRect(QRectF(mid - s * 0.008, mid - s * 0.02, s * 0.016, s * 0.24));
  return pm;
}

}  // namespace hourglide
