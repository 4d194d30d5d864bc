#pragma once
// How result columns are typed for the client: a column's declared SQL type
// picks its field type code and size; a column without one (an expression) is
// typed from its first value. Dates, times and time stamps are kept as ISO
// text in the database and travel as day numbers (days since 30 December
// 1899, time of day as the fraction).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/field_types.h"

namespace hourglide {

struct ColumnType {
  TFieldType type = ftString;
  int32_t size = 0;  // declared size for ftString, 0 otherwise
};

// Size given to text columns without a declared size that are not memos.
constexpr int32_t kDefaultStringSize = 255;
// Text columns declared longer than this travel as memos.
constexpr int32_t kMaxStringSize = 8192;

// The type for a declared SQL type such as "VARCHAR(20)", "DATE", "FLOAT";
// nullopt when the declaration says nothing usable (empty).
std::optional<ColumnType> TypeFromDeclaration(std::string_view declared);

// The type for an expression column from the storage class of its first value
// (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL) and,
// for text, its length.
ColumnType TypeFromValue(int storage_class, size_t text_length);

// Day numbers from ISO text: "yyyy-MM-dd", "yyyy-MM-dd hh:nn[:ss[.zzz]]" (also
// with "T"), or "hh:nn[:ss[.zzz]]" for a time of day. nullopt for anything else.
std::optional<double> DayNumberFromIso(std::string_view text);

// ISO text for a day number: "yyyy-MM-dd", "yyyy-MM-dd hh:nn:ss" or "hh:nn:ss".
std::string IsoDateFromDayNumber(double value);
std::string IsoDateTimeFromDayNumber(double value);
std::string IsoTimeFromDayNumber(double value);

}  // namespace hourglide
