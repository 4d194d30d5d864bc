#pragma once
// Paints prepared pages with QPainter: the one drawing code behind the preview,
// the printer, PDF and PNG, so that they all show the same thing. Charts are
// drawn as paths and texts as text, so vector outputs keep them as vectors.
class QPainter;
class QPaintDevice;

namespace hourglide {

class PreparedReport;

// Paints page `page` with the painter's logical unit being one point, origin at
// the paper's top left; the caller sets up that transform (see pointScale).
void paintPage(QPainter& painter, const PreparedReport& report, int page);

// Paints one chart item into its box (the HTML export renders charts alone).
struct PreparedItem;
void paintChartItem(QPainter& painter, const PreparedReport& report, const PreparedItem& item);

// The factor from points to the device's pixels.
double pointScale(const QPaintDevice& device);

}  // namespace hourglide
