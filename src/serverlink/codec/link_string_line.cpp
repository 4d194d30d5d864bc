/*
 * Builds and reads the wire form of a TLinkStringLine. Each AddField overload checks the kind, the
 * field count and the room left before BeginField changes anything, appends the field's bytes,
 * then lets EndField record where the field ends. BuildMessage writes the token, the request
 * identifier, all five descriptors and the body, then resets the line. LoadMessage and
 * AdoptMessage fill the header through LoadHeader. The Next reads go through ReadNext, which
 * checks each descriptor against the body and moves the shared field counter on.
 */
#include "serverlink/codec/link_string_line.h"

#include <limits>

#include "common/number_text.h"
#include "serverlink/codec/link_exceptions.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {

namespace {

const char kMaxFieldsMessage[] =
    "LINKSTRINGLINE ERROR: Sending more the MaxFields!  Server & client may need to be rebuilt.";
const char kBadDataTypeMessage[] = "LINKSTRINGLINE ERROR: Bad DataType.";

// Body positions are int32 on the wire; a body that outgrows them cannot be sent.
void CheckRoom(std::size_t body_size, std::size_t more) {
  // The test is ">=" so that End, one past the last byte as a 1-based position, still fits in an
  // int32.
  if (body_size + more >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw EStringLineException("LINKSTRINGLINE ERROR: Message body too large.");
}

}  // namespace

void TLinkStringLine::SetToken(int token) {
  if (token < 0 || token > MaxToken) throw EStringLineException("BAD TOKEN VALUE");
  FToken = static_cast<uint8_t>(token);
}

void TLinkStringLine::BeginField(uint8_t kind) {
  // Checked before anything changes, so a refused field leaves the line as it was.
  if (FFieldCounter >= MaxFields) throw EStringLineException(kMaxFieldsMessage);
  // The counter is 0 after a build or a load, so the first field starts a new body; token and
  // identifier are kept.
  if (FFieldCounter == 0) {
    FBody.clear();
    FBodyOffset = 0;
    FFields.fill(TFieldDescriptor{});
  } else if (FBodyOffset != 0) {
    // Fields added to a received line: positions count from the body's start.
    FBody.erase(0, FBodyOffset);
    FBodyOffset = 0;
  }
  TFieldDescriptor& d = FFields[FFieldCounter];
  ++FFieldCounter;
  d.Kind = kind;
  // Positions are 1-based. The first field of a new body starts at 1; with 3 bytes it ends at 4,
  // and the next field starts at 4.
  d.Start = static_cast<int32_t>(FBody.size() + 1);
}

void TLinkStringLine::EndField() {
  FFields[FFieldCounter - 1].End = static_cast<int32_t>(FBody.size() + 1);
}

void TLinkStringLine::AddField(std::string_view value, uint8_t kind) {
  if (kind != fkText && kind != fkStream) throw EStringLineException(kBadDataTypeMessage);
  if (FFieldCounter >= MaxFields) throw EStringLineException(kMaxFieldsMessage);
  // Room counts from the body the field will join, which is empty when this field starts a new
  // one.
  CheckRoom(FFieldCounter == 0 ? 0 : FBody.size(), value.size());
  BeginField(kind);
  FBody.append(value);
  EndField();
}

void TLinkStringLine::AddField(int32_t value, uint8_t kind) {
  if (kind != fkInteger) throw EStringLineException(kBadDataTypeMessage);
  if (FFieldCounter >= MaxFields) throw EStringLineException(kMaxFieldsMessage);
  // 11 bytes is the longest int32 text, "-2147483648".
  CheckRoom(FFieldCounter == 0 ? 0 : FBody.size(), 11);
  BeginField(kind);
  FBody.append(std::to_string(value));
  EndField();
}

void TLinkStringLine::AddField(const std::vector<std::string>& lines, uint8_t kind) {
  if (kind != fkStringList && kind != fkStringList2) throw EStringLineException(kBadDataTypeMessage);
  if (FFieldCounter >= MaxFields) throw EStringLineException(kMaxFieldsMessage);
  std::size_t size = 0;
  // Each line also takes CR LF, so the lines "ab" and "c" need 7 bytes.
  for (const std::string& line : lines) size += line.size() + 2;
  CheckRoom(FFieldCounter == 0 ? 0 : FBody.size(), size);
  BeginField(kind);
  for (const std::string& line : lines) {
    FBody.append(line);
    FBody.append("\r\n");
  }
  EndField();
}

std::string TLinkStringLine::BuildMessage() {
  std::string out;
  out.reserve(HeaderSize + Body().size());
  out.push_back(static_cast<char>(FToken));
  wire::PutInt32(out, FRequestId);
  // Unused descriptors go out as zeros, so the header is always 1 + 4 + 5 * 9 = 50 bytes.
  for (const TFieldDescriptor& d : FFields) {
    out.push_back(static_cast<char>(d.Kind));
    wire::PutInt32(out, d.Start);
    wire::PutInt32(out, d.End);
  }
  out.append(Body());
  FBody.clear();
  FBodyOffset = 0;
  // The descriptors went out with the body; keeping them would let a second
  // build send descriptors that point into a body that is no longer there.
  FFields.fill(TFieldDescriptor{});
  FFieldCounter = 0;
  return out;
}

void TLinkStringLine::LoadHeader(std::string_view bytes) {
  if (bytes.size() < HeaderSize)
    throw EStringLineException("LINKSTRINGLINE ERROR: Message of " + std::to_string(bytes.size()) +
                               " bytes is shorter than the 50-byte header.");
  FToken = static_cast<uint8_t>(bytes[0]);
  FRequestId = wire::GetInt32(bytes.data() + 1);
  for (int k = 0; k < MaxFields; ++k) {
    // Descriptor k sits 9 bytes apart from the next: its kind byte, then Start, then End.
    const char* at = bytes.data() + 5 + 9 * k;
    FFields[k].Kind = static_cast<uint8_t>(at[0]);
    FFields[k].Start = wire::GetInt32(at + 1);
    FFields[k].End = wire::GetInt32(at + 5);
  }
  // Reads start again at field 1.
  FFieldCounter = 0;
}

void TLinkStringLine::LoadMessage(std::string_view bytes) {
  LoadHeader(bytes);
  FBody.assign(bytes.substr(HeaderSize));
  FBodyOffset = 0;
}

void TLinkStringLine::AdoptMessage(std::string&& bytes) {
  LoadHeader(bytes);
  // The body stays where it is, behind the header: no copy of a large reply.
  FBody = std::move(bytes);
  FBodyOffset = HeaderSize;
}

std::string_view TLinkStringLine::ReadNext() {
  const int k = FFieldCounter + 1;  // 1..5
  const TFieldDescriptor& d = FFields[k - 1];
  std::string_view value;
  // An all-zero descriptor reads as an empty field without looking at the body.
  if (d.Start != 0 || d.End != 0) {
    // Received descriptors are untrusted: the field must lie inside the body.
    const int64_t start = d.Start, end = d.End;
    const std::string_view body = Body();
    // Start 1 and End 4 on a 3-byte body pass, since End - 1 = 3 is not beyond the size, and give
    // bytes 0 to 2.
    if (start < 1 || end < start || end - 1 > static_cast<int64_t>(body.size()))
      throw EStringLineException("LINKSTRINGLINE ERROR: Field " + std::to_string(k) +
                                 " lies outside the message body.");
    value = body.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start));
  }
  FFieldCounter = k;
  // After the fifth field, or when the next descriptor has Start 0, the counter goes back to 0 and
  // the following read is field 1 again.
  if (FFieldCounter == MaxFields || FFields[FFieldCounter].Start == 0) FFieldCounter = 0;
  return value;
}

std::string TLinkStringLine::NextString() { return std::string(ReadNext()); }

std::string TLinkStringLine::NextStream() { return std::string(ReadNext()); }

std::string_view TLinkStringLine::NextView() { return ReadNext(); }

// The field is copied into a string before StrToInt converts it.
int32_t TLinkStringLine::NextInteger() { return StrToInt(std::string(ReadNext())); }

}  // namespace hourglide
