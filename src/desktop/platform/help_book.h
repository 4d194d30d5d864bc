#pragma once
// The help pages of one folder as a book: the table of contents (the nested
// link lists of contents.html), the keyword index (each page's
// <meta name="keywords" content="one; two">), and a word search over the
// pages' text. Plain QtCore; the help window shows what it finds.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace hourglide {

class THelpBook {
 public:
  struct ContentsEntry {
    QString title;
    QString target;  // "page.html" or "page.html#anchor"
    int depth = 0;   // 0 for the top level
  };
  struct Link {
    QString title;
    QString target;
  };

  // Reads every *.html page of the folder now.
  explicit THelpBook(const QString& folder);

  const QString& Folder() const { return folder_; }
  QStringList Pages() const { return pages_.keys(); }
  bool HasPage(const QString& page) const { return pages_.contains(page); }
  // Whether the page defines the anchor (<a name="..."> or id="...").
  bool HasAnchor(const QString& page, const QString& anchor) const;
  QString Title(const QString& page) const;

  const QList<ContentsEntry>& Contents() const { return contents_; }
  struct IndexEntry {
    QString keyword;
    QList<Link> pages;
  };
  // Keywords in alphabetical order (letter case ignored), each with its pages.
  const QList<IndexEntry>& Index() const { return index_; }
  // Pages holding every word of `words` (letter case ignored), those with the
  // most hits first; the title counts more than the text.
  QList<Link> Search(const QString& words) const;

 private:
  struct Page {
    QString title;
    QString text;  // plain text, lower case
    QStringList anchors;
  };
  void ReadContents(const QString& html);

  QString folder_;
  QMap<QString, Page> pages_;
  QList<ContentsEntry> contents_;
  QList<IndexEntry> index_;
};

}  // namespace hourglide
