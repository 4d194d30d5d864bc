#include "app/ui/week_totals_view.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include "app/ui/week_grid.h"

namespace hourglide {

namespace {
constexpr int kTotalWidth = 56;
constexpr int kTextMargin = 4;
}  // namespace

// One strip of total cells, painted beside or under the grid in the grid's
// own geometry (its rows, its columns, its scrolling). Three item views
// would cost the main window's start several milliseconds for what is a
// few numbers.
class TTotalsStrip : public QFrame {
 public:
  // A column strip (one cell per grid row, under a header) or a row strip
  // (one cell per grid column, or a single cell).
  enum Kind { LineColumn, DayRow, WeekCell };

  TTotalsStrip(Kind kind, TWeekGrid* grid, QWidget* parent) : QFrame(parent), FKind(kind), FGrid(grid) {
    setFrameStyle(grid->frameStyle());
    setFocusPolicy(Qt::NoFocus);
  }

  QString Header;     // of a column strip
  QStringList Texts;  // by grid row (LineColumn), grid column (DayRow) or one

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect inside = contentsRect();
    p.setClipRect(inside);
    p.fillRect(inside, palette().color(QPalette::Window));
    QStyleOption gridOption;
    gridOption.initFrom(FGrid);
    const QColor line = QColor::fromRgba(
        static_cast<QRgb>(FGrid->style()->styleHint(QStyle::SH_Table_GridLineColor, &gridOption, FGrid)));
    const int rowHeight = FGrid->verticalHeader()->defaultSectionSize();
    auto cell = [&](const QRect& r, const QString& text) {
      p.setPen(line);
      p.drawLine(r.right(), r.top(), r.right(), r.bottom());
      p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
      if (text.isEmpty()) return;
      p.setPen(palette().color(QPalette::Text));
      p.drawText(r.adjusted(kTextMargin, 0, -kTextMargin - 1, -1), Qt::AlignRight | Qt::AlignVCenter, text);
    };
    switch (FKind) {
      case LineColumn: {
        const int headerHeight = FGrid->horizontalHeader()->height();
        QStyleOptionHeader header;
        header.initFrom(this);
        header.rect = QRect(inside.left(), inside.top(), inside.width(), headerHeight);
        header.text = Header;
        header.textAlignment = Qt::AlignCenter;
        header.position = QStyleOptionHeader::OnlyOneSection;
        header.orientation = Qt::Horizontal;
        style()->drawControl(QStyle::CE_Header, &header, &p, this);
        p.setClipRect(inside.adjusted(0, headerHeight, 0, 0));
        for (int row = 0; row < FGrid->rowCount(); ++row) {
          const int y = FGrid->rowViewportPosition(row);
          if (y < -rowHeight || y > inside.height()) continue;
          cell(QRect(inside.left(), inside.top() + headerHeight + y, inside.width(), FGrid->rowHeight(row)),
               row < Texts.size() ? Texts[row] : QString());
        }
        break;
      }
      case DayRow:
        for (int column = 0; column < FGrid->columnCount(); ++column) {
          const int x = FGrid->columnViewportPosition(column);
          const int width = FGrid->columnWidth(column);
          if (x + width < 0 || x > inside.width()) continue;
          // The last column stretches to the strip's end, as the grid's does.
          const int w = column + 1 == FGrid->columnCount() ? qMax(width, inside.width() - x) : width;
          cell(QRect(inside.left() + x, inside.top(), w, rowHeight), column < Texts.size() ? Texts[column] : QString());
        }
        break;
      case WeekCell:
        cell(QRect(inside.left(), inside.top(), inside.width(), rowHeight), Texts.value(0));
        break;
    }
  }

 private:
  Kind FKind;
  TWeekGrid* FGrid;
};

TWeekTotalsView::TWeekTotalsView(TWeekGrid* grid, QWidget* parent) : QWidget(parent), FGrid(grid) {
  const int rowHeight = grid->verticalHeader()->defaultSectionSize();

  FLines = new TTotalsStrip(TTotalsStrip::LineColumn, grid, this);
  FLines->setObjectName("LineTotals");
  FLines->Header = tr("Total");
  FLines->setFixedWidth(kTotalWidth);

  FDays = new TTotalsStrip(TTotalsStrip::DayRow, grid, this);
  FDays->setObjectName("DayTotals");
  FDays->setFixedHeight(rowHeight + 2 * FDays->frameWidth());
  FDays->Texts = QStringList(grid->columnCount(), QString());
  FDays->Texts[kTaskColumn] = tr("Total");

  FWeek = new TTotalsStrip(TTotalsStrip::WeekCell, grid, this);
  FWeek->setObjectName("WeekTotal");
  FWeek->setFixedSize(kTotalWidth, FDays->height());
  QFont bold = FWeek->font();
  bold.setBold(true);
  FWeek->setFont(bold);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(grid, 0, 0);
  layout->addWidget(FLines, 0, 1);
  layout->addWidget(FDays, 1, 0);
  layout->addWidget(FWeek, 1, 1);

  // The strips are drawn in the grid's geometry: they follow its scrolling,
  // its column widths and its rows.
  auto follow = [this] {
    FLines->update();
    FDays->update();
  };
  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
  connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
  connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, follow);
  connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, follow);
  connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, follow);
  QAbstractItemModel* model = grid->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, follow);
  connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
  connect(model, &QAbstractItemModel::modelReset, this, follow);
}

TWeekTotalsView::~TWeekTotalsView() {
  // The grid, a child, outlives the strips while children are deleted, and
  // its model reports the reset of its teardown.
  disconnect(FGrid->model(), nullptr, this, nullptr);
}

void TWeekTotalsView::ShowTotals(const TWeekTotals& totals) {
  // Most totals stay as they were while a cell is typed: no repaint for those.
  auto show = [](TTotalsStrip* strip, const QStringList& texts) {
    if (strip->Texts == texts) return;
    strip->Texts = texts;
    strip->update();
  };
  QStringList lines;
  for (const double line : totals.Lines) lines << QString::fromStdString(TotalText(line));
  show(FLines, lines);
  QStringList days = FDays->Texts;
  for (int d = 0; d < 7; ++d)
    days[kFirstDayColumn + d] = QString::fromStdString(TotalText(totals.Days[static_cast<size_t>(d)]));
  show(FDays, days);
  show(FWeek, QStringList{QString::fromStdString(TotalText(totals.Week))});
}

QString TWeekTotalsView::LineTotalText(int row) const { return FLines->Texts.value(row); }
QString TWeekTotalsView::DayTotalText(int day) const { return FDays->Texts.value(kFirstDayColumn + day); }
QString TWeekTotalsView::WeekTotalText() const { return FWeek->Texts.value(0); }

}  // namespace hourglide
