/*
 * Converts lookup items into the rows of a multi-column drop-down, each row holding the item's ID,
 * rule and description in that order.
 */
#include "app/ui/lookup_combo.h"

#include <vector>

#include "desktop/controls/column_combo_box.h"

namespace hourglide {

void FillLookupCombo(TColumnComboBox* box, const TLookupItems& items, bool blankFirst) {
  std::vector<TColumnComboBox::Item> rows;
  rows.reserve(items.size() + 1);
  // An empty item list with blankFirst still yields one blank row.
  if (blankFirst && (items.empty() || !items.front().ID.empty())) rows.push_back({});
  for (const TLookupItem& item : items)
    rows.push_back({QString::fromStdString(item.ID), QString::fromStdString(item.Rule),
                    QString::fromStdString(item.Description)});
  box->SetItems(rows);
}

}  // namespace hourglide
