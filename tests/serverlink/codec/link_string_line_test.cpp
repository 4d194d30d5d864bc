/*
 * Tests the link string line codec byte for byte. A message is a 50-byte header followed by the
 * field bodies back to back. The header holds one token byte, a little-endian request identifier
 * and five 9-byte descriptors, each a kind byte, a 1-based start and an end one past the last
 * byte. Writers add typed fields and BuildMessage emits them, while readers load or adopt a
 * message and take fields in order, wrapping after the last one. The tests also fix the exception
 * texts for refused tokens, kinds and extra fields, and check that broken received descriptors
 * fail on reading.
 */
#include "serverlink/codec/link_string_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

#include "common/exceptions.h"
#include "serverlink/codec/link_exceptions.h"

namespace hourglide {
namespace {

using namespace std::string_literals;

// Header bytes of descriptor k (1..5): kind, start, end.
void ExpectDescriptor(const std::string& msg, int k, uint8_t kind, int32_t start, int32_t end) {
  // Descriptor k follows the 5 bytes of token and identifier, 9 bytes per descriptor: k = 1 starts
  // at offset 5, k = 5 at offset 41.
  const std::size_t at = 5 + 9 * (k - 1);
  auto int32At = [&](std::size_t p) {
    uint32_t v = 0;
    // Assembles the 4 bytes as little-endian, feeding the highest byte in first: bytes 07 00 00 00
    // give 7.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(msg[p + i]);
    return static_cast<int32_t>(v);
  };
  EXPECT_EQ(static_cast<uint8_t>(msg[at]), kind) << "field " << k;
  EXPECT_EQ(int32At(at + 1), start) << "field " << k;
  EXPECT_EQ(int32At(at + 5), end) << "field " << k;
}

// Two fields: the text 'SELECT 1', then the integer -1, which travels as its decimal text '-1'.
std::string SelectLine() {
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(7);
  line.AddField("SELECT 1", fkText);
  line.AddField(-1, fkInteger);
  return line.BuildMessage();
}

TEST(LinkStringLine, EncodesHeaderAndBodyExactly) {
  const std::string msg = SelectLine();
  // Positions count from 1 and the end is one past the last byte: 'SELECT 1' is 8 bytes at 1..9,
  // so '-1' takes 9..11; the body comes right after the 50-byte header.
  const std::string expected =
      "\x03"s + "\x07\x00\x00\x00"s +                 // token, request identifier
      "\x00\x01\x00\x00\x00\x09\x00\x00\x00"s +       // field 1: kind 0, 1..9
      "\x06\x09\x00\x00\x00\x0B\x00\x00\x00"s +       // field 2: kind 6, 9..11
      std::string(27, '\0') +                         // fields 3 to 5 unused
      "SELECT 1-1";
  EXPECT_EQ(msg, expected);
}

TEST(LinkStringLine, ReadsFieldsInOrderAndWrapsAfterTheLast) {
  TLinkStringLine line;
  line.LoadMessage(SelectLine());
  EXPECT_EQ(line.Token(), 3);
  EXPECT_EQ(line.RequestId(), 7);
  EXPECT_EQ(line.NextString(), "SELECT 1");
  EXPECT_EQ(line.NextInteger(), -1);
  // After the second and last field the counter is back at 0, so the next read starts over.
  EXPECT_EQ(line.FieldCounter(), 0);
  EXPECT_EQ(line.NextString(), "SELECT 1");  // a third read starts again at field 1
}

TEST(LinkStringLine, FiveFieldsWrapAfterTheFifthAndASixthIsRefused) {
  TLinkStringLine line;
  line.SetToken(60);
  for (int i = 1; i <= 5; ++i) line.AddField(i);
  // Five fields are the limit: the sixth AddField throws and must leave the five already held
  // untouched.
  try {
    line.AddField("six");
    FAIL() << "sixth field accepted";
  } catch (const EStringLineException& e) {
    EXPECT_STREQ(e.what(),
                 "LINKSTRINGLINE ERROR: Sending more the MaxFields!  Server & client may need to be "
                 "rebuilt.");
  }
  TLinkStringLine reader;
  const std::string message = line.BuildMessage();
  reader.LoadMessage(message);  // the refused field left the line as it was
  EXPECT_EQ(reader.Body(), "12345");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(reader.NextInteger(), i);
  // A sixth read wraps to field 1 again.
  EXPECT_EQ(reader.NextInteger(), 1);
  // An adopted message keeps its header in front of the body; reading and
  // adding fields behave as on a loaded one.
  TLinkStringLine adopted;
  // AdoptMessage takes its string by value; passing a copy keeps message intact for the reader
  // further down.
  adopted.AdoptMessage(std::string(message));
  EXPECT_EQ(adopted.Body(), "12345");
  EXPECT_EQ(adopted.NextInteger(), 1);
  adopted.AddField("x");
  reader.LoadMessage(message);
  reader.NextInteger();
  reader.AddField("x");
  EXPECT_EQ(adopted.Body(), "12345x");
  // Adding a field after one read must give the same body and the same built message on an adopted
  // line and on a loaded line.
  EXPECT_EQ(adopted.BuildMessage(), reader.BuildMessage());
}

TEST(LinkStringLine, EmptyFieldsStringListsAndStreams) {
  TLinkStringLine line;
  line.AddField("");
  line.AddField(std::vector<std::string>{"a", "", "b"}, fkStringList);
  line.AddField(std::vector<std::string>{"c"}, fkStringList2);
  // A stream field keeps NUL and high bytes exactly as given.
  line.AddField("\x00\xFF\x06"s, fkStream);
  const std::string msg = line.BuildMessage();
  ExpectDescriptor(msg, 1, 0, 1, 1);
  // The list {a, '', b} is sent as each item followed by CRLF, 8 bytes at 1..9; the empty text
  // field before it still gets start 1 and end 1, zero length.
  ExpectDescriptor(msg, 2, 1, 1, 9);
  ExpectDescriptor(msg, 3, 2, 9, 12);
  ExpectDescriptor(msg, 4, 3, 12, 15);

  TLinkStringLine reader;
  reader.LoadMessage(msg);
  EXPECT_EQ(reader.NextString(), "");
  EXPECT_EQ(reader.NextString(), "a\r\n\r\nb\r\n");
  EXPECT_EQ(reader.NextString(), "c\r\n");
  EXPECT_EQ(reader.NextStream(), "\x00\xFF\x06"s);
}

TEST(LinkStringLine, BuildStartsAFreshMessageWithTheSameTokenAndIdentifier) {
  TLinkStringLine line;
  line.SetToken(15);
  line.SetRequestId(-5);
  line.AddField(1800);
  line.AddField("");
  // BuildMessage empties the body but keeps the token and request identifier for the next message.
  line.BuildMessage();
  EXPECT_EQ(line.Body(), "");

  line.AddField(1700);
  const std::string second = line.BuildMessage();
  // 50 header bytes plus the 4 digits of 1700.
  EXPECT_EQ(second.size(), 54u);
  EXPECT_EQ(second[0], 15);
  ExpectDescriptor(second, 1, 6, 1, 5);
  // Descriptor 2 of the first message is cleared, not carried over.
  ExpectDescriptor(second, 2, 0, 0, 0);
  EXPECT_EQ(second.substr(50), "1700");

  // Nothing added since: a bare header, no descriptors left pointing into
  // the body that already went out.
  EXPECT_EQ(line.BuildMessage(), "\x0F\xFB\xFF\xFF\xFF"s + std::string(45, '\0'));
}

TEST(LinkStringLine, RefusesBadTokensAndFieldKinds) {
  TLinkStringLine line;
  for (int token : {-1, 61, 255}) {
    try {
      line.SetToken(token);
      FAIL() << token;
    } catch (const EStringLineException& e) {
      EXPECT_STREQ(e.what(), "BAD TOKEN VALUE");
    }
  }
  // Refused tokens leave the default 0 in place.
  EXPECT_EQ(line.Token(), 0);
  line.SetToken(0);
  // 0 and 60 are the two bounds of the accepted range.
  line.SetToken(60);
  EXPECT_EQ(line.Token(), 60);

  struct Case {
    const char* what;
    std::function<void(TLinkStringLine&)> add;
  } cases[] = {
      {"text as kind 6", [](TLinkStringLine& l) { l.AddField("1", fkInteger); }},
      {"text as kind 4", [](TLinkStringLine& l) { l.AddField("1", 4); }},
      {"integer as kind 0", [](TLinkStringLine& l) { l.AddField(1, fkText); }},
      {"list as kind 3", [](TLinkStringLine& l) { l.AddField(std::vector<std::string>{}, fkStream); }},
  };
  for (const Case& c : cases) {
    TLinkStringLine l;
    try {
      c.add(l);
      FAIL() << c.what;
    } catch (const EStringLineException& e) {
      EXPECT_STREQ(e.what(), "LINKSTRINGLINE ERROR: Bad DataType.") << c.what;
    }
    // A refused kind adds no field.
    EXPECT_EQ(l.FieldCounter(), 0) << c.what;
  }
}

// Received bytes are untrusted: a descriptor pointing anywhere but into the
// body, or a header that is not all there, is an error and never a read
// outside the message.
TEST(LinkStringLine, RejectsBrokenReceivedMessages) {
  TLinkStringLine line;
  // A message shorter than the 50-byte header is refused when it is loaded.
  EXPECT_THROW(line.LoadMessage(std::string(49, '\0')), EStringLineException);
  EXPECT_THROW(line.LoadMessage(""), EStringLineException);

  auto withField1 = [](int32_t start, int32_t end, const std::string& body) {
    std::string msg(50, '\0');
    for (int i = 0; i < 4; ++i) {
      // Writes descriptor 1's start at bytes 6..9 and its end at 10..13, little-endian; its kind
      // byte at 5 stays 0, text.
      msg[6 + i] = static_cast<char>((static_cast<uint32_t>(start) >> (8 * i)) & 0xFF);
      msg[10 + i] = static_cast<char>((static_cast<uint32_t>(end) >> (8 * i)) & 0xFF);
    }
    return msg + body;
  };
  struct Case {
    int32_t start, end;
  } bad[] = {{1, 5}, {0, 2}, {-1, 2}, {3, 2}, {5, 5}, {1, INT32_MIN}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : bad) {
    TLinkStringLine l;
    l.LoadMessage(withField1(c.start, c.end, "abc"));
    // Loading accepts these messages; the check happens when the field is read.
    EXPECT_THROW(l.NextString(), EStringLineException) << c.start << ".." << c.end;
  }
  TLinkStringLine ok;
  // Start 4 with end 4 is the one empty field allowed just past the 3-byte body.
  ok.LoadMessage(withField1(4, 4, "abc"));  // empty field right behind the body
  EXPECT_EQ(ok.NextString(), "");
  ok.LoadMessage(withField1(2, 4, "abc"));
  EXPECT_EQ(ok.NextString(), "bc");

  TLinkStringLine text;
  text.LoadMessage(withField1(1, 4, "abc"));
  try {
    // An integer read of a text field fails with EConvertError, not with EStringLineException.
    text.NextInteger();
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

}  // namespace
}  // namespace hourglide
