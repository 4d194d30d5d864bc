#pragma once
// TColumnComboBox: a drop-down list whose items have several columns, here an
// ID, a thin rule and a description. The closed box shows the ID. Typing,
// with the list open or closed, selects the first item whose ID begins with
// what was typed (letter case ignored); keys typed in quick succession build
// one search text.
#include <QComboBox>
#include <QElapsedTimer>
#include <QString>

#include <vector>

class QStandardItemModel;
class QTreeView;

namespace hourglide {

class TColumnComboBox : public QComboBox {
  Q_OBJECT
 public:
  struct Item {
    QString ID;
    QString Rule;
    QString Description;
  };

  explicit TColumnComboBox(QWidget* parent = nullptr);

  // Replaces all items; the display is rebuilt once. No item is selected.
  void SetItems(const std::vector<Item>& items);
  int ItemCount() const { return count(); }
  QString ItemID(int index) const;
  QString ItemDescription(int index) const;
  // ID of the selected item; empty when none is selected.
  QString SelectedID() const;

  // Widths of the ID, rule and description columns in the open list.
  void SetColumnWidths(int id, int rule, int description);
  void SetDropDownHeight(int pixels) { FDropDownHeight = pixels; }

  // The first item whose ID begins with `prefix`, ignoring case; -1 if none.
  int FindIDPrefix(const QString& prefix) const;

  void showPopup() override;
  // The open list, made on its first use.
  QTreeView* listView();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Adds the key's text to the search text and selects the match; false
  // when the key carries no text to search for.
  bool searchKey(QKeyEvent* event);

  QStandardItemModel* FModel;
  QTreeView* FView = nullptr;
  int FColumnWidths[3] = {80, 1, 175};
  QString FSearch;
  QElapsedTimer FLastKey;
  int FDropDownHeight = 200;
};

}  // namespace hourglide
