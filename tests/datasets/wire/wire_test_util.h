/*
 * Builds the fragments the wire decoder tests feed in: marker strings for separator, null and end
 * of row, and float and blob blocks whose payload is copied raw in host byte order. It also builds
 * whole rows, and stores whose layout is already fixed. Row puts a separator after each value, and
 * MakeStore finalizes the layout so callers can append rows straight away.
 */
#pragma once
// Builders for the byte blocks the wire tests feed to the decoders.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>

#include "datasets/wire/link_db_list.h"

namespace hourglide::testing {

inline const std::string SEP = "\x02";
inline const std::string NUL = "\x03";
inline const std::string END = "\x04";

inline std::string FloatBlock(double value) {
  std::string s = "\x05";
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  return s.append(bytes, 8);
}

// The length field is passed separately so a test can claim a length other than the payload's real
// size.
inline std::string BlobBlock(const std::string& bytes, int32_t length_field) {
  std::string s = "\x06";
  char len[4];
  std::memcpy(len, &length_field, 4);
  return s.append(len, 4) + bytes;
}
inline std::string BlobBlock(const std::string& bytes) { return BlobBlock(bytes, static_cast<int32_t>(bytes.size())); }

// Values each followed by the separator, then the terminator.
inline std::string Row(std::initializer_list<std::string> values) {
  std::string row;
  for (const std::string& v : values) row += v + SEP;
  return row + END;
}

inline std::unique_ptr<TLinkDBList> MakeStore(std::initializer_list<std::tuple<const char*, TFieldType, int>> columns) {
  auto store = std::make_unique<TLinkDBList>();
  for (const auto& [name, type, size] : columns) store->AddColumn(name, type, size);
  store->FinalizeLayout();
  return store;
}

}  // namespace hourglide::testing
