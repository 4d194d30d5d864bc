/*
 * Renders a TResultTable as padded text columns or as CSV, and reads one statement per input line.
 * FormatAligned first measures every header and cell, each flattened by oneLine, to find each
 * column's width, and only then emits the header, the rule and the rows through appendPadded,
 * which measures with displayWidth. FormatCsv quotes each field through csvField.
 */
#include "tools/sql_output.h"

#include <algorithm>
#include <cctype>

namespace hourglide {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the three-byte "né" counts
// 2, one per code point.
size_t displayWidth(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string oneLine(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return out;
}

// A text already wider than width gets no padding and is not cut.
void appendPadded(std::string& out, const std::string& text, size_t width, bool right) {
  const size_t pad = width > displayWidth(text) ? width - displayWidth(text) : 0;
  if (right) out.append(pad, ' ');
  out += text;
  if (!right) out.append(pad, ' ');
}

// Fields without a comma, quote, CR or LF pass unchanged; a"b becomes "a""b".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

}  // namespace

std::string FormatAligned(const TResultTable& table) {
  const size_t n = table.Columns.size();
  std::vector<size_t> widths(n);
  for (size_t i = 0; i < n; ++i) widths[i] = displayWidth(table.Columns[i].Name);
  std::vector<std::vector<std::string>> cells;
  cells.reserve(table.Rows.size());
  for (const auto& row : table.Rows) {
    std::vector<std::string> line(n);
    // Cells past the column count are ignored, and missing ones stay empty.
    for (size_t i = 0; i < n && i < row.size(); ++i) {
      line[i] = oneLine(row[i]);
      widths[i] = std::max(widths[i], displayWidth(line[i]));
    }
    cells.push_back(std::move(line));
  }

  std::string out;
  // Header cells are never right-aligned; the blanks left by padding the last column are cut
  // before the line is added.
  auto emitRow = [&](const std::vector<std::string>& texts, bool header) {
    std::string line;
    for (size_t i = 0; i < n; ++i) {
      line += i == 0 ? " " : " | ";
      appendPadded(line, texts[i], widths[i], !header && table.Columns[i].AlignRight);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  };
  std::vector<std::string> names(n);
  for (size_t i = 0; i < n; ++i) names[i] = oneLine(table.Columns[i].Name);
  emitRow(names, true);
  // Each column takes width+2 characters between separators, matching the width+2 dashes here, so
  // widths 2 and 5 give "----+-------".
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += '+';
    out.append(widths[i] + 2, '-');
  }
  out += "\n";
  for (const auto& line : cells) emitRow(line, false);
  const size_t rows = table.Rows.size();
  out += "(" + std::to_string(rows) + (rows == 1 ? " row)\n" : " rows)\n");
  return out;
}

std::string FormatCsv(const TResultTable& table) {
  std::string out;
  for (size_t i = 0; i < table.Columns.size(); ++i) {
    if (i > 0) out += ',';
    out += csvField(table.Columns[i].Name);
  }
  out += "\r\n";
  for (const auto& row : table.Rows) {
    for (size_t i = 0; i < table.Columns.size(); ++i) {
      if (i > 0) out += ',';
      if (i < row.size()) out += csvField(row[i]);
    }
    out += "\r\n";
  }
  return out;
}

bool NextStatement(std::istream& in, std::string& statement) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= ' ') ++first;
    // Leading blanks and control characters are skipped only for this test; a line holding a
    // single "-" is kept, and the statement is returned untrimmed.
    if (first == line.size() || line.compare(first, 2, "--") == 0) continue;
    statement = line;
    return true;
  }
  return false;
}

}  // namespace hourglide
