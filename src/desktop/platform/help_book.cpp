/*
 * Loads a folder of HTML help pages once, in the constructor, into three structures the help
 * window reads. The first holds per-page records: title, lower-case plain text and anchor names.
 * The second is a table of contents parsed from contents.html, and the third a keyword index
 * gathered from each page's keywords meta tag. All parsing uses regular expressions over the raw
 * HTML, and QTextDocumentFragment turns HTML fragments into plain text. Search then scores pages
 * against the stored text without reading the files again.
 */
#include "desktop/platform/help_book.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <algorithm>

namespace hourglide {

namespace {

QString ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

QString PlainText(const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText(); }

// Sorting key of a keyword: letter case does not split the index into two runs.
QString IndexKey(const QString& keyword) { return keyword.toLower() + QChar(0) + keyword; }

}  // namespace

THelpBook::THelpBook(const QString& folder) : folder_(QDir(folder).absolutePath()) {
  static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression keywords(
      QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression anchor(QStringLiteral("\\b(?:name|id)=\"([^\"]+)\""),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
  QMap<QString, QString> keyed;  // sorting key -> keyword as written
  QMap<QString, QList<Link>> byKey;
  // Files are read in name order, so within one keyword the page links also come in file name
  // order.
  const QStringList files = QDir(folder_).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const QString html = ReadFile(folder_ + '/' + file);
    Page page;
    auto t = title.match(html);
    // A page without a title is listed under its file name.
    page.title = t.hasMatch() ? PlainText(t.captured(1)).trimmed() : file;
    auto b = body.match(html);
    // Without a body tag the whole file is converted, head included.
    page.text = PlainText(b.hasMatch() ? b.captured(1) : html).toLower();
    // Collects every name= or id= value in the page, from any tag.
    for (auto it = anchor.globalMatch(html); it.hasNext();) page.anchors << it.next().captured(1);
    auto k = keywords.match(html);
    if (k.hasMatch()) {
      // Keywords are separated by ';': content="Saving; backup " gives 'Saving' and 'backup'.
      for (const QString& word : PlainText(k.captured(1)).split(';', Qt::SkipEmptyParts)) {
        const QString w = word.trimmed();
        if (w.isEmpty()) continue;
        const QString key = IndexKey(w);
        keyed.insert(key, w);
        byKey[key].append({page.title, file});
      }
    }
    pages_.insert(file, page);
    // Only contents.html feeds the table of contents; its own page record is stored as well.
    if (file == QLatin1String("contents.html")) ReadContents(html);
  }
  // byKey is ordered by IndexKey, which gives the index its alphabetical order that ignores case.
  for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) index_.append({keyed.value(it.key()), it.value()});
}

void THelpBook::ReadContents(const QString& html) {
  // Walks the tags in order: <ul> opens a level, </ul> closes it, and each
  // link inside a list is an entry at the current level.
  static const QRegularExpression token(
      QStringLiteral("<(/?)ul\\b[^>]*>|<a\\s+href=\"([^\"]+)\"[^>]*>(.*?)</a>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  // Starts at -1 so that the outermost <ul> puts its links at depth 0 and links before any list
  // are skipped; for example <ul> A <ul> B </ul></ul> gives A at depth 0 and B at depth 1.
  int depth = -1;
  for (auto it = token.globalMatch(html); it.hasNext();) {
    auto m = it.next();
    // An empty href group means the match was a <ul> or </ul> tag.
    if (m.captured(2).isEmpty()) {
      depth += m.captured(1).isEmpty() ? 1 : -1;
      continue;
    }
    if (depth < 0) continue;
    contents_.append({PlainText(m.captured(3)).simplified(), m.captured(2), depth});
  }
}

bool THelpBook::HasAnchor(const QString& page, const QString& anchor) const {
  auto it = pages_.find(page);
  return it != pages_.end() && it->anchors.contains(anchor);
}

QString THelpBook::Title(const QString& page) const {
  auto it = pages_.find(page);
  return it != pages_.end() ? it->title : QString();
}

QList<THelpBook::Link> THelpBook::Search(const QString& words) const {
  const QStringList wanted = words.toLower().split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts);
  if (wanted.isEmpty()) return {};
  QList<QPair<int, Link>> hits;
  for (auto it = pages_.cbegin(); it != pages_.cend(); ++it) {
    int score = 0;
    bool all = true;
    const QString title = it->title.toLower();
    for (const QString& w : wanted) {
      // count() finds substrings, so 'time' also counts inside 'timesheet'.
      int inText = static_cast<int>(it->text.count(w));
      int inTitle = static_cast<int>(title.count(w));
      if (inText == 0 && inTitle == 0) {
        all = false;
        break;
      }
      // A title hit weighs as much as ten text hits: 3 hits in the text and 1 in the title score
      // 13.
      score += inText + 10 * inTitle;
    }
    if (all) hits.append({score, Link{it->title, it.key()}});
  }
  // stable_sort keeps pages with equal scores in file name order.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<Link> result;
  for (const auto& h : hits) result.append(h.second);
  return result;
}

}  // namespace hourglide
