#pragma once
// Exports of a prepared report. Each raises EReportError naming the file when
// it cannot be written; a failed export leaves no half-written file behind.
//
// The line-based formats (CSV, text, RTF, XLSX) see a page as lines of texts:
// text items whose tops lie within a few points of each other form one line,
// read from left to right.
#include <string>
#include <vector>

namespace hourglide {

class PreparedReport;

// Vector text that can be selected and searched; fonts embedded.
void exportPdf(const PreparedReport& report, const std::string& path);
// One self-contained file; each page a block of absolutely placed texts.
void exportHtml(const PreparedReport& report, const std::string& path);
// One line per printed line; fields quoted when they hold the delimiter, a
// quote or a line break.
void exportCsv(const PreparedReport& report, const std::string& path, char delimiter = ';');
// A character grid per page (one column per `charWidth` points, one row per
// `lineHeight` points), pages separated by a form feed.
void exportText(const PreparedReport& report, const std::string& path, double charWidth = 6, double lineHeight = 12);
// Paragraphs with tab stops at the texts' positions, stretched by
// `horizontalScale`; a page break between pages.
void exportRtf(const PreparedReport& report, const std::string& path, double horizontalScale = 1.3);
// One worksheet; numbers as numbers, dates as dates, one row per line, a
// column per distinct left edge.
void exportXlsx(const PreparedReport& report, const std::string& path);
// One PNG per page: "<path without .png>_<page>.png"; returns the file names.
std::vector<std::string> exportPng(const PreparedReport& report, const std::string& path, int dpi = 150);

struct ExportFormat {
  const char* name;       // "PDF file"
  const char* extension;  // "pdf"
};
const std::vector<ExportFormat>& exportFormats();
// By the extension of `path` (any case); EReportError for an unknown one.
void exportByExtension(const PreparedReport& report, const std::string& path);

}  // namespace hourglide
