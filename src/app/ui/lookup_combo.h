#pragma once
// Lookup items (ID, rule, description) into a multi-column drop-down: the
// main window's, the configuration dialog's and the report window's lists.
#include "app/core/lookup_items.h"

namespace hourglide {

class TColumnComboBox;

// With blankFirst, a blank item leads the list unless the items begin with
// one (choosing it takes a filter off again).
void FillLookupCombo(TColumnComboBox* box, const TLookupItems& items, bool blankFirst = false);

}  // namespace hourglide
