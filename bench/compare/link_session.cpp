/*
 * Wraps one blocking link connection so that SQL error replies and refused logins become
 * LinkError, and splits a select's row block into values in place. walkRows hands out RowValue
 * views into the block, so the block must outlive each onRow call; rowDouble turns such a value
 * into a number.
 */
#include "link_session.h"

#include <charconv>
#include <cstring>

namespace hourglide::bench {

namespace {

// Reads four bytes little-endian: bytes 10 00 00 00 give 16.
int32_t getInt32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

// An SQL error reply's text; empty and "NULL" + 0x04 say that there was none.
void raiseServerError(const std::string& message) {
  if (message.empty() || message == std::string("NULL\x04")) return;
  throw LinkError("[LINK SERVER ERROR]" + message);
}

}  // namespace

LinkSession::Result LinkSession::select(const std::string& sql) {
  test::BlockingLinkClient::Result reply = client_.select(sql);
  raiseServerError(reply.error);
  return {std::move(reply.fields), std::move(reply.rows)};
}

void LinkSession::execute(const std::string& sql) {
  if (const auto error = client_.tryExecute(sql)) raiseServerError(*error);
}

void LinkSession::login(const std::string& user, const std::string& password) {
  const int32_t result = client_.login(user, password);
  // Any code but 1 is a refusal, and the code goes into the message.
  if (result != 1) throw LinkError("login as " + user + " refused (" + std::to_string(result) + ")");
}

size_t walkRows(std::string_view block,
                const std::function<void(const std::vector<RowValue>&)>& onRow) {
  std::vector<RowValue> values;
  size_t rows = 0;
  size_t start = 0;
  size_t i = 0;
  auto close = [&](size_t end) {
    RowValue v;
    v.text = block.substr(start, end - start);
    v.isNull = v.text.size() == 1 && v.text[0] == '\x03';
    values.push_back(v);
  };
  while (i < block.size()) {
    const char c = block[i];
    if (c == '\x05') {
      // A value cut short by the block's end stops the walk, and the row it belongs to is never
      // passed to onRow.
      if (i + 9 > block.size()) break;
      RowValue v;
      v.text = block.substr(i + 1, 8);
      v.isFloat = true;
      values.push_back(v);
      i += 9;
      // the separator that follows the float closes nothing more
      if (i < block.size() && block[i] == '\x02') ++i;
      start = i;
      continue;
    }
    // A 0x06 byte, a 4-byte length and that many bytes form one value; a length of zero or less
    // makes it null.
    if (c == '\x06') {
      if (i + 5 > block.size()) break;
      const int32_t length = getInt32(block.data() + i + 1);
      const size_t size = length > 0 ? size_t(length) : 0;
      if (i + 5 + size > block.size()) break;
      RowValue v;
      v.text = block.substr(i + 5, size);
      v.isNull = size == 0;
      values.push_back(v);
      i += 5 + size;
      if (i < block.size() && block[i] == '\x02') ++i;
      start = i;
      continue;
    }
    if (c == '\x02') {
      close(i);
      start = ++i;
      continue;
    }
    // Text after a row's last 0x02 is not kept: 'a' 'b' 02 03 02 04 yields one row of "ab" and a
    // null.
    if (c == '\x04') {
      if (values.size() == 0 && block.substr(start, i - start) == "NULL") break;
      onRow(values);
      values.clear();
      ++rows;
      start = ++i;
      continue;
    }
    ++i;
  }
  return rows;
}

double rowDouble(const RowValue& value) {
  if (value.isNull) return 0;
  if (value.isFloat) {
    uint64_t bits = 0;
    // The 8 bytes are read little-endian into an integer and copied bit for bit into the double.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(value.text[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  double d = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), d);
  return d;
}

}  // namespace hourglide::bench
