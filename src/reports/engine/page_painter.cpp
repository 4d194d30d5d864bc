/*
 * Draws a prepared page item by item with QPainter in point coordinates: texts with fill,
 * alignment and per-side frames, then lines, rectangles, pictures and charts. Texts take their
 * bytes from the page's pool and their look from the report's shared styles. paintPage remembers
 * which style's font and pen are set, so a run of texts in one style skips setFont, and it forgets
 * that style whenever another item changes the pen. paintChart draws bar, line and pie charts
 * inside a save/restore pair.
 */
#include "reports/engine/page_painter.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "reports/engine/prepared_report.h"

namespace hourglide {

namespace {

QColor argb(uint32_t c) { return QColor::fromRgba(c); }

// At 96 dpi a 10 pt style is set to 7.5 pt, which the device draws 10 px tall; the painter's scale
// of 96/72 then makes it 13.3 px, which is 10 pt.
QFont fontFor(const PreparedStyle& s, double deviceDpi) {
  QFont f(QString::fromStdString(s.fontName));
  // The world transform already scales points to pixels; the font must not be
  // scaled by the device resolution a second time.
  f.setPointSizeF(s.fontSize * 72.0 / deviceDpi);
  f.setBold(s.bold);
  f.setItalic(s.italic);
  f.setUnderline(s.underline);
  return f;
}

// Pie slice colours, cycled by index, so the ninth slice repeats the first.
const QColor kPalette[] = {QColor(0x34, 0x65, 0xA4), QColor(0xCC, 0x00, 0x00), QColor(0x73, 0xD2, 0x16),
                           QColor(0xF5, 0x79, 0x00), QColor(0x75, 0x50, 0x7B), QColor(0xC1, 0x7D, 0x11),
                           QColor(0x4E, 0x9A, 0x06), QColor(0x2E, 0x34, 0x36)};

// Expects categories to be at least as long as values. The title takes one line of 1.3 times the
// font size; with no values only the title is drawn.
void paintChart(QPainter& p, const QRectF& box, const ChartData& c, const PreparedStyle& s, double dpi) {
  p.save();
  p.setFont(fontFor(s, dpi));
  p.setPen(QPen(Qt::black, 0.5));
  QRectF area = box;
  const double lineH = s.fontSize * 1.3;
  if (!c.title.empty()) {
    p.drawText(QRectF(area.left(), area.top(), area.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromStdString(c.title));
    area.setTop(area.top() + lineH);
  }
  const size_t n = c.values.size();
  if (n == 0) {
    p.restore();
    return;
  }
  // Qt angles are sixteenths of a degree; slices start at twelve o'clock and negative spans run
  // clockwise, with negative values counted as zero. For values 3 and 1 the first slice spans
  // -4320, which is three quarters of the circle.
  if (c.type == ChartData::Pie) {
    double total = 0;
    for (double v : c.values) total += std::max(0.0, v);
    const double d = std::min(area.width() * 0.6, area.height());
    const QRectF pie(area.left(), area.top() + (area.height() - d) / 2, d, d);
    double angle = 90 * 16;
    for (size_t i = 0; i < n; ++i) {
      const double span = total > 0 ? std::max(0.0, c.values[i]) / total * 360 * 16 : 0;
      p.setBrush(kPalette[i % 8]);
      p.drawPie(pie, int(angle), int(-span));
      angle -= span;
      const QRectF key(pie.right() + 6, area.top() + double(i) * lineH, area.right() - pie.right() - 6, lineH);
      p.drawRect(QRectF(key.left(), key.top() + lineH * 0.2, lineH * 0.6, lineH * 0.6));
      p.drawText(key.adjusted(lineH, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::fromStdString(c.categories[i]));
    }
    p.restore();
    return;
  }
  // Both bounds start at 0, so the range always contains the zero axis; when every value is 0 the
  // range becomes 0 to 1, which avoids a division by zero.
  double maxV = 0, minV = 0;
  for (double v : c.values) {
    maxV = std::max(maxV, v);
    minV = std::min(minV, v);
  }
  if (maxV == minV) maxV = minV + 1;
  // One line height is left below the plot for the category labels.
  const QRectF plot(area.left() + 4, area.top() + 2, area.width() - 8, area.height() - lineH - 4);
  // minV maps to the plot's bottom and maxV to its top. With values from -2 to 8 and a plot 100
  // high, zero lies 20 above the bottom.
  auto yOf = [&](double v) { return plot.bottom() - (v - minV) / (maxV - minV) * plot.height(); };
  p.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
  // Each category gets an equal slot. A bar fills the middle 70% of its slot, and a line point
  // sits at the slot's centre.
  const double slot = plot.width() / double(n);
  QPainterPath line;
  for (size_t i = 0; i < n; ++i) {
    const double x = plot.left() + slot * double(i);
    if (c.type == ChartData::Bar) {
      p.setBrush(argb(s.color));
      p.drawRect(QRectF(x + slot * 0.15, std::min(yOf(c.values[i]), yOf(0)), slot * 0.7,
                        std::abs(yOf(c.values[i]) - yOf(0))));
    } else {
      const QPointF pt(x + slot / 2, yOf(c.values[i]));
      if (i == 0) line.moveTo(pt);
      else line.lineTo(pt);
    }
    p.drawText(QRectF(x, plot.bottom() + 2, slot, lineH), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromStdString(c.categories[i]));
  }
  if (c.type == ChartData::Line) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(argb(s.color), 1.5));
    p.drawPath(line);
  }
  p.restore();
}

}  // namespace

// Anything other than a chart item with a valid reference is ignored. Without a paint device the
// resolution is taken as 72 dpi, which leaves font sizes unscaled.
void paintChartItem(QPainter& p, const PreparedReport& r, const PreparedItem& it) {
  if (it.kind != PreparedItem::Chart || it.ref >= r.charts.size()) return;
  paintChart(p, QRectF(it.x, it.y, it.w, it.h), r.charts[it.ref], r.styles[it.style],
             p.device() ? p.device()->logicalDpiY() : 72.0);
}

double pointScale(const QPaintDevice& device) { return device.logicalDpiX() / 72.0; }

// An index outside the pages draws nothing. The shared pointer keeps the expanded page alive even
// if the report's cache drops it during painting.
void paintPage(QPainter& p, const PreparedReport& r, int pageIndex) {
  if (pageIndex < 0 || pageIndex >= r.pageCount()) return;
  const std::shared_ptr<const ExpandedPage> held = r.page(pageIndex);
  const ExpandedPage& page = *held;
  const double dpi = p.device() ? p.device()->logicalDpiY() : 72.0;
  int fontStyle = -1;
  for (const PreparedItem& it : page.items) {
    const PreparedStyle& s = r.styles[it.style];
    const QRectF box(it.x, it.y, it.w, it.h);
    switch (it.kind) {
      case PreparedItem::Text: {
        if (s.fillColor) p.fillRect(box, argb(s.fillColor));
        if (it.textLength) {
          if (fontStyle != it.style) {
            p.setFont(fontFor(s, dpi));
            p.setPen(argb(s.color));
            fontStyle = it.style;
          }
          int flags = s.wordWrap ? Qt::TextWordWrap : 0;
          flags |= s.hAlign == PreparedStyle::AlignCenter ? Qt::AlignHCenter
                   : s.hAlign == PreparedStyle::AlignEnd  ? Qt::AlignRight
                                                          : Qt::AlignLeft;
          flags |= s.vAlign == PreparedStyle::AlignCenter ? Qt::AlignVCenter
                   : s.vAlign == PreparedStyle::AlignEnd  ? Qt::AlignBottom
                                                          : Qt::AlignTop;
          // A hair of padding keeps text off its frame.
          const QRectF inner = s.frame ? box.adjusted(1.5, 0.5, -1.5, -0.5) : box;
          p.drawText(inner, flags, QString::fromUtf8(page.texts.data() + it.textOffset, qsizetype(it.textLength)));
        }
        if (s.frame) {
          p.setPen(QPen(argb(s.frameColor), s.lineWidth));
          if (s.frame & PreparedStyle::FrameLeft) p.drawLine(box.topLeft(), box.bottomLeft());
          if (s.frame & PreparedStyle::FrameTop) p.drawLine(box.topLeft(), box.topRight());
          if (s.frame & PreparedStyle::FrameRight) p.drawLine(box.topRight(), box.bottomRight());
          if (s.frame & PreparedStyle::FrameBottom) p.drawLine(box.bottomLeft(), box.bottomRight());
          // Drawing the frame changed the pen, so the next text must set its own pen again.
          fontStyle = -1;
        }
        break;
      }
      case PreparedItem::Line:
        p.setPen(QPen(argb(s.color), s.lineWidth));
        // A line runs from the box's top-left corner to its bottom-right corner, so a horizontal
        // line is a box of height 0.
        p.drawLine(box.topLeft(), box.bottomRight());
        fontStyle = -1;
        break;
      case PreparedItem::Rectangle:
        p.setPen(QPen(argb(s.color), s.lineWidth));
        p.setBrush(s.fillColor ? QBrush(argb(s.fillColor)) : QBrush(Qt::NoBrush));
        p.drawRect(box);
        p.setBrush(Qt::NoBrush);
        fontStyle = -1;
        break;
      case PreparedItem::Picture:
        if (it.ref < r.pictures.size()) p.drawImage(box, r.pictures[it.ref]);
        break;
      case PreparedItem::Chart:
        if (it.ref < r.charts.size()) paintChart(p, box, r.charts[it.ref], s, dpi);
        fontStyle = -1;
        break;
    }
  }
}

}  // namespace hourglide
