#pragma once
// TCompletingComboBox: an editable drop-down list that completes the text
// being typed from its items (letter case ignored), as the login ID box does.
#include <QComboBox>

namespace hourglide {

class TCompletingComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TCompletingComboBox(QWidget* parent = nullptr);
};

}  // namespace hourglide
