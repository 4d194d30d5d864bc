// Every export read back by a reader that is not ours: poppler's pdftotext,
// Python's HTML parser and openpyxl, unrtf, Qt's image reader.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "reports/engine/report.h"
#include "reports/engine/report_exports.h"
#include "report_fixture.h"
#include "support/temp_dir.h"

namespace hourglide {
namespace {

using namespace test;

// Reads the whole file in binary mode so form feeds and line ends arrive byte for byte; a file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test exports the same prepared report: the grouped template over 45 rows of three
// employees, plus a note in the summary, which prepares to four pages.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GuiApp();
    GroupedTemplate(report_.reportTemplate(), 120);
    // A text that needs quoting in CSV and escaping in HTML and RTF.
    AddText(*report_.reportTemplate().pages()[0]->findBand("ReportSummary1"), "Note", 0, 5, 150,
            "Note; \"quoted\" <b>&{x}</b> \xC3\xA9t\xC3\xA9");
    // The row source is a member, so it outlives the preparation that reads it.
    report_.setDataSource(&rows_);
    ASSERT_TRUE(report_.prepare());
    // Later checks such as "Page 4 of 4", four form feeds and four PNG files all rest on this page
    // count.
    ASSERT_EQ(report_.prepared().pageCount(), 4);
  }

  // The CSV, HTML and XLSX checks run small Python scripts through RunTool with this interpreter.
  static const char* python() { return "/usr/bin/python3"; }

  // Declared before report_, so the rows are built before the report and destroyed after it.
  MemoryRowSource rows_ = ManyRows(45, 3);
  Report report_;
  TempDir dir_;
};

TEST_F(ExportTest, PdfHoldsSearchableTextsAndTotalsOnEachPage) {
  const std::string file = dir_.File("r.pdf");
  exportPdf(report_.prepared(), file);
  // "-layout" keeps the printed line order; "-" sends the text to standard output, which RunTool
  // returns.
  const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(file), "-"});
  ASSERT_FALSE(text.empty());
  for (const char* s : {"Time report", "Employee E1", "Total E1: 64.00", "Total E3: 66.00", "Grand total: 195.00 in 45 rows",
                        "Page 1 of 4", "Page 4 of 4", "\"quoted\" <b>&{x}</b> \xC3\xA9t\xC3\xA9"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  // pdftotext ends each page with a form feed, so four pages give four.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 4);
  const std::string info = RunTool("pdffonts", {QString::fromStdString(file)});
  // pdffonts prints "yes" in its embedded column for an embedded font; any "yes" in the listing
  // passes.
  EXPECT_NE(info.find("yes"), std::string::npos) << info;  // embedded
  // A directory that doesn't exist must surface as EReportError rather than as a silent empty
  // result.
  EXPECT_THROW(exportPdf(report_.prepared(), "/nonexistent/dir/r.pdf"), EReportError);
}

TEST_F(ExportTest, CsvHasOneLinePerPrintedLine) {
  const std::string file = dir_.File("r.csv");
  exportCsv(report_.prepared(), file);
  // Python's csv module is the reader.
  const std::string rows = RunTool(python(), {"-c",
                                          "import csv,sys\n"
                                          "for r in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter=';'):\n"
                                          "  print('|'.join(r))\n",
                                          QString::fromStdString(file)});
  ASSERT_FALSE(rows.empty());
  std::vector<std::string> lines;
  std::stringstream s(rows);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  EXPECT_EQ(lines[0], "Time report");
  // The header band's two texts become two fields of one line.
  EXPECT_EQ(lines[1], "Date|Hours");
  EXPECT_EQ(lines[2], "Employee E1");
  // A data row gives three fields: date, client, and hours with two decimals.
  EXPECT_EQ(lines[3], "2024-01-01|C0|1.00");
  // The note holds the delimiter, double quotes and non-ASCII bytes, so it only comes back as one
  // field if the writer quoted and encoded it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Note; \"quoted\" <b>&{x}</b> \xC3\xA9t\xC3\xA9"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total E2: 65.00"), lines.end());
}

TEST_F(ExportTest, HtmlParsesAndHoldsTheTexts) {
  const std::string file = dir_.File("r.html");
  exportHtml(report_.prepared(), file);
  // The parser counts elements whose class is "page" and collects each non-blank text node; the
  // script prints the count first, then one text per line.
  const std::string out = RunTool(python(), {"-c",
                                         "import sys\nfrom html.parser import HTMLParser\n"
                                         "class P(HTMLParser):\n"
                                         "  def __init__(s):\n    super().__init__(); s.pages=0; s.texts=[]\n"
                                         "  def handle_starttag(s, tag, attrs):\n"
                                         "    if dict(attrs).get('class') == 'page': s.pages += 1\n"
                                         "  def handle_data(s, d):\n    d = d.strip()\n    d and s.texts.append(d)\n"
                                         "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
                                         "print(p.pages); print('\\n'.join(p.texts))\n",
                                         QString::fromStdString(file)});
  ASSERT_FALSE(out.empty());
  // Four prepared pages, four page elements.
  EXPECT_EQ(out.substr(0, 2), "4\n");
  // Each text is searched between newlines, so it must reach the parser as one whole text node;
  // the note's angle brackets and ampersand only do so if they were escaped.
  for (const char* s : {"Time report", "Total E1: 64.00", "Grand total: 195.00 in 45 rows",
                        "Note; \"quoted\" <b>&{x}</b> \xC3\xA9t\xC3\xA9"})
    EXPECT_NE(out.find(std::string("\n") + s + "\n"), std::string::npos) << s;
}

TEST_F(ExportTest, XlsxKeepsNumbersAsNumbersAndDatesAsDates) {
  const std::string file = dir_.File("r.xlsx");
  exportXlsx(report_.prepared(), file);
  // Rows 1 to 6 of the active sheet are printed with each non-empty cell as its Python type name
  // and value, so the output shows whether a cell was written as a number, a date or a string.
  const std::string out = RunTool(python(), {"-c",
                                         "import sys, openpyxl\n"
                                         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                         "for row in ws.iter_rows(min_row=1, max_row=6):\n"
                                         "  print('|'.join('%s:%s' % (type(c.value).__name__, c.value) for c in row if c.value is not None))\n",
                                         QString::fromStdString(file)});
  ASSERT_FALSE(out.empty());
  std::vector<std::string> lines;
  std::stringstream s(out);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "str:Time report");
  // Index 1, the column header row, isn't checked; the third line is the first group header.
  EXPECT_EQ(lines[2], "str:Employee E1");
  // The date arrives as a datetime and the hours as a number, which the reader returns as int, not
  // as the text "1.00".
  EXPECT_EQ(lines[3], "datetime:2024-01-01 00:00:00|str:C0|int:1");
  EXPECT_EQ(lines[4], "datetime:2024-01-02 00:00:00|str:C1|int:2");
}

TEST_F(ExportTest, RtfOpensInAParser) {
  const std::string file = dir_.File("r.rtf");
  exportRtf(report_.prepared(), file);
  // --text prints plain text and --nopict skips pictures.
  const std::string out = RunTool("unrtf", {"--text", "--nopict", QString::fromStdString(file)});
  ASSERT_FALSE(out.empty()) << "unrtf failed";
  // The search takes the note only up to its quoted and bracketed part; the non-ASCII tail is not
  // required here.
  for (const char* s : {"Time report", "Employee E1", "Total E1: 64.00", "Grand total: 195.00 in 45 rows",
                        "\"quoted\" <b>&{x}</b>"})
    EXPECT_NE(out.find(s), std::string::npos) << s;
}

TEST_F(ExportTest, TextIsACharacterGrid) {
  const std::string file = dir_.File("r.txt");
  exportText(report_.prepared(), file);
  const std::string out = ReadFile(file);
  // Pages are separated by form feeds here, so four pages give three, unlike the PDF text, where
  // each page ends in one.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 3);
  std::vector<std::string> lines;
  // Only the first page is checked; blank lines are dropped, so the indexes count printed lines
  // only.
  std::stringstream s(out.substr(0, out.find('\f')));
  for (std::string l; std::getline(s, l);)
    if (!l.empty()) lines.push_back(l);
  // 10 mm margin = 28 points = column 5; the hours column at 110 mm, right of
  // the client at 50 mm.
  EXPECT_EQ(lines[0], "     Time report");
  EXPECT_EQ(lines[1].find("Date"), 5u);
  EXPECT_EQ(lines[1].find("Hours"), 52u);
  // The date starts at column 5 and is followed by blanks up to column 20, so the client text
  // starts further right.
  EXPECT_EQ(lines[3].substr(0, 20), "     2024-01-01     ");
  // The hours value starts in the same column 52 as its "Hours" header.
  EXPECT_EQ(lines[3].find("1.00"), 52u);
}

TEST_F(ExportTest, PngOnePerPageAtTheResolutionAsked) {
  // One file per page; the given name gets a "_n" page suffix before the extension, as the fourth
  // file shows.
  const std::vector<std::string> files = exportPng(report_.prepared(), dir_.File("r.png"), 72);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[3], dir_.File("r_4.png"));
  QImage img(QString::fromStdString(files[0]));
  ASSERT_FALSE(img.isNull());
  // At 72 dots per inch one point is one pixel, and 210 mm × 72 / 25.4 ≈ 595.3, so the image is
  // 595 pixels wide.
  EXPECT_EQ(img.width(), 595);
  // Something is drawn, and it is not all ink.
  int dark = 0;
  // Counts the pixels whose grey level is below 128.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  EXPECT_GT(dark, 100);
  // More than 100 dark pixels means texts were drawn; fewer than a tenth of the image means the
  // page wasn't filled black.
  EXPECT_LT(dark, img.width() * img.height() / 10);
}

TEST_F(ExportTest, ExportByExtensionAndUnknownFormats) {
  // The extension is matched without regard to case: ".CSV" picks the CSV writer.
  exportByExtension(report_.prepared(), dir_.File("a.CSV"));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_.File("a.CSV"))));
  // An extension with no writer throws instead of writing anything.
  EXPECT_THROW(exportByExtension(report_.prepared(), dir_.File("a.doc")), EReportError);
  EXPECT_THROW(exportXlsx(report_.prepared(), "/nonexistent/a.xlsx"), EReportError);
  EXPECT_THROW(exportCsv(report_.prepared(), "/nonexistent/a.csv"), EReportError);
}

}  // namespace
}  // namespace hourglide
