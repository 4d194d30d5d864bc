/*
 * Builds each reply line as a 50-byte header followed by the bytes of its fields back to back.
 * BuildLine measures the fields, fills the header through writeHeader in a zeroed string, then
 * appends the fields into storage reserved to the final size. Each named reply picks a token and a
 * fixed list of fields. Integers travel as decimal text under kind 6, held in the LineField's own
 * digits string, while text fields only view the caller's bytes, which must outlive the BuildLine
 * call.
 */
#include "server/replies.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "server/message_codec.h"

namespace hourglide {

namespace {

// One token byte, a 4-byte identifier and five descriptors of 9 bytes each: 1 + 4 + 45 = 50.
constexpr size_t kHeaderSize = 50;

void writeHeader(char* at, uint8_t token, int32_t id, const uint8_t* kinds, const size_t* lengths,
                 size_t count) {
  // Zeroed first so that the descriptors of absent fields read as all zeros.
  std::memset(at, 0, kHeaderSize);
  at[0] = static_cast<char>(token);
  PutLe32(at + 1, id);
  size_t position = 1;  // 1-based body position
  for (size_t k = 0; k < count; ++k) {
    char* d = at + 5 + 9 * k;
    d[0] = static_cast<char>(kinds[k]);
    // Each descriptor holds the kind, then the start and end positions in the body, counted from 1
    // with the end one past the last byte: fields of 3 and 7 bytes give 1..4 and 4..11.
    PutLe32(d + 1, static_cast<int32_t>(position));
    position += lengths[k];
    PutLe32(d + 5, static_cast<int32_t>(position));
  }
}

}  // namespace

LineField LineField::Integer(int32_t value) {
  LineField field{6, {}, std::to_string(value)};
  return field;
}

std::string BuildLine(uint8_t token, int32_t id, std::initializer_list<LineField> fields) {
  // The header has room for five descriptors only; a sixth field would write past kHeaderSize.
  if (fields.size() > 5) throw std::logic_error("a line holds five fields at most");
  uint8_t kinds[5];
  size_t lengths[5];
  size_t total = kHeaderSize;
  size_t k = 0;
  for (const LineField& f : fields) {
    kinds[k] = f.kind;
    lengths[k] = f.kind == 6 ? f.digits.size() : f.bytes.size();
    total += lengths[k];
    ++k;
  }
  std::string line(kHeaderSize, '\0');
  // Reserved to the final size so the appends below never reallocate, and a large row block is
  // copied only once.
  line.reserve(total);
  writeHeader(line.data(), token, id, kinds, lengths, fields.size());
  for (const LineField& f : fields) line.append(f.kind == 6 ? std::string_view(f.digits) : f.bytes);
  return line;
}

std::string FieldDefinitionsReply(int32_t id, std::string_view definitions) {
  return BuildLine(tkFieldDefinitions, id, {LineField::Text(definitions)});
}

std::string WaitReleaseReply(int32_t id) { return BuildLine(tkWaitRelease, id, {}); }

std::string SqlErrorReply(int32_t id, std::string_view message) {
  return BuildLine(tkSQLError, id, {LineField::Text(message)});
}

std::string BroadcastMessage(std::string_view text) {
  return BuildLine(tkServerBroadcast, 0, {LineField::Text(text)});
}

std::string CodedMessage(int32_t msg_id, std::string_view text) {
  return BuildLine(tkCodedMessage, 0, {LineField::Integer(msg_id), LineField::Text(text)});
}

std::string ServerInfoReply(int32_t code, std::string_view params_text) {
  return BuildLine(tkServerInfo, 0, {LineField::Integer(code), LineField::Text(params_text)});
}

std::string CodedParamsReply(int32_t id, int32_t msg_id, std::string_view params_text, int32_t error_flag) {
  return BuildLine(tkCodedParams, id,
                   {LineField::Integer(msg_id), LineField::Text(params_text), LineField::Integer(error_flag)});
}

std::string LoginReply(int32_t result) { return BuildLine(tkLogin, 0, {LineField::Integer(result)}); }

std::string LoginReply(int32_t result, std::string_view role, std::string_view message) {
  return BuildLine(tkLogin, 0, {LineField::Integer(result), LineField::Text(role), LineField::Text(message)});
}

std::string RowDataReply(int32_t id, int32_t marker, std::string_view rows) {
  return BuildLine(tkRowData, id, {LineField::Integer(marker), LineField::Text(rows), LineField::Integer(0)});
}

}  // namespace hourglide
