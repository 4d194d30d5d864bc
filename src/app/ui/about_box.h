#pragma once
// TAboutBox: "About Norbeck Hourglide", with the version, the build and a link
// to the maker's web site.
#include <QDialog>

class QLabel;
class QPushButton;

namespace hourglide {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* Version() const { return FVersion; }
  QLabel* Build() const { return FBuild; }
  QPushButton* OKButton() const { return FOK; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* FVersion;
  QLabel* FBuild;
  QPushButton* FOK;
};

}  // namespace hourglide
