#pragma once
// The encoded string lines the server sends: a 50-byte header (token, request
// identifier, five field descriptors) and the fields back to back, written in
// one buffer of the right size, so that a large row block is copied once.
#include <cstdint>
#include <string>
#include <string_view>

#include "serverlink/codec/link_tokens.h"

namespace hourglide {

// One field of a line: text (kind 0) or a decimal integer (kind 6).
struct LineField {
  uint8_t kind;
  std::string_view bytes;
  std::string digits;  // storage for integers
  static LineField Text(std::string_view text) { return {0, text, {}}; }
  static LineField Integer(int32_t value);
};

std::string BuildLine(uint8_t token, int32_t id, std::initializer_list<LineField> fields);

std::string FieldDefinitionsReply(int32_t id, std::string_view definitions);
std::string WaitReleaseReply(int32_t id);
std::string SqlErrorReply(int32_t id, std::string_view message);
std::string BroadcastMessage(std::string_view text);
std::string CodedMessage(int32_t msg_id, std::string_view text);
std::string ServerInfoReply(int32_t code, std::string_view params_text);
std::string CodedParamsReply(int32_t id, int32_t msg_id, std::string_view params_text, int32_t error_flag);
std::string LoginReply(int32_t result);
// Hourglide's login reply: the result, the session's role and a message.
std::string LoginReply(int32_t result, std::string_view role, std::string_view message);

// A row data reply: packet marker, the row block, compressed flag 0 (the rows
// travel inside the compressed message).
std::string RowDataReply(int32_t id, int32_t marker, std::string_view rows);

}  // namespace hourglide
