#pragma once
// Result tables of hourglide-sql as text: aligned columns for people, CSV for
// scripts; and the small statement rules of the tool (what counts as a select,
// how stdin is read).
#include <istream>
#include <string>
#include <vector>

namespace hourglide {

struct TResultColumn {
  std::string Name;
  bool AlignRight = false;  // numbers
};

struct TResultTable {
  std::vector<TResultColumn> Columns;
  std::vector<std::vector<std::string>> Rows;  // one text per column
};

// Header, a rule, the rows, and a "(N rows)" line; columns are padded to the
// widest text (in UTF-8 characters). Line breaks and tabs inside values are
// shown as blanks so that every row stays on one line.
std::string FormatAligned(const TResultTable& table);

// RFC 4180: a header line, then one line per row, CR LF line ends; a field
// holding a comma, a double quote or a line break is quoted with inner quotes
// doubled.
std::string FormatCsv(const TResultTable& table);


// The next statement of a stream that holds one per line; blank lines and
// lines starting with "--" are skipped, a trailing CR is dropped. False at the
// end of the stream.
bool NextStatement(std::istream& in, std::string& statement);

}  // namespace hourglide
