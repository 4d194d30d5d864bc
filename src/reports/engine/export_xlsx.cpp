// XLSX through libxlsxwriter: a cell per text, numbers and dates typed.
//
// The library is opened on the first export rather than linked: it brings
// OpenSSL's libcrypto and minizip along, whose loading and relocation every
// start of the desktop client would otherwise pay for an export that most
// runs never make.
#include <dlfcn.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "reports/engine/export_lines.h"
#include "reports/engine/report_exports.h"
#include "reports/engine/report_value.h"

namespace hourglide {

namespace {

constexpr const char* kXlsxLibrary = "libxlsxwriter.so.4";

// One function pointer per library call the export makes, each typed with decltype of the header's
// declaration, so calls are checked against the header while the code comes from dlsym. When error
// is non-empty some pointers may be null and none may be called.
struct XlsxLibrary {
  decltype(&::workbook_new) workbook_new = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::format_set_bold) format_set_bold = nullptr;
  decltype(&::format_set_italic) format_set_italic = nullptr;
  decltype(&::format_set_align) format_set_align = nullptr;
  decltype(&::format_set_num_format) format_set_num_format = nullptr;
  decltype(&::lxw_strerror) strerror = nullptr;
  std::string error;  // why the library cannot be used; empty when it can

  // RTLD_NOW resolves every symbol at open, so an incomplete install fails here with dlerror's
  // message rather than at a later call; RTLD_LOCAL keeps the library's symbols out of the global
  // namespace.
  XlsxLibrary() {
    // Kept open for the rest of the run: the functions stay valid.
    void* handle = dlopen(kXlsxLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = std::string("the spreadsheet library ") + kXlsxLibrary + " cannot be loaded" +
              (why != nullptr ? std::string(" (") + why + ")" : std::string());
      return;
    }
    // Casts dlsym's result to the member's own pointer type; only the first missing name goes into
    // error, though every lookup still runs.
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      if (fn == nullptr && error.empty())
        error = std::string("the spreadsheet library ") + kXlsxLibrary + " has no " + name;
    };
    get(workbook_new, "workbook_new");
    get(workbook_add_worksheet, "workbook_add_worksheet");
    get(workbook_add_format, "workbook_add_format");
    get(workbook_close, "workbook_close");
    get(worksheet_set_column, "worksheet_set_column");
    get(worksheet_write_number, "worksheet_write_number");
    get(worksheet_write_string, "worksheet_write_string");
    get(format_set_bold, "format_set_bold");
    get(format_set_italic, "format_set_italic");
    get(format_set_align, "format_set_align");
    get(format_set_num_format, "format_set_num_format");
    get(strerror, "lxw_strerror");
  }
};

// Built on the first call only, so a failed load is reported again on every export and never
// retried during the run.
const XlsxLibrary& xlsxLibrary() {
  static const XlsxLibrary library;  // opened once, thread-safe
  return library;
}

}  // namespace

void exportXlsx(const PreparedReport& report, const std::string& path) {
  const XlsxLibrary& lxw = xlsxLibrary();
  if (!lxw.error.empty()) throw EReportError("Cannot write " + path + ": " + lxw.error);
  // Written beside the target and renamed, so a failure leaves no broken file.
  const std::string temp = path + ".part";
  lxw_workbook* wb = lxw.workbook_new(temp.c_str());
  if (!wb) throw EReportError("Cannot write " + path);
  lxw_worksheet* ws = lxw.workbook_add_worksheet(wb, "Report");
  // Columns: the distinct left edges of all texts, a point apart or more.
  std::vector<float> edges;
  {
    std::set<int> seen;
    for (int pi = 0; pi < report.pageCount(); ++pi) {
      const std::shared_ptr<const ExpandedPage> page = report.page(pi);
      for (const PreparedItem& it : page->items)
        if (it.kind == PreparedItem::Text && it.textLength) seen.insert(int(std::lround(it.x)));
    }
    // Edges are whole points in ascending order, and one is kept only when at least two points
    // right of the last kept one: 10, 11, 12, 14 keeps 10, 12 and 14.
    for (int x : seen)
      if (edges.empty() || x - edges.back() > 1.5f) edges.push_back(float(x));
  }
  // Index of the last edge at or below x + 1.5, so a text slightly left of its column still falls
  // into it. With edges 10 and 50, x = 48.7 gives column 1, and x = 5 gives -1, which is clamped
  // to column 0.
  auto columnOf = [&](float x) {
    auto it = std::upper_bound(edges.begin(), edges.end(), x + 1.5f);
    return lxw_col_t(std::max<ptrdiff_t>(0, (it - edges.begin()) - 1));
  };
  // Width in character units is the gap to the next edge in points divided by 5.25, at least 4; a
  // 42-point gap gives 8, and the last column takes 80 points, about 15.2.
  for (size_t c = 0; c < edges.size(); ++c) {
    const float w = c + 1 < edges.size() ? edges[c + 1] - edges[c] : 80.f;
    lxw.worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(4.0, w / 5.25), nullptr);
  }
  // One format per style and value kind, made on first use and then reused; dates also get a
  // number format because they are written as numbers.
  std::map<std::pair<int, int>, lxw_format*> formats;  // (style, kind)
  auto formatFor = [&](uint16_t style, int kind) -> lxw_format* {
    auto& f = formats[{style, kind}];
    if (!f) {
      const PreparedStyle& s = report.styles[style];
      f = lxw.workbook_add_format(wb);
      if (s.bold) lxw.format_set_bold(f);
      if (s.italic) lxw.format_set_italic(f);
      if (s.hAlign == PreparedStyle::AlignCenter) lxw.format_set_align(f, LXW_ALIGN_CENTER);
      if (s.hAlign == PreparedStyle::AlignEnd) lxw.format_set_align(f, LXW_ALIGN_RIGHT);
      if (kind == PreparedItem::Date) lxw.format_set_num_format(f, "yyyy-mm-dd");
    }
    return f;
  };
  // One sheet row per text line, counted across pages, so later pages continue below earlier ones.
  lxw_row_t row = 0;
  for (int pi = 0; pi < report.pageCount(); ++pi) {
    const std::shared_ptr<const ExpandedPage> held = report.page(pi);
    const ExpandedPage& page = *held;
    for (const TextLine& line : textLines(page)) {
      // LXW_COL_MAX marks that no cell of this line is written yet. A text mapped to the same
      // column as the previous one, or an earlier one, moves just right of it, so columns 2, 2, 1
      // become 2, 3, 4 and no cell is overwritten.
      lxw_col_t lastCol = LXW_COL_MAX;
      for (const PreparedItem* it : line.items) {
        lxw_col_t col = columnOf(it->x);
        if (lastCol != LXW_COL_MAX && col <= lastCol) col = lastCol + 1;
        lastCol = col;
        lxw_format* f = formatFor(it->style, it->valueKind);
        // Numbers and dates go in as values from page.values, so the sheet can compute with them;
        // every other kind is written as its text.
        if (it->valueKind == PreparedItem::Number || it->valueKind == PreparedItem::Date) {
          lxw.worksheet_write_number(ws, row, col, page.values[it->ref], f);
        } else {
          const std::string text(page.text(*it));
          lxw.worksheet_write_string(ws, row, col, text.c_str(), f);
        }
      }
      ++row;
    }
  }
  const lxw_error err = lxw.workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    QFile::remove(QString::fromStdString(temp));
    throw EReportError("Cannot write " + path + ": " + lxw.strerror(err));
  }
  // The old target is removed first because QFile::rename does not replace an existing file.
  QFile::remove(QString::fromStdString(path));
  if (!QFile::rename(QString::fromStdString(temp), QString::fromStdString(path))) {
    QFile::remove(QString::fromStdString(temp));
    throw EReportError("Cannot write " + path);
  }
}

}  // namespace hourglide
