#pragma once
// TfrmSplash: the window shown while the program starts ("Loading Norbeck
// Hourglide"): white, borderless, centred, the hourglass and the name.
#include <QWidget>

namespace hourglide {

class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);
};

}  // namespace hourglide
