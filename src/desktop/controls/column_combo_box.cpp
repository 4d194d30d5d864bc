/*
 * Implements a combo box whose items are rows of a three-column item model: ID, rule and
 * description. The drop-down tree view is built on first use by listView, which applies the stored
 * column widths at that point. SetItems refills the model, and showPopup sizes the list from the
 * drop-down height. Key presses on the closed box arrive through keyPressEvent, and key presses in
 * the open list arrive through an event filter on the view. Both go to searchKey, which keeps a
 * growing prefix search over the IDs.
 */
#include "desktop/controls/column_combo_box.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTreeView>

namespace hourglide {

TColumnComboBox::TColumnComboBox(QWidget* parent) : QComboBox(parent) {
  FModel = new QStandardItemModel(0, 3, this);
  // Showing the ID column is the default; setting it would build the list.
  setModel(FModel);
  // Selecting nothing after setModel leaves the closed box empty until the user or code picks an
  // item.
  setCurrentIndex(-1);
}

QTreeView* TColumnComboBox::listView() {
  // The drop-down list and its frame cost more to build than the closed box;
  // a window with several boxes opens sooner when each list waits for its
  // first drop-down.
  if (FView != nullptr) return FView;
  FView = new QTreeView;
  FView->setRootIsDecorated(false);
  FView->setItemsExpandable(false);
  FView->setUniformRowHeights(true);
  FView->header()->hide();
  FView->setAllColumnsShowFocus(true);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Widths are set after setView, since only now does the header see the model's three columns.
  setView(FView);  // the box takes the view over
  FView->header()->setMinimumSectionSize(1);  // before the widths: the rule is 1 pixel wide
  FView->header()->setStretchLastSection(true);
  FView->setColumnWidth(0, FColumnWidths[0]);
  FView->setColumnWidth(1, FColumnWidths[1]);
  FView->setColumnWidth(2, FColumnWidths[2]);
  FView->setMinimumWidth(FColumnWidths[0] + FColumnWidths[1] + FColumnWidths[2] + 4);
  FView->installEventFilter(this);
  return FView;
}

void TColumnComboBox::SetItems(const std::vector<Item>& items) {
  const QBrush rule(Qt::black);
  const QBrush description = QApplication::palette().brush(QPalette::ToolTipBase);
  const QBrush descriptionText = QApplication::palette().brush(QPalette::ToolTipText);
  // Repainting of an open list is paused, and signals are blocked so that clearing and refilling
  // emit no index changes to listeners.
  if (FView != nullptr) FView->setUpdatesEnabled(false);
  const QSignalBlocker block(this);
  FModel->removeRows(0, FModel->rowCount());
  FModel->setRowCount(static_cast<int>(items.size()));
  for (int row = 0; row < static_cast<int>(items.size()); ++row) {
    const Item& item = items[static_cast<size_t>(row)];
    auto* id = new QStandardItem(item.ID);
    auto* r = new QStandardItem(item.Rule);
    // The rule column is a black cell; at its default width of 1 pixel it draws a thin line
    // between ID and description.
    r->setBackground(rule);
    auto* d = new QStandardItem(item.Description);
    d->setBackground(description);
    d->setForeground(descriptionText);
    FModel->setItem(row, 0, id);
    FModel->setItem(row, 1, r);
    FModel->setItem(row, 2, d);
  }
  setCurrentIndex(-1);
  if (FView != nullptr) FView->setUpdatesEnabled(true);
}

QString TColumnComboBox::ItemID(int index) const { return FModel->index(index, 0).data().toString(); }
QString TColumnComboBox::ItemDescription(int index) const { return FModel->index(index, 2).data().toString(); }

QString TColumnComboBox::SelectedID() const { return currentIndex() < 0 ? QString() : ItemID(currentIndex()); }

void TColumnComboBox::SetColumnWidths(int id, int rule, int description) {
  FColumnWidths[0] = id;
  FColumnWidths[1] = rule;
  FColumnWidths[2] = description;
  // Before the list exists the widths are only stored; listView applies them when it builds the
  // view.
  if (FView == nullptr) return;
  FView->setColumnWidth(0, id);
  FView->setColumnWidth(1, rule);
  FView->setColumnWidth(2, description);
  FView->setMinimumWidth(id + rule + description + 4);
}

int TColumnComboBox::FindIDPrefix(const QString& prefix) const {
  if (prefix.isEmpty()) return -1;
  for (int i = 0; i < FModel->rowCount(); ++i)
    if (ItemID(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
  return -1;
}

void TColumnComboBox::showPopup() {
  QTreeView* view = listView();
  // Converts the pixel height into a row count, e.g. 200 pixels with 18-pixel rows gives 11 rows;
  // both qMax calls keep the result at least 1 when a row height is unmeasured or zero.
  const int rows = qMax(1, FDropDownHeight / qMax(1, view->sizeHintForRow(0)));
  setMaxVisibleItems(rows);
  QComboBox::showPopup();
}

bool TColumnComboBox::searchKey(QKeyEvent* event) {
  const QString text = event->text();
  // Keys with no printable text, or with Ctrl or Alt held, are left to normal handling such as
  // arrows and shortcuts.
  if (text.isEmpty() || !text.at(0).isPrint() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return false;
  // A pause longer than the desktop's keyboard input interval starts a new search: "P" then "R" in
  // quick succession search for "PR", but after a pause "X" searches for "X" alone.
  if (!FLastKey.isValid() || FLastKey.elapsed() > QApplication::keyboardInputInterval()) FSearch.clear();
  FLastKey.start();
  FSearch += text;
  const int found = FindIDPrefix(FSearch);
  // With no match the selection stays as it was, yet the key is still consumed and the text is
  // kept.
  if (found >= 0) {
    setCurrentIndex(found);
    // Moves the open list's highlight to the match as well.
    if (FView != nullptr) FView->setCurrentIndex(FModel->index(found, 0));
  }
  return true;
}

void TColumnComboBox::keyPressEvent(QKeyEvent* event) {
  if (searchKey(event)) return;
  QComboBox::keyPressEvent(event);
}

bool TColumnComboBox::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the open list are searched; everything else goes to the base class.
  if (watched == FView && FView != nullptr && event->type() == QEvent::KeyPress && searchKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QComboBox::eventFilter(watched, event);
}

}  // namespace hourglide
