#pragma once
// The "Tip of the Day" dialog: one tip at a time, "&Next Tip" to go on, a
// "Show Tips at Startup" check box, and "OK", which moves on once more so the
// next start shows a new tip. Opened window-modal; the caller reads
// ShowAtStart() and NextTip() when it has finished.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace hourglide {

class TTipCursor;

class TTipOfTheDayDlg : public QDialog {
  Q_OBJECT
 public:
  TTipOfTheDayDlg(std::vector<std::string> tips, int startingTip, bool showAtStart, QWidget* parent = nullptr);
  ~TTipOfTheDayDlg() override;

  bool ShowAtStart() const;
  // The tip to show next time.
  int NextTip() const;
  int CurrentTip() const;
  QString TipText() const;

  QPushButton* btnNextTip() const { return FNext; }
  QPushButton* btnOK() const { return FOK; }
  QCheckBox* chkShowTips() const { return FShow; }

 private:
  void showTip();

  std::unique_ptr<TTipCursor> FCursor;
  QLabel* FText;
  QCheckBox* FShow;
  QPushButton* FNext;
  QPushButton* FOK;
};

}  // namespace hourglide
