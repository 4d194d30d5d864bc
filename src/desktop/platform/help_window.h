#pragma once
// The help viewer: contents, keyword index and search beside the page, with
// back and forward. One is opened by the functions of help.h; tests drive it
// directly.
#include <QMainWindow>

#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QUrl;

namespace hourglide {

class THelpBook;

class THelpWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit THelpWindow(const QString& folder, QWidget* parent = nullptr);
  ~THelpWindow() override;

  // Shows "page.html" or "page.html#anchor"; false when the page is missing
  // (the contents page is shown instead).
  bool ShowPage(const QString& target);
  void ShowContents();
  void ShowIndex();  // the index tab with an empty search text, focused

  const THelpBook& Book() const { return *book_; }
  // The page shown, as "page.html" or "page.html#anchor".
  QString CurrentTarget() const;
  QTextBrowser* Browser() const { return browser_; }
  QLineEdit* IndexEdit() const { return indexEdit_; }
  QListWidget* IndexList() const { return indexList_; }
  QLineEdit* SearchEdit() const { return searchEdit_; }
  QListWidget* SearchResults() const { return searchResults_; }

  void RunSearch();

 private:
  void FillContents();
  void FillIndex();
  void FilterIndex(const QString& text);
  void OpenIndexItem();
  QUrl UrlOf(const QString& target) const;

  std::unique_ptr<THelpBook> book_;
  QTabWidget* tabs_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QLineEdit* indexEdit_ = nullptr;
  QListWidget* indexList_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;
  QListWidget* searchResults_ = nullptr;
  QTextBrowser* browser_ = nullptr;
};

}  // namespace hourglide
