#pragma once
// TLinkStringLine: the body of every message between client and server. A
// token names the message kind, a request identifier ties a reply to the data
// set that asked, and up to five fields carry texts, decimal integers or byte
// streams. Encoded, it is a 50-byte header (token, identifier, five field
// descriptors) followed by the fields' bytes back to back.
//
// Building and reading share one field counter: fields are added in order and
// read in order; after the last field a read starts again at field 1.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hourglide {

// Field kinds written into the descriptors. The reader never looks at them.
enum TLinkFieldKind : uint8_t {
  fkText = 0,        // the text's bytes
  fkStringList = 1,  // every line followed by CR LF
  fkStringList2 = 2, // the same as fkStringList
  fkStream = 3,      // the stream's whole content
  fkInteger = 6,     // decimal digits, "-" when negative
};

class TLinkStringLine {
 public:
  static constexpr int MaxFields = 5;
  static constexpr std::size_t HeaderSize = 50;
  static constexpr int MaxToken = 60;

  struct TFieldDescriptor {
    uint8_t Kind = 0;
    int32_t Start = 0;  // 1-based body position of the first byte
    int32_t End = 0;    // 1-based body position just behind the last byte
  };

  TLinkStringLine() = default;

  uint8_t Token() const { return FToken; }
  // Raises EStringLineException "BAD TOKEN VALUE" outside 0..60.
  void SetToken(int token);
  int32_t RequestId() const { return FRequestId; }
  void SetRequestId(int32_t id) { FRequestId = id; }

  // Appends one field. The first field after a build or a load starts a new
  // body (token and identifier stay). Raises EStringLineException on a sixth
  // field or on a kind that does not fit the value; the line is then unchanged.
  void AddField(std::string_view value, uint8_t kind = fkText);  // fkText, fkStream
  void AddField(int32_t value, uint8_t kind = fkInteger);        // fkInteger
  void AddField(const std::vector<std::string>& lines, uint8_t kind = fkStringList);

  // The encoded line: header plus body. Empties the body and resets the field
  // counter, so the next AddField starts a new message with the same token
  // and identifier.
  std::string BuildMessage();

  // Takes received bytes apart. Raises EStringLineException when fewer than
  // the 50 header bytes arrive; the line is then unchanged.
  void LoadMessage(std::string_view bytes);
  // The same, taking over the received string, so a large body is not copied.
  void AdoptMessage(std::string&& bytes);

  // Read the next field. Raise EStringLineException when the descriptor points
  // outside the received body; NextInteger raises EConvertError ("'%s' is not
  // a valid integer value") when the field is not decimal text.
  std::string NextString();
  int32_t NextInteger();
  std::string NextStream();  // the field's bytes, unchanged
  // The next field as a view into the body, valid until the line changes;
  // for large fields that the reader only scans.
  std::string_view NextView();

  int FieldCounter() const { return FFieldCounter; }
  std::string_view Body() const { return std::string_view(FBody).substr(FBodyOffset); }
  // Takes the body's storage away (for reuse); the body is then empty.
  std::string ReleaseBody() {
    FBodyOffset = 0;
    return std::move(FBody);
  }
  const TFieldDescriptor& Descriptor(int k) const { return FFields.at(k - 1); }  // k = 1..5

 private:
  void BeginField(uint8_t kind);
  void EndField();
  std::string_view ReadNext();
  void LoadHeader(std::string_view bytes);

  uint8_t FToken = 0;
  int32_t FRequestId = 0;
  std::array<TFieldDescriptor, MaxFields> FFields{};
  std::string FBody;
  std::size_t FBodyOffset = 0;  // where the body starts in FBody (an adopted message keeps its header)
  int FFieldCounter = 0;
};

}  // namespace hourglide
