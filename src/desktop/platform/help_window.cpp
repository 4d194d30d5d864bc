/*
 * Builds the help viewer: on the left a tab pane with a contents tree, a keyword index and a
 * search; on the right a QTextBrowser for the pages; above them a back/forward/contents toolbar.
 * The THelpBook made from the folder supplies every list once, at construction. Each list item
 * stores its page target under kTargetRole, and choosing an item sends that target through
 * ShowPage, which turns it into a file URL for the browser. ShowContents, ShowIndex and
 * CurrentTarget let help.cpp steer the window from outside.
 */
#include "desktop/platform/help_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/platform/help_book.h"
#include "desktop/platform/tool_bar.h"

namespace hourglide {

namespace {

// The role under which list and tree items keep their 'page.html' or 'page.html#anchor' target.
constexpr int kTargetRole = Qt::UserRole;

QListWidgetItem* LinkItem(const QString& text, const QString& target) {
  auto* item = new QListWidgetItem(text);
  item->setData(kTargetRole, target);
  return item;
}

}  // namespace

THelpWindow::THelpWindow(const QString& folder, QWidget* parent)
    : QMainWindow(parent, Qt::Window), book_(std::make_unique<THelpBook>(folder)) {
  setObjectName(QStringLiteral("frmHelp"));
  setWindowTitle(QStringLiteral("Hourglide Help"));
  // Closing only hides the window, so the one shared instance and its history last until the next
  // help request.
  setAttribute(Qt::WA_DeleteOnClose, false);

  browser_ = new QTextBrowser;
  // Relative images and links in the pages resolve against the help folder; links to outside
  // addresses open in the system's browser.
  browser_->setSearchPaths({book_->Folder()});
  browser_->setOpenExternalLinks(true);

  tabs_ = new QTabWidget;
  contents_ = new QTreeWidget;
  contents_->setHeaderHidden(true);
  tabs_->addTab(contents_, QStringLiteral("&Contents"));

  auto* indexPage = new QWidget;
  auto* indexLayout = new QVBoxLayout(indexPage);
  auto* indexLabel = new QLabel(QStringLiteral("&Type the keyword to find:"));
  indexEdit_ = new QLineEdit;
  indexLabel->setBuddy(indexEdit_);
  indexList_ = new QListWidget;
  indexLayout->addWidget(indexLabel);
  indexLayout->addWidget(indexEdit_);
  indexLayout->addWidget(indexList_);
  tabs_->addTab(indexPage, QStringLiteral("&Index"));

  auto* searchPage = new QWidget;
  auto* searchLayout = new QVBoxLayout(searchPage);
  auto* searchLabel = new QLabel(QStringLiteral("&Words to search for:"));
  searchEdit_ = new QLineEdit;
  searchLabel->setBuddy(searchEdit_);
  auto* searchButton = new QPushButton(QStringLiteral("&List Topics"));
  searchResults_ = new QListWidget;
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(searchEdit_);
  searchRow->addWidget(searchButton);
  searchLayout->addWidget(searchLabel);
  searchLayout->addLayout(searchRow);
  searchLayout->addWidget(searchResults_);
  tabs_->addTab(searchPage, QStringLiteral("&Search"));

  auto* splitter = new QSplitter;
  splitter->addWidget(tabs_);
  splitter->addWidget(browser_);
  // The browser takes three parts of any extra width for each one part of the tab pane.
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({240, 620});
  setCentralWidget(splitter);

  auto* bar = addToolBar(QStringLiteral("Navigation"));
  bar->setObjectName(QStringLiteral("tbHelp"));
  bar->setMovable(false);
  QAction* back = AddToolBarAction(bar, style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"),
                                   QKeySequence::Back, QStringLiteral("Back"), [this] { browser_->backward(); });
  QAction* forward =
      AddToolBarAction(bar, style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"),
                       QKeySequence::Forward, QStringLiteral("Forward"), [this] { browser_->forward(); });
  AddToolBarAction(bar, style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("C&ontents"), QKeySequence(),
                   QStringLiteral("Contents"), [this] { ShowPage(QStringLiteral("contents.html")); });
  // Both start disabled and then follow the browser's history signals.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  // Escape closes the window, which here only hides it.
  auto* close = new QAction(this);
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(close, &QAction::triggered, this, &QWidget::close);
  addAction(close);

  connect(contents_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ShowPage(item->data(0, kTargetRole).toString()); });
  // Clicks are handled as well as activation, so a single click opens a topic.
  connect(contents_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ShowPage(item->data(0, kTargetRole).toString()); });
  connect(indexEdit_, &QLineEdit::textChanged, this, &THelpWindow::FilterIndex);
  connect(indexEdit_, &QLineEdit::returnPressed, this, &THelpWindow::OpenIndexItem);
  connect(indexList_, &QListWidget::itemActivated, this, &THelpWindow::OpenIndexItem);
  connect(searchEdit_, &QLineEdit::returnPressed, this, &THelpWindow::RunSearch);
  connect(searchButton, &QPushButton::clicked, this, &THelpWindow::RunSearch);
  connect(searchResults_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { ShowPage(item->data(kTargetRole).toString()); });

  FillContents();
  FillIndex();
  resize(860, 600);
}

THelpWindow::~THelpWindow() = default;

void THelpWindow::FillContents() {
  QList<QTreeWidgetItem*> parents;
  for (const THelpBook::ContentsEntry& e : book_->Contents()) {
    // Clamping to the number of known parents handles a skipped level: an entry at depth 2 right
    // after one at depth 0 becomes a child of that depth-0 entry. resize then drops parents deeper
    // than the new entry.
    int depth = std::min<int>(e.depth, static_cast<int>(parents.size()));
    parents.resize(depth);
    auto* item = depth == 0 ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
    item->setText(0, e.title);
    item->setData(0, kTargetRole, e.target);
    parents.append(item);
  }
  contents_->expandAll();
}

void THelpWindow::FillIndex() {
  for (const THelpBook::IndexEntry& e : book_->Index()) {
    if (e.pages.size() == 1) {
      indexList_->addItem(LinkItem(e.keyword, e.pages.first().target));
      continue;
    }
    // A keyword found on several pages: the keyword leads to the first, and
    // each page follows indented under it.
    indexList_->addItem(LinkItem(e.keyword, e.pages.first().target));
    // The first page gets its own indented row here too.
    for (const THelpBook::Link& l : e.pages) indexList_->addItem(LinkItem(QStringLiteral("    ") + l.title, l.target));
  }
}

void THelpWindow::FilterIndex(const QString& text) {
  // Like a classic help index: typing moves to the first keyword that begins
  // with the text; the list stays whole.
  for (int i = 0; i < indexList_->count(); ++i) {
    QListWidgetItem* item = indexList_->item(i);
    // Indented page rows are skipped, so typing only lands on keywords.
    if (item->text().startsWith(' ')) continue;
    // An empty text matches the first keyword; when nothing matches, the selection stays where it
    // was.
    if (item->text().startsWith(text, Qt::CaseInsensitive)) {
      indexList_->setCurrentItem(item);
      indexList_->scrollToItem(item, QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void THelpWindow::OpenIndexItem() {
  QListWidgetItem* item = indexList_->currentItem();
  if (item != nullptr) ShowPage(item->data(kTargetRole).toString());
}

void THelpWindow::RunSearch() {
  searchResults_->clear();
  const QList<THelpBook::Link> hits = book_->Search(searchEdit_->text());
  for (const THelpBook::Link& l : hits) searchResults_->addItem(LinkItem(l.title, l.target));
  if (hits.isEmpty()) {
    auto* none = new QListWidgetItem(QStringLiteral("No topics found."));
    // With no flags the notice cannot be selected or activated, so it never reaches ShowPage.
    none->setFlags(Qt::NoItemFlags);
    searchResults_->addItem(none);
  } else {
    // Marks the best-scoring hit as the current row.
    searchResults_->setCurrentRow(0);
  }
}

QUrl THelpWindow::UrlOf(const QString& target) const {
  const qsizetype hash = target.indexOf('#');
  // Only the part before '#' names the file: 'configuration.html#network' becomes the file URL of
  // configuration.html with the fragment 'network'.
  QUrl url = QUrl::fromLocalFile(book_->Folder() + '/' + (hash < 0 ? target : target.left(hash)));
  if (hash >= 0) url.setFragment(target.mid(hash + 1));
  return url;
}

bool THelpWindow::ShowPage(const QString& target) {
  const QString page = target.section('#', 0, 0);
  const bool found = book_->HasPage(page);
  // A page the book does not hold shows contents.html instead, and the false result tells the
  // caller this happened.
  browser_->setSource(UrlOf(found ? target : QStringLiteral("contents.html")));
  return found;
}

void THelpWindow::ShowContents() {
  tabs_->setCurrentWidget(contents_);
  ShowPage(QStringLiteral("contents.html"));
}

void THelpWindow::ShowIndex() {
  // Tab 1 is the Index page, added second in the constructor. Clearing the box also runs
  // FilterIndex with empty text.
  tabs_->setCurrentIndex(1);
  indexEdit_->clear();
  if (indexList_->count() > 0) indexList_->setCurrentRow(0);
  indexEdit_->setFocus();
}

QString THelpWindow::CurrentTarget() const {
  const QUrl url = browser_->source();
  // Gives back the same 'page.html#anchor' form that ShowPage takes; with no page loaded yet the
  // result is empty, which ShowHelpIndex checks for.
  QString target = QFileInfo(url.toLocalFile()).fileName();
  if (url.hasFragment()) target += '#' + url.fragment();
  return target;
}

}  // namespace hourglide
