#pragma once
// The encoded string lines the server sends. Written directly (50-byte header
// of token, request identifier and five field descriptors, then the fields
// back to back) so that a large row block is framed where it was encoded
// instead of being copied into a line object and out again.
#include <cstdint>
#include <string>
#include <string_view>

namespace hourglide {

enum ReplyToken : uint8_t {
  tkFieldDefinitions = 1,
  tkWaitRelease = 4,
  tkRowData = 5,
  tkSqlError = 6,
  tkBroadcast = 13,
  tkCodedMessage = 15,
  tkLogin = 17,
  tkCodedParams = 28,
  tkServerInfo = 48,
};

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

// Room a row buffer keeps in front of its rows for the reply's header.
constexpr size_t kRowReplyRoom = 72;

// Turns buffer (kRowReplyRoom bytes of room, then the row block) into a row
// data reply (packet marker, rows, compressed flag 0) without moving the
// rows, and returns the encoded line as a view into buffer.
std::string_view RowDataReplyInPlace(std::string& buffer, int32_t id, int32_t marker);

}  // namespace hourglide
