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

// The maker's web site, the product page and the support mail address.
extern const char* const kMakerWebSite;
extern const char* const kProductWebPage;
extern const char* const kSupportMail;

}  // namespace hourglide
