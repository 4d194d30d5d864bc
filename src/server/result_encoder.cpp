#include "server/result_encoder.h"

#include <sqlite3.h>

#include <bit>
#include <charconv>
#include <cstring>

namespace hourglide {

namespace {

constexpr char kValueEnd = 0x02;
constexpr char kNull = 0x03;
constexpr char kRowEnd = 0x04;
constexpr char kFloat = 0x05;
constexpr char kBlob = 0x06;

// Longest column name the client's field-definition record holds comfortably.
constexpr size_t kMaxNameBytes = 200;

std::string cleanName(const char* name) {
  std::string out = name ? name : "";
  if (out.size() > kMaxNameBytes) out.resize(kMaxNameBytes);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  return out;
}

inline void putDouble(std::string& out, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  char bytes[9];
  bytes[0] = kFloat;
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  out.append(bytes, 9);
}

inline void putInt64(std::string& out, int64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<size_t>(result.ptr - buf));
}

// Text values travel between control bytes; the few that would end or
// reinterpret a value are shown as blanks rather than break the block.
inline void putText(std::string& out, const unsigned char* text, int length) {
  const size_t start = out.size();
  out.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  char* p = out.data() + start;
  char* end = out.data() + out.size();
  for (; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x02 && c <= 0x06) *p = ' ';
  }
}

inline void putBlob(std::string& out, const void* data, int length) {
  char head[5];
  head[0] = kBlob;
  const auto n = static_cast<uint32_t>(length);
  for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  out.append(head, 5);
  if (length > 0) out.append(static_cast<const char*>(data), static_cast<size_t>(length));
}

bool textIsTrue(const unsigned char* text, int length) {
  std::string_view s(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  auto same = [&](const char* word) {
    const size_t n = std::strlen(word);
    if (s.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
      if ((s[i] | 0x20) != word[i]) return false;
    return true;
  };
  if (same("true") || same("t") || same("yes") || same("y")) return true;
  int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && v != 0;
}

}  // namespace

std::vector<ResultColumn> ResultEncoder::Describe(sqlite3_stmt* stmt, bool has_row) {
  const int count = sqlite3_column_count(stmt);
  std::vector<ResultColumn> columns;
  columns.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ResultColumn column;
    column.name = cleanName(sqlite3_column_name(stmt, i));
    const char* declared = sqlite3_column_decltype(stmt, i);
    if (auto type = TypeFromDeclaration(declared ? declared : "")) {
      column.type = *type;
    } else if (has_row) {
      const int storage = sqlite3_column_type(stmt, i);
      const size_t length = storage == SQLITE_TEXT ? static_cast<size_t>(sqlite3_column_bytes(stmt, i)) : 0;
      column.type = TypeFromValue(storage, length);
    } else {
      column.type = TypeFromValue(SQLITE_NULL, 0);
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

std::string ResultEncoder::FieldDefinitions(const std::vector<ResultColumn>& columns) {
  std::string out;
  for (const ResultColumn& column : columns) {
    out += column.name;
    out += kValueEnd;
    putInt64(out, column.type.type);
    out += kValueEnd;
    putInt64(out, column.type.size);
    out += kValueEnd;
    out += kRowEnd;
  }
  return out;
}

void ResultEncoder::AppendRow(std::string& out, sqlite3_stmt* stmt,
                              const std::vector<ResultColumn>& columns) {
  const int count = static_cast<int>(columns.size());
  for (int i = 0; i < count; ++i) {
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL) {
      out += kNull;
      out += kValueEnd;
      continue;
    }
    switch (columns[static_cast<size_t>(i)].type.type) {
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
        putInt64(out, sqlite3_column_int64(stmt, i));
        break;
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        putDouble(out, sqlite3_column_double(stmt, i));
        break;
      case ftBoolean:
        if (storage == SQLITE_TEXT) {
          out += textIsTrue(sqlite3_column_text(stmt, i), sqlite3_column_bytes(stmt, i)) ? '1' : '0';
        } else {
          out += sqlite3_column_double(stmt, i) != 0 ? '1' : '0';
        }
        break;
      case ftDate:
      case ftTime:
      case ftDateTime:
        if (storage == SQLITE_TEXT) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          const auto day = DayNumberFromIso(
              std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
          if (day) putDouble(out, *day);
          else out += kNull;  // not a date: shown empty rather than as a wrong day
        } else if (storage == SQLITE_BLOB) {
          out += kNull;
        } else {
          putDouble(out, sqlite3_column_double(stmt, i));
        }
        break;
      case ftMemo:
      case ftBlob:
      case ftGraphic:
      case ftFmtMemo:
      case ftTypedBinary:
      case ftVarBytes:
      case ftBytes: {
        const void* data = sqlite3_column_blob(stmt, i);
        putBlob(out, data, sqlite3_column_bytes(stmt, i));
        break;
      }
      default:
        putText(out, sqlite3_column_text(stmt, i), sqlite3_column_bytes(stmt, i));
        break;
    }
    out += kValueEnd;
  }
  out += kRowEnd;
}

}  // namespace hourglide
