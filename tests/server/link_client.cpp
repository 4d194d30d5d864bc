/*
 * Decodes the field and row blocks of server replies into WireField and WireRow values, and turns
 * the outcome of tryExecute into one error string. In both blocks a record ends with byte 0x04 and
 * each part of it with 0x02. DecodeRows also reads typed values inline: 0x05 and an 8-byte double,
 * or 0x06 and a 4-byte length followed by the blob bytes.
 */
#include "server/link_client.h"

#include <bit>

namespace hourglide::test {

namespace {

// Little-endian: at[3] is the most significant byte, so the bytes 01 00 00 00 give 1.
int32_t getInt32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

}  // namespace

std::vector<WireField> DecodeFields(const std::string& block) {
  std::vector<WireField> fields;
  size_t start = 0;
  while (true) {
    const size_t end = block.find('\x04', start);
    // Bytes after the last 0x04 form no record and are dropped.
    if (end == std::string::npos) break;
    const std::string record = block.substr(start, end - start);
    std::vector<std::string> parts;
    size_t p = 0;
    while (true) {
      const size_t sep = record.find('\x02', p);
      if (sep == std::string::npos) break;
      parts.push_back(record.substr(p, sep - p));
      p = sep + 1;
    }
    WireField f;
    // A record with fewer than three parts still yields a default field, so the result keeps one
    // entry per record.
    if (parts.size() >= 3) {
      f.name = parts[0];
      f.type = std::stoi(parts[1]);
      f.size = std::stoi(parts[2]);
    }
    fields.push_back(f);
    start = end + 1;
  }
  return fields;
}

std::vector<WireRow> DecodeRows(const std::string& block) {
  std::vector<WireRow> rows;
  WireRow row;
  WireValue value;
  bool pending = false;  // a float or blob value waits for its 0x02
  size_t i = 0;
  while (i < block.size()) {
    const char c = block[i];
    // With fewer than 8 bytes after it, a 0x05 byte falls through to the text branch.
    if (c == '\x05' && i + 9 <= block.size()) {
      uint64_t bits = 0;
      for (int k = 7; k >= 0; --k) bits = (bits << 8) | static_cast<unsigned char>(block[i + 1 + k]);
      value.isFloat = true;
      value.number = std::bit_cast<double>(bits);
      pending = true;
      i += 9;
    } else if (c == '\x06' && i + 5 <= block.size()) {
      const int32_t length = getInt32(block.data() + i + 1);
      value.isBlob = true;
      // A zero or negative length gives an empty blob; assign clamps a length that runs past the
      // end of the block.
      if (length > 0) value.text.assign(block, i + 5, static_cast<size_t>(length));
      // An overlong length moves i past the end, which ends the loop.
      i += 5 + (length > 0 ? static_cast<size_t>(length) : 0);
      pending = true;
    } else if (c == '\x02') {
      // A text value of exactly 0x03 marks NULL; the pending check keeps a float or blob from
      // being read this way.
      if (!pending && value.text == "\x03") {
        value.text.clear();
        value.isNull = true;
      }
      if (value.isBlob && value.text.empty()) value.isNull = true;
      row.push_back(value);
      value = WireValue{};
      pending = false;
      ++i;
    } else if (c == '\x04') {
      rows.push_back(row);
      row.clear();
      ++i;
    } else {
      value.text.push_back(c);
      ++i;
    }
  }
  return rows;
}

std::string LinkClient::execute(const std::string& sql, const std::string& params, int32_t id) {
  const std::optional<std::string> error = tryExecute(sql, params, id);
  if (!error) return {};
  // An empty error text is replaced so that a failure never looks like success.
  return error->empty() ? std::string("(empty error)") : *error;
}

}  // namespace hourglide::test
