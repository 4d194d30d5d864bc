/*
 * Tests the link codec's zlib helpers and the TLinkTransform pipeline. LinkCompress must produce
 * exactly the level-1 stream that zlib's compress2 writes. LinkDecompress must round-trip it,
 * report corrupt or truncated input with fixed messages, and refuse output past a size limit.
 * TLinkTransform runs outgoing bytes through compress and then encrypt, and incoming bytes through
 * the reverse; the tests cover built-in, pass-through and user-supplied handler settings.
 * InflateRowsText must inflate only when flagged under zlib.
 */
#include "serverlink/codec/link_compress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>

#include "serverlink/codec/link_exceptions.h"
#include "serverlink/codec/link_string_line.h"
#include "support/error_of.h"

namespace hourglide {
namespace {

using test::ErrorOf;

using namespace std::string_literals;

// An empty TLinkStringLine serialises to a fixed 50-byte message, which the tests use as a small,
// realistic payload.
std::string EmptyLine() {
  TLinkStringLine line;
  return line.BuildMessage();
}

// The same seed gives the same bytes, so failures reproduce. Keeping only the low byte of each
// draw gives data that deflate can hardly shrink.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST(LinkCompress, EmptyLineBecomesALevelOneZlibStream) {
  const std::string line = EmptyLine();
  ASSERT_EQ(line.size(), 50u);
  const std::string z = LinkCompress(line);
  ASSERT_GE(z.size(), 6u);
  // 0x78 0x01 is the zlib header for a deflate stream written at the fastest level, so this pins
  // the level.
  EXPECT_EQ(z.substr(0, 2), "\x78\x01"s);
  // The stream ends with the Adler-32 of the 50 bytes, big-endian.
  const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(line.data()), 50);
  const std::string tail = z.substr(z.size() - 4);
  EXPECT_EQ((uLong(uint8_t(tail[0])) << 24) | (uLong(uint8_t(tail[1])) << 16) |
                (uLong(uint8_t(tail[2])) << 8) | uLong(uint8_t(tail[3])),
            adler);
  EXPECT_EQ(LinkDecompress(z), line);
  // The same bytes as zlib's own one-call compress at level 1.
  std::string expected(compressBound(50), '\0');
  uLongf size = expected.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                      reinterpret_cast<const Bytef*>(line.data()), 50, 1),
            Z_OK);
  expected.resize(size);
  // Comparing whole streams byte for byte means any change of level, strategy or window in
  // LinkCompress shows here.
  EXPECT_EQ(z, expected);
}

TEST(LinkCompress, RoundTripsEmptyTextAndIncompressibleData) {
  // The inputs are empty input, a long run that compresses heavily, 300000 random bytes that
  // cannot shrink, and a single byte.
  for (const std::string& data : {std::string(), std::string(100000, 'a'), RandomBytes(300000, 1),
                                  RandomBytes(1, 2)}) {
    const std::string z = LinkCompress(data);
    EXPECT_EQ(LinkDecompress(z), data) << data.size();
  }
}

TEST(LinkCompress, CorruptTruncatedAndOversizedStreamsAreErrors) {
  const std::string data = RandomBytes(5000, 3) + std::string(5000, 'x');
  const std::string z = LinkCompress(data);
  std::string flipped = z;
  flipped[0] = 0x79;  // header check fails
  std::string body = z;
  // Which zlib error a flipped byte in the body produces depends on where it lands, so only the
  // message prefix is checked for it.
  body[body.size() / 2] ^= 0x55;

  EXPECT_EQ(ErrorOf([&] { LinkDecompress(flipped); }), "Decompression error: data error");
  EXPECT_EQ(ErrorOf([&] { LinkDecompress("not zlib at all"); }), "Decompression error: data error");
  EXPECT_EQ(ErrorOf([&] { LinkDecompress(body); }).rfind("Decompression error: ", 0), 0u);
  // Every cut, even the empty string or a lone header byte, reports "buffer error" rather than a
  // data error, because the stream just ends early.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, z.size() / 2, z.size() - 1})
    EXPECT_EQ(ErrorOf([&] { LinkDecompress(z.substr(0, cut)); }), "Decompression error: buffer error")
        << cut;

  // A few kilobytes that would inflate to megabytes stop at the limit.
  const std::string bomb = LinkCompress(std::string(4 << 20, '\0'));
  // The second argument is the output limit. Exactly 4 MiB of output passes at a 4 MiB limit,
  // while one byte less is refused and the message names the limit.
  EXPECT_EQ(LinkDecompress(bomb, 4 << 20).size(), 4u << 20);
  EXPECT_EQ(ErrorOf([&] { LinkDecompress(bomb, (4 << 20) - 1); }),
            "Decompression error: message inflates to more than 4194303 bytes");
}

TEST(LinkTransform, ZlibWithLinkEncryptionAddsFourToEveryByte) {
  TLinkTransform t;
  EXPECT_EQ(t.Compression(), acLinkZLib);
  t.SetEncryption(etLinkEncrypt);
  const std::string line = EmptyLine();
  std::string wire = line;
  t.TransformOutgoing(wire);
  std::string z = LinkCompress(line);
  ASSERT_EQ(wire.size(), z.size());
  for (std::size_t i = 0; i < z.size(); ++i)
    EXPECT_EQ(uint8_t(wire[i]), uint8_t(uint8_t(z[i]) + 4)) << i;
  t.TransformIncoming(wire);
  EXPECT_EQ(wire, line);

  // 0xFC + 4 and 0xFF + 4 wrap to 0x00 and 0x03, so encryption adds with byte wraparound and
  // decryption subtracts it back.
  std::string bytes = "\x00\xFC\xFF"s;
  LinkEncrypt(bytes);
  EXPECT_EQ(bytes, "\x04\x00\x03"s);
  LinkDecrypt(bytes);
  EXPECT_EQ(bytes, "\x00\xFC\xFF"s);
}

TEST(LinkTransform, PlainSettingsPassBytesThrough) {
  TLinkTransform t;
  // With no compression and the default encryption setting, neither direction changes the bytes.
  t.SetCompression(acNoCompression);
  std::string bytes = "abc";
  t.TransformOutgoing(bytes);
  EXPECT_EQ(bytes, "abc");
  t.TransformIncoming(bytes);
  EXPECT_EQ(bytes, "abc");
}

// A frame is transformed behind its size prefix, for every setting.
TEST(LinkTransform, IncomingFramesSkipTheirPrefix) {
  const std::string line = EmptyLine();
  for (auto [compression, encryption] : {std::pair{acLinkZLib, etNoEncryption}, std::pair{acLinkZLib, etLinkEncrypt},
                                         std::pair{acNoCompression, etNoEncryption}}) {
    TLinkTransform t;
    t.SetCompression(compression);
    t.SetEncryption(encryption);
    std::string frame = line;
    t.TransformOutgoing(frame);
    // A four-byte prefix goes in front of the transformed body. TransformIncoming with offset 4
    // works only on what follows, and the result equals the bare line, so the prefix does not
    // remain.
    frame.insert(0, "SIZE");
    t.TransformIncoming(frame, 4);
    EXPECT_EQ(frame, line) << int(compression) << " " << int(encryption);
  }
}

TEST(LinkTransform, UserDefinedHandlersRunInOrder) {
  TLinkTransform t;
  t.SetCompression(acUserDefined);
  t.SetEncryption(etUserDefined);
  t.OnCompress = [](TLinkTransform&, std::string& s) { s = "c(" + s + ")"; };
  t.OnEncrypt = [](TLinkTransform&, std::string& s) { s = "e(" + s + ")"; };
  t.OnDecrypt = [](TLinkTransform&, std::string& s) { s = s.substr(2, s.size() - 3); };
  // Outgoing runs compress and then encrypt, so "m" becomes "e(c(m))". Incoming runs decrypt first
  // and then decompress, and each lambda drops its two-character opener and closing bracket.
  t.OnDecompress = [](TLinkTransform&, std::string& s) { s = s.substr(2, s.size() - 3); };
  std::string bytes = "m";
  t.TransformOutgoing(bytes);
  EXPECT_EQ(bytes, "e(c(m))");
  t.TransformIncoming(bytes);
  EXPECT_EQ(bytes, "m");
}

TEST(LinkTransform, MissingHandlersAndUnavailableSettingsAreErrors) {
  struct Case {
    TLinkCompression compression;
    TLinkEncryption encryption;
    bool outgoing;
    const char* message;
  } cases[] = {
      {acUserDefined, etNoEncryption, true,
       "The Application is set for UserDefined Compression, but there is no code assigned to the "
       "OnCompress event handler"},
      {acUserDefined, etNoEncryption, false,
       "The Application is set for UserDefined Compression, but there is no code assigned to the "
       "OnDecompress event handler."},
      {acNoCompression, etUserDefined, true,
       "The Application is set for UserDefined Encryption, but there is no code assigned to the "
       "OnEncrypt event handler."},
      {acNoCompression, etUserDefined, false,
       "The Application is set for UserDefined Decryption, but there is no code assigned to the "
       "OnDecrypt event handler."},
  };
  // Each case turns on only the user-defined side whose handler is missing, so the exception comes
  // from that check. Messages are compared exactly, and the bytes must stay unchanged.
  for (const Case& c : cases) {
    TLinkTransform t;
    t.SetCompression(c.compression);
    t.SetEncryption(c.encryption);
    std::string bytes = "unchanged";
    try {
      c.outgoing ? t.TransformOutgoing(bytes) : t.TransformIncoming(bytes);
      FAIL() << c.message;
    } catch (const EUserDefinedEncComp& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(bytes, "unchanged");
  }

  // Nothing is sent under a name that promises what the code does not do.
  TLinkTransform t;
  // Both rejected settings leave the defaults in place: zlib compression and no encryption.
  EXPECT_THROW(t.SetCompression(acLinkCompress), ELinkCompressionError);
  EXPECT_THROW(t.SetEncryption(etAESEncrypt), ELinkCompressionError);
  EXPECT_EQ(t.Compression(), acLinkZLib);
  EXPECT_EQ(t.Encryption(), etNoEncryption);

  // A failure in the second step leaves the bytes as they were.
  t.SetEncryption(etUserDefined);
  std::string bytes = "message";
  EXPECT_THROW(t.TransformOutgoing(bytes), EUserDefinedEncComp);
  EXPECT_EQ(bytes, "message");
  t.SetEncryption(etNoEncryption);
  // "message" is not a zlib stream, so inflating fails and the string keeps its text.
  EXPECT_THROW(t.TransformIncoming(bytes), ELinkCompressionError);
  EXPECT_EQ(bytes, "message");
}

TEST(LinkTransform, RowsTextIsInflatedOnlyWhenFlagged) {
  TLinkTransform t;
  const std::string rows = "row 1\r\nrow 2\r\n";
  std::string text = LinkCompress(rows);
  const std::string z = text;
  t.InflateRowsText(text, 0);
  EXPECT_EQ(text, z);
  // Only a nonzero flag inflates; flag 0 left the compressed text as it was.
  t.InflateRowsText(text, 1);
  EXPECT_EQ(text, rows);

  t.SetCompression(acUserDefined);
  text = z;
  // Under user-defined compression the flag is ignored and the text stays compressed.
  t.InflateRowsText(text, 1);
  EXPECT_EQ(text, z);
}

}  // namespace
}  // namespace hourglide
