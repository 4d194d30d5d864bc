#include "server/result_encoder.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>

#include "datasets/wire/wire_errors.h"

namespace hourglide {

namespace {

// Longest column name a field-definition record holds comfortably.
constexpr size_t kMaxNameBytes = 200;

std::string cleanName(const char* name) {
  std::string out = name ? name : "";
  if (out.size() > kMaxNameBytes) out.resize(kMaxNameBytes);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  return out;
}

bool textIsTrue(std::string_view s) {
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

std::vector<TWireColumn> describe(sqlite3_stmt* stmt, bool has_row, std::vector<bool>& from_value) {
  const int count = sqlite3_column_count(stmt);
  std::vector<TWireColumn> columns;
  columns.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TWireColumn column;
    column.Name = cleanName(sqlite3_column_name(stmt, i));
    const char* declared = sqlite3_column_decltype(stmt, i);
    ColumnType type;
    bool by_value = false;
    if (auto t = TypeFromDeclaration(declared ? declared : "")) {
      type = *t;
    } else {
      const int storage = has_row ? sqlite3_column_type(stmt, i) : SQLITE_NULL;
      const size_t length = storage == SQLITE_TEXT ? static_cast<size_t>(sqlite3_column_bytes(stmt, i)) : 0;
      // Text sizes follow the values (see FieldDefinitions).
      type = TypeFromValue(storage, length);
      if (type.type == ftString) type.size = 1;
      by_value = true;
    }
    column.DataType = type.type;
    column.Size = type.size;
    columns.push_back(std::move(column));
    from_value.push_back(by_value);
  }
  return columns;
}

}  // namespace

ResultEncoder::ResultEncoder(sqlite3_stmt* stmt, bool has_row)
    : columns_(describe(stmt, has_row, typedFromValue_)), encoder_(columns_) {}

void ResultEncoder::AppendRow(sqlite3_stmt* stmt) {
  try {
    appendValues(stmt, false);
  } catch (const EWireFormatError&) {
    // A text with a control byte of the row format (the encoder has dropped
    // the row begun): the row again, with those bytes shown as blanks (the
    // stored text keeps them).
    appendValues(stmt, true);
  }
  encoder_.EndRow();
}

// Each value is fetched once (sqlite3_column_value) and read with the
// sqlite3_value_* calls, which skip the per-call statement checks of the
// sqlite3_column_* ones; the connections run without SQLite's mutexes, so the
// value needs no protection.
void ResultEncoder::appendValues(sqlite3_stmt* stmt, bool blank_control_bytes) {
  const int count = static_cast<int>(columns_.size());
  for (int i = 0; i < count; ++i) {
    const TFieldType type = columns_[static_cast<size_t>(i)].DataType;
    sqlite3_value* const v = sqlite3_column_value(stmt, i);
    const int storage = sqlite3_value_type(v);
    if (storage == SQLITE_NULL) {
      encoder_.AddNull();
      continue;
    }
    auto text = [v] {
      const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return std::string_view(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    };
    switch (type) {
      case ftString: {
        std::string_view value = text();
        if (blank_control_bytes && !TRowBlockEncoder::CanCarryAsText(value)) {
          scratch_.assign(value);
          for (char& c : scratch_) {
            const auto b = static_cast<unsigned char>(c);
            if (b == 0 || (b >= 0x02 && b <= 0x06)) c = ' ';
          }
          value = scratch_;
        }
        encoder_.AddString(value);
        break;
      }
      case ftMemo:
      case ftBlob: {
        // An empty blob arrives as null as well.
        const void* data = sqlite3_value_blob(v);
        const int length = sqlite3_value_bytes(v);
        if (!data || length == 0) encoder_.AddNull();
        else encoder_.AddBlob(std::string_view(static_cast<const char*>(data), static_cast<size_t>(length)));
        break;
      }
      case ftLargeint:
        encoder_.AddInteger(sqlite3_value_int64(v));
        break;
      case ftFloat:
      case ftCurrency:
        encoder_.AddFloat(sqlite3_value_double(v));
        break;
      case ftBoolean:
        if (storage == SQLITE_TEXT) encoder_.AddBoolean(textIsTrue(text()));
        else encoder_.AddBoolean(sqlite3_value_double(v) != 0);
        break;
      case ftDate:
      case ftTime:
      case ftDateTime:
        if (storage == SQLITE_TEXT) {
          const auto day = DayNumberFromIso(text());
          // Text that is no date is shown empty rather than as a wrong day.
          if (day) encoder_.AddDateTime(*day);
          else encoder_.AddNull();
        } else if (storage == SQLITE_BLOB) {
          encoder_.AddNull();
        } else {
          encoder_.AddDateTime(sqlite3_value_double(v));
        }
        break;
      default:
        encoder_.AddNull();  // not a type this encoder gives columns
        break;
    }
  }
}

std::string ResultEncoder::FieldDefinitions(bool more_packets) const {
  std::vector<TWireColumn> fitted = encoder_.FittedColumns();
  if (more_packets) {
    for (size_t k = 0; k < fitted.size(); ++k)
      if (typedFromValue_[k] && fitted[k].DataType == ftString && fitted[k].Size < kDefaultStringSize)
        fitted[k].Size = kDefaultStringSize;
  }
  return EncodeFieldDefinitions(fitted);
}

}  // namespace hourglide
