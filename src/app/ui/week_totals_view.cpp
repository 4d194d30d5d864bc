#include "app/ui/week_totals_view.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "app/ui/week_grid.h"

namespace hourglide {

namespace {

constexpr int kTotalWidth = 56;

QTableWidget* totalsTable(QWidget* parent, const char* name) {
  auto* t = new QTableWidget(parent);
  t->setObjectName(name);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setFocusPolicy(Qt::NoFocus);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->verticalHeader()->hide();
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette p = t->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  t->setPalette(p);
  return t;
}

void setText(QTableWidget* t, int row, int column, const QString& text) {
  QTableWidgetItem* it = t->item(row, column);
  if (it == nullptr) {
    it = new QTableWidgetItem;
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, column, it);
  }
  // Most totals stay as they were while a cell is typed: no repaint for those.
  if (it->text() != text) it->setText(text);
}

QString textAt(const QTableWidget* t, int row, int column) {
  const QTableWidgetItem* it = t->item(row, column);
  return it != nullptr ? it->text() : QString();
}

}  // namespace

TWeekTotalsView::TWeekTotalsView(TWeekGrid* grid, QWidget* parent) : QWidget(parent), FGrid(grid) {
  const int rowHeight = grid->verticalHeader()->defaultSectionSize();

  FLines = totalsTable(this, "LineTotals");
  FLines->setColumnCount(1);
  FLines->setHorizontalHeaderLabels({tr("Total")});
  FLines->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FLines->horizontalHeader()->setMinimumSectionSize(10);
  FLines->verticalHeader()->setDefaultSectionSize(rowHeight);
  FLines->setFixedWidth(kTotalWidth);

  FDays = totalsTable(this, "DayTotals");
  FDays->setColumnCount(grid->columnCount());
  FDays->setRowCount(1);
  FDays->horizontalHeader()->hide();
  FDays->verticalHeader()->setDefaultSectionSize(rowHeight);
  FDays->setFixedHeight(rowHeight + 2 * FDays->frameWidth());
  FDays->horizontalHeader()->setStretchLastSection(true);
  auto* label = new QTableWidgetItem(tr("Total"));
  label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FDays->setItem(0, kTaskColumn, label);

  FWeek = totalsTable(this, "WeekTotal");
  FWeek->setColumnCount(1);
  FWeek->setRowCount(1);
  FWeek->horizontalHeader()->hide();
  FWeek->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  FWeek->horizontalHeader()->setMinimumSectionSize(10);
  FWeek->verticalHeader()->setDefaultSectionSize(rowHeight);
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

  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, FLines->verticalScrollBar(), &QScrollBar::setValue);
  connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, FDays->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) { FDays->setColumnWidth(column, size); });
  for (int c = 0; c < grid->columnCount(); ++c) FDays->setColumnWidth(c, grid->columnWidth(c));
  QAbstractItemModel* model = grid->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { followRows(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { followRows(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { followRows(); });
  followRows();
}

TWeekTotalsView::~TWeekTotalsView() {
  // The grid, a child, outlives the totals tables while children are
  // deleted, and its model reports the reset of its teardown.
  disconnect(FGrid->model(), nullptr, this, nullptr);
}

void TWeekTotalsView::followRows() {
  if (FLines->rowCount() != FGrid->rowCount()) FLines->setRowCount(FGrid->rowCount());
  for (int c = 0; c < FGrid->columnCount(); ++c)
    if (FDays->columnWidth(c) != FGrid->columnWidth(c)) FDays->setColumnWidth(c, FGrid->columnWidth(c));
  FLines->verticalScrollBar()->setValue(FGrid->verticalScrollBar()->value());
}

void TWeekTotalsView::ShowTotals(const TWeekTotals& totals) {
  followRows();
  for (int r = 0; r < FLines->rowCount(); ++r) {
    const bool have = r < static_cast<int>(totals.Lines.size());
    setText(FLines, r, 0, have ? QString::fromStdString(TotalText(totals.Lines[static_cast<size_t>(r)])) : QString());
  }
  for (int d = 0; d < 7; ++d)
    setText(FDays, 0, kFirstDayColumn + d, QString::fromStdString(TotalText(totals.Days[static_cast<size_t>(d)])));
  setText(FWeek, 0, 0, QString::fromStdString(TotalText(totals.Week)));
}

QString TWeekTotalsView::LineTotalText(int row) const { return textAt(FLines, row, 0); }
QString TWeekTotalsView::DayTotalText(int day) const { return textAt(FDays, 0, kFirstDayColumn + day); }
QString TWeekTotalsView::WeekTotalText() const { return textAt(FWeek, 0, 0); }

}  // namespace hourglide
