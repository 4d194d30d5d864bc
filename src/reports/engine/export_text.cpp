// The text exports: CSV, plain text, HTML and RTF, and the choice by extension.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "reports/engine/export_lines.h"
#include "reports/engine/page_painter.h"
#include "reports/engine/report_exports.h"
#include "reports/engine/report_value.h"

namespace hourglide {

std::vector<TextLine> textLines(const ExpandedPage& page) {
  std::vector<const PreparedItem*> texts;
  for (const PreparedItem& it : page.items)
    if (it.kind == PreparedItem::Text && it.textLength > 0) texts.push_back(&it);
  // A stable sort by top keeps the page's own order among items with equal tops.
  std::stable_sort(texts.begin(), texts.end(), [](const PreparedItem* a, const PreparedItem* b) { return a->y < b->y; });
  std::vector<TextLine> lines;
  for (const PreparedItem* it : texts) {
    // The gap is measured from the line's first top, not from the previous item: tops 10, 11.5 and
    // 12.5 give two lines, since 12.5 - 10 exceeds 2.
    if (lines.empty() || it->y - lines.back().y > 2) lines.push_back({it->y, {}});
    lines.back().items.push_back(it);
  }
  for (TextLine& l : lines)
    std::stable_sort(l.items.begin(), l.items.end(), [](const PreparedItem* a, const PreparedItem* b) { return a->x < b->x; });
  return lines;
}

namespace {

void writeFile(const std::string& path, const std::string& data) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
  // export leaves an existing file as it was.
  QSaveFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::WriteOnly) || f.write(data.data(), qint64(data.size())) != qint64(data.size()) || !f.commit())
    throw EReportError("Cannot write " + path + ": " + f.errorString().toStdString());
}

std::string csvField(std::string_view t, char delimiter) {
  // Text is quoted only when it holds the delimiter, a quote or a line break; quotes inside are
  // doubled: a"b becomes "a""b".
  if (t.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string_view::npos) return std::string(t);
  std::string out = "\"";
  for (char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string htmlEscape(std::string_view t) {
  std::string out;
  for (char c : t) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string num(double v) {
  char buf[32];
  // Two fixed decimals for CSS and SVG lengths: 12.5 becomes 12.50.
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string cssColor(uint32_t c) {
  char buf[16];
  // Only the low 24 bits are written, as six hex digits: 0xFF336699 gives #336699.
  std::snprintf(buf, sizeof buf, "#%06x", c & 0xFFFFFFu);
  return buf;
}

std::string rtfEscape(std::string_view utf8) {
  std::string out;
  const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  for (QChar ch : s) {
    const ushort u = ch.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += char(u);
    } else if (u == '\n') {
      // A line feed becomes a line break inside the paragraph; a carriage return is dropped by the
      // next branch.
      out += "\\line ";
    } else if (u == '\r') {
    } else if (u < 0x80) {
      out += char(u);
    } else {
      out += "\\u" + std::to_string(short(u)) + "?";
    }
  }
  return out;
}

}  // namespace

void exportCsv(const PreparedReport& report, const std::string& path, char delimiter) {
  std::string out;
  for (int pi = 0; pi < report.pageCount(); ++pi) {
    // The shared pointer keeps the expanded page alive while the reference to it is in use.
    const std::shared_ptr<const ExpandedPage> held = report.page(pi);
    const ExpandedPage& page = *held;
    // Each text line becomes one record with its cells left to right; cells are not aligned to
    // columns across records.
    for (const TextLine& line : textLines(page)) {
      for (size_t i = 0; i < line.items.size(); ++i) {
        if (i) out += delimiter;
        out += csvField(page.text(*line.items[i]), delimiter);
      }
      // Records end with CR LF; page boundaries add nothing to the output.
      out += "\r\n";
    }
  }
  writeFile(path, out);
}

void exportText(const PreparedReport& report, const std::string& path, double charWidth, double lineHeight) {
  std::string out;
  for (int pi = 0; pi < report.pageCount(); ++pi) {
    const std::shared_ptr<const ExpandedPage> held = report.page(pi);
    const ExpandedPage& page = *held;
    // Character columns per page, at least one: a 595 point page at 6 points per character gives
    // 100.
    const int cols = std::max(1, int(std::ceil(page.width / charWidth)));
    std::vector<QString> grid;
    auto put = [&](int row, int col, const QString& text, int width) {
      // Rows above the page and text past the last column are dropped; rows are added on demand
      // and padded to full width before characters are placed.
      if (row < 0 || col >= cols) return;
      if (int(grid.size()) <= row) grid.resize(size_t(row + 1));
      QString& g = grid[size_t(row)];
      if (g.size() < cols) g += QString(cols - g.size(), ' ');
      // At most width characters are copied, clipped at the page edge; a later item overwrites an
      // earlier one where they overlap.
      for (int i = 0; i < text.size() && i < width && col + i < cols; ++i) g[col + i] = text[i];
    };
    for (const PreparedItem& it : page.items) {
      if (it.kind != PreparedItem::Text || !it.textLength) continue;
      const std::string_view t = page.text(it);
      // Positions are rounded to the nearest character cell: x = 100 points at 6 points per
      // character gives column 17.
      const int width = std::max(1, int(std::floor(it.w / charWidth + 0.5)));
      int col = int(std::floor(it.x / charWidth + 0.5));
      const uint8_t align = report.styles[it.style].hAlign;
      int row = int(std::floor(it.y / lineHeight + 0.5));
      // Word-wrapped into the item's width, as it prints.
      for (const QString& para : QString::fromUtf8(t.data(), qsizetype(t.size())).split('\n')) {
        // An empty paragraph still writes one empty piece through the do-while, so it takes a row.
        QString rest = para.trimmed();
        do {
          QString piece = rest;
          if (piece.size() > width) {
            // The cut is the last blank at or before width, or a hard cut when there is none:
            // "Total hours worked" at width 10 gives "Total", "hours", "worked".
            int cut = piece.lastIndexOf(' ', width);
            if (cut <= 0) cut = width;
            piece = rest.left(cut);
            rest = rest.mid(cut).trimmed();
          } else {
            rest.clear();
          }
          int c = col;
          // End alignment pushes the piece to the right edge of the width and centring splits the
          // remainder; the max keeps a piece from starting left of the item.
          if (align == PreparedStyle::AlignEnd) c = col + width - int(piece.size());
          else if (align == PreparedStyle::AlignCenter) c = col + (width - int(piece.size())) / 2;
          // Each piece takes the next row, so wrapped text flows down into rows that later items
          // may overwrite.
          put(row++, std::max(col, c), piece, width);
        } while (!rest.isEmpty());
      }
    }
    // A form feed separates pages.
    if (pi > 0) out += "\f";
    for (QString& g : grid) {
      while (!g.isEmpty() && g.back() == ' ') g.chop(1);
      out += g.toStdString() + "\n";
    }
  }
  writeFile(path, out);
}

void exportHtml(const PreparedReport& report, const std::string& path) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Report</title>\n<style>\n"
      "body { background: #808080; margin: 0; padding: 8pt; }\n"
      ".page { position: relative; background: #fff; margin: 0 auto 8pt auto; overflow: hidden; "
      "page-break-after: always; }\n"
      ".t { position: absolute; overflow: hidden; white-space: pre-wrap; box-sizing: border-box; }\n"
      ".g { position: absolute; box-sizing: border-box; }\n"
      "@media print { body { background: none; padding: 0; } .page { margin: 0; } }\n"
      "</style>\n</head>\n<body>\n";
  for (int pi = 0; pi < report.pageCount(); ++pi) {
    const std::shared_ptr<const ExpandedPage> held = report.page(pi);
    const ExpandedPage& page = *held;
    // Each page is a div of fixed size in points, and every item is positioned absolutely inside
    // it.
    out += "<div class=\"page\" id=\"page" + std::to_string(pi + 1) + "\" style=\"width:" + num(page.width) +
           "pt;height:" + num(page.height) + "pt\">\n";
    for (const PreparedItem& it : page.items) {
      const PreparedStyle& s = report.styles[it.style];
      const std::string box = "left:" + num(it.x) + "pt;top:" + num(it.y) + "pt;width:" + num(it.w) +
                              "pt;height:" + num(it.h) + "pt;";
      switch (it.kind) {
        case PreparedItem::Text: {
          std::string style = box + "font-family:'" + htmlEscape(s.fontName) + "';font-size:" + num(s.fontSize) +
                              "pt;color:" + cssColor(s.color) + ";";
          if (s.bold) style += "font-weight:bold;";
          if (s.italic) style += "font-style:italic;";
          if (s.underline) style += "text-decoration:underline;";
          // Without word wrap the text stays on its lines; otherwise the class's pre-wrap keeps
          // line breaks and wraps inside the box.
          if (!s.wordWrap) style += "white-space:pre;";
          if (s.hAlign == PreparedStyle::AlignCenter) style += "text-align:center;";
          if (s.hAlign == PreparedStyle::AlignEnd) style += "text-align:right;";
          if (s.fillColor) style += "background:" + cssColor(s.fillColor) + ";";
          const std::string border = num(s.lineWidth) + "pt solid " + cssColor(s.frameColor) + ";";
          if (s.frame & PreparedStyle::FrameLeft) style += "border-left:" + border;
          if (s.frame & PreparedStyle::FrameTop) style += "border-top:" + border;
          if (s.frame & PreparedStyle::FrameRight) style += "border-right:" + border;
          if (s.frame & PreparedStyle::FrameBottom) style += "border-bottom:" + border;
          // Framed texts get 1.5 points of side padding so the text clears its borders.
          if (s.frame) style += "padding:0 1.5pt;";
          out += "<div class=\"t\" style=\"" + style + "\">" + htmlEscape(page.text(it)) + "</div>\n";
          break;
        }
        case PreparedItem::Line: {
          // A line is the diagonal of its box; level and plumb lines are borders.
          const std::string border = num(s.lineWidth) + "pt solid " + cssColor(s.color);
          // A zero height becomes a border along the box's top, a zero width one along its left;
          // any other line is an SVG diagonal from the top left corner to the bottom right one.
          if (it.h == 0)
            out += "<div class=\"g\" style=\"" + box + "height:0;border-top:" + border + "\"></div>\n";
          else if (it.w == 0)
            out += "<div class=\"g\" style=\"" + box + "width:0;border-left:" + border + "\"></div>\n";
          else
            out += "<svg class=\"g\" style=\"" + box + "\" viewBox=\"0 0 " + num(it.w) + " " + num(it.h) +
                   "\"><line x1=\"0\" y1=\"0\" x2=\"" + num(it.w) + "\" y2=\"" + num(it.h) + "\" stroke=\"" +
                   cssColor(s.color) + "\" stroke-width=\"" + num(s.lineWidth) + "\"/></svg>\n";
          break;
        }
        case PreparedItem::Rectangle:
          out += "<div class=\"g\" style=\"" + box + "border:" + num(s.lineWidth) + "pt solid " + cssColor(s.color) +
                 ";" + (s.fillColor ? "background:" + cssColor(s.fillColor) + ";" : "") + "\"></div>\n";
          break;
        case PreparedItem::Picture:
        case PreparedItem::Chart: {
          QImage img;
          if (it.kind == PreparedItem::Picture) {
            img = report.pictures[it.ref];
          } else {
            // Charts are drawn at twice the point size and marked 144 dpi, so they keep their size
            // in points; the translation brings the item's page position to the image origin.
            const double scale = 2;
            img = QImage(int(it.w * scale) + 1, int(it.h * scale) + 1, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            img.setDotsPerMeterX(int(144 / 0.0254));
            img.setDotsPerMeterY(int(144 / 0.0254));
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(-it.x, -it.y);
            paintChartItem(p, report, it);
          }
          QByteArray png;
          QBuffer buf(&png);
          buf.open(QIODevice::WriteOnly);
          img.save(&buf, "PNG");
          // Images are embedded as base64 data URIs, so the HTML file needs no side files.
          out += "<img class=\"g\" style=\"" + box + "\" alt=\"\" src=\"data:image/png;base64," +
                 png.toBase64().toStdString() + "\">\n";
          break;
        }
      }
    }
    out += "</div>\n";
  }
  out += "</body>\n</html>\n";
  writeFile(path, out);
}

void exportRtf(const PreparedReport& report, const std::string& path, double horizontalScale) {
  std::map<std::string, int> fonts;
  // Each distinct font name enters once; the map orders the names alphabetically and the indices
  // are assigned in that order.
  for (const PreparedStyle& s : report.styles) fonts.emplace(s.fontName, 0);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
  int fi = 0;
  for (auto& [name, index] : fonts) {
    index = fi++;
    out += "{\\f" + std::to_string(index) + "\\fswiss " + rtfEscape(name) + ";}";
  }
  out += "}\n";
  // Twenty twips per point, rounded: 28.35 points gives 567.
  auto twips = [](double pt) { return std::to_string(long(std::lround(pt * 20))); };
  // The paper size comes from the first page only; the 567 twip margins equal the 28.35 points
  // used as the origin below.
  if (report.pageCount() > 0)
    out += "\\paperw" + twips(report.pages[0].width) + "\\paperh" + twips(report.pages[0].height) +
           "\\margl567\\margr567\\margt567\\margb567\n";
  for (int pi = 0; pi < report.pageCount(); ++pi) {
    const std::shared_ptr<const ExpandedPage> held = report.page(pi);
    const ExpandedPage& page = *held;
    if (pi > 0) out += "\\page\n";
    // Each paragraph's spacing is measured from the bottom of the previous line, starting at the
    // top margin.
    float lastBottom = 28.35f;  // the top margin
    for (const TextLine& line : textLines(page)) {
      out += "\\pard\\plain";
      // Lines that overlap the previous one get no space before them.
      const float gap = std::max(0.0f, line.y - lastBottom);
      out += "\\sb" + twips(gap);
      float lineHeight = 0;
      const float x0 = 28.35f;
      for (size_t i = 0; i < line.items.size(); ++i) {
        const PreparedItem& it = *line.items[i];
        // Tab positions are measured from the left margin and scaled; items left of the margin
        // clamp to zero.
        const double tab = std::max(0.0, (it.x - x0) * horizontalScale);
        if (i > 0 || tab > 0) {
          const uint8_t a = report.styles[it.style].hAlign;
          // An end-aligned item gets a right tab stop at its right edge, any other a left stop at
          // its left edge.
          const double stop = a == PreparedStyle::AlignEnd ? tab + it.w * horizontalScale : tab;
          out += std::string(a == PreparedStyle::AlignEnd ? "\\tqr" : "") + "\\tx" + twips(stop);
        }
        lineHeight = std::max(lineHeight, it.h);
      }
      out += " ";
      for (size_t i = 0; i < line.items.size(); ++i) {
        const PreparedItem& it = *line.items[i];
        const PreparedStyle& s = report.styles[it.style];
        // Each item after the first is reached by a tab to its stop; the first one only when it
        // starts more than half a point right of the margin.
        if (i > 0 || it.x - x0 > 0.5f) out += "\\tab ";
        // The font index is the one assigned in the table; \fs counts half points, so 10 points
        // gives \fs20.
        out += "{\\f" + std::to_string(fonts[s.fontName]) + "\\fs" + std::to_string(int(std::lround(s.fontSize * 2))) +
               (s.bold ? "\\b" : "") + (s.italic ? "\\i" : "") + " " + rtfEscape(page.text(it)) + "}";
      }
      out += "\\par\n";
      // The next line's gap is measured from the tallest item of this line.
      lastBottom = line.y + lineHeight;
    }
  }
  out += "}\n";
  writeFile(path, out);
}

const std::vector<ExportFormat>& exportFormats() {
  static const std::vector<ExportFormat> formats = {
      {"PDF file", "pdf"},        {"HTML file", "html"}, {"CSV file", "csv"},      {"Rich text file", "rtf"},
      {"Plain text file", "txt"}, {"Excel workbook", "xlsx"}, {"PNG images", "png"}};
  return formats;
}

void exportByExtension(const PreparedReport& report, const std::string& path) {
  // The extension is the text after the last dot, lowercased: "Report.PDF" gives pdf; a path
  // without a dot gives an empty extension.
  const size_t dot = path.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower((unsigned char)c));
  // Both htm and html choose HTML; any other extension, or none, raises EReportError.
  if (ext == "pdf") exportPdf(report, path);
  else if (ext == "html" || ext == "htm") exportHtml(report, path);
  else if (ext == "csv") exportCsv(report, path);
  else if (ext == "rtf") exportRtf(report, path);
  else if (ext == "txt") exportText(report, path);
  else if (ext == "xlsx") exportXlsx(report, path);
  else if (ext == "png") exportPng(report, path);
  else throw EReportError("Unknown export format: " + path);
}

}  // namespace hourglide
