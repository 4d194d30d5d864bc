#include "serverlink/codec/link_compress.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "serverlink/codec/link_exceptions.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {

namespace {

constexpr std::size_t kBlock = 256;
constexpr std::size_t kMaxFirstGuess = std::size_t{64} << 20;

std::size_t RoundUp(std::size_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

[[noreturn]] void CompressionFailed(int rc) {
  throw ELinkCompressionError(std::string("Compression error: ") + zError(rc));
}

[[noreturn]] void DecompressionFailed(const std::string& what) {
  throw ELinkCompressionError("Decompression error: " + what);
}

struct DeflateGuard {
  z_stream* s;
  ~DeflateGuard() { deflateEnd(s); }
};

struct InflateGuard {
  z_stream* s;
  ~InflateGuard() { inflateEnd(s); }
};

// How much the last inflated message grew (inflated / compressed, rounded
// up): the output buffer of the next one starts at that size, so a run of
// similar messages inflates without growing the buffer on the way.
std::atomic<std::size_t> gInflateRatio{4};

}  // namespace

std::string LinkCompress(std::string_view data) {
  if (data.size() > UINT_MAX) CompressionFailed(Z_BUF_ERROR);
  z_stream s{};
  int rc = deflateInit2(&s, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) CompressionFailed(rc);
  DeflateGuard guard{&s};

  // Room for the worst case of level 1, so the loop below rarely turns twice.
  const std::size_t n = data.size();
  std::string out(RoundUp(n + n / 10 + 12), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(n);
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(out.data()) + s.total_out;
    s.avail_out = static_cast<uInt>(out.size() - s.total_out);
    rc = deflate(&s, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) CompressionFailed(rc);
    out.resize(out.size() + kBlock);
  }
  out.resize(s.total_out);
  return out;
}

std::string LinkDecompress(std::string_view stream, std::size_t maxSize) {
  std::string out;
  LinkDecompressInto(stream, maxSize, out);
  return out;
}

namespace {

[[noreturn]] void TooLarge(std::size_t maxSize) {
  DecompressionFailed("message inflates to more than " + std::to_string(maxSize) + " bytes");
}

// Runs inflate over the rest of the stream, discarding what it yields, and
// returns the whole size; stops with an error as soon as it passes maxSize.
// The output buffer is small, so a stream that inflates to far more than the
// cap costs time but never memory.
std::size_t MeasureRest(z_stream& s, std::size_t maxSize) {
  char scratch[64 * 1024];
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(scratch);
    s.avail_out = sizeof scratch;
    const int rc = inflate(&s, Z_NO_FLUSH);
    if (s.total_out > maxSize) TooLarge(maxSize);
    if (rc == Z_STREAM_END) return s.total_out;
    if (rc != Z_OK) DecompressionFailed(zError(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc));
  }
}

}  // namespace

void LinkDecompressInto(std::string_view stream, std::size_t maxSize, std::string& out) {
  if (stream.size() > UINT_MAX) DecompressionFailed(zError(Z_BUF_ERROR));
  z_stream s{};
  int rc = inflateInit2(&s, 15);
  if (rc != Z_OK) DecompressionFailed(zError(rc));
  InflateGuard guard{&s};

  const std::size_t limit = maxSize < SIZE_MAX ? maxSize + 1 : maxSize;  // one more shows the excess
  // Row texts compress about 4 to 12 times (stored ones not at all); a wrong
  // guess costs some doublings, a high one zero-fills memory never used.
  const std::size_t ratio = std::clamp<std::size_t>(gInflateRatio.load(std::memory_order_relaxed), 1, 16);
  const std::size_t estimate = std::min(RoundUp(stream.size() * ratio + kBlock), kMaxFirstGuess);
  // Only the room beyond the buffer's current size is zero-filled. Storage
  // too small for the first guess is let go before the new one is taken: its
  // content is of no use, and holding both would double the peak.
  const std::size_t first = std::min(std::max(estimate, out.size()), limit);
  if (first > out.capacity()) std::string().swap(out);
  out.resize(first);
  auto start = [&] {
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    s.avail_in = static_cast<uInt>(stream.size());
  };
  start();
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(out.data()) + s.total_out;
    s.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - s.total_out, UINT_MAX));
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR with room left means the input ran out: a truncated stream.
    if (rc != Z_OK) DecompressionFailed(zError(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc));
    if (s.total_out > maxSize) {
      std::string().swap(out);
      TooLarge(maxSize);
    }
    if (s.total_out < out.size()) continue;
    // Growing moves the buffer, so for a moment the old and the new storage
    // are both held. Doubling is taken while the two together stay within
    // the cap; beyond that the size is measured first and the message
    // inflated again into storage of exactly that size, so that a message
    // near the cap (or a stream that would pass it) never holds more than
    // the cap plus the measuring buffer.
    const std::size_t grown = std::min(std::max(out.size() * 2, kBlock), limit);
    const std::size_t held = out.capacity();
    // std::string takes at least twice its old capacity when it grows.
    const std::size_t taken = grown <= held ? 0 : std::max(grown, held * 2);
    if (held <= maxSize && taken <= maxSize - held) {
      out.resize(grown);
      continue;
    }
    std::size_t total = 0;
    try {
      total = MeasureRest(s, maxSize);
    } catch (...) {
      std::string().swap(out);
      throw;
    }
    std::string().swap(out);
    out.resize(total);
    rc = inflateReset(&s);
    if (rc != Z_OK) DecompressionFailed(zError(rc));
    start();
    do {
      s.next_out = reinterpret_cast<Bytef*>(out.data()) + s.total_out;
      s.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - s.total_out, UINT_MAX));
      rc = inflate(&s, Z_NO_FLUSH);
      // With the output full, inflate still reads the stream's check value.
    } while (rc == Z_OK);
    if (rc != Z_STREAM_END) DecompressionFailed(zError(rc == Z_OK ? Z_BUF_ERROR : rc));
    break;
  }
  if (s.total_out > maxSize) TooLarge(maxSize);
  out.resize(s.total_out);
  if (!stream.empty()) {
    const std::size_t grew = s.total_out / stream.size() + 1;
    gInflateRatio.store(grew + grew / 8, std::memory_order_relaxed);
  }
}

void LinkEncrypt(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) + 4);
}

void LinkDecrypt(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) - 4);
}

void TLinkTransform::SetCompression(TLinkCompression value) {
  if (value == acLinkCompress)
    throw ELinkCompressionError(
        "LZRW1/KH compression (acLinkCompress) is not available; use acLinkZLib.");
  if (value > acLinkZLib) throw ELinkCompressionError("Unknown compression setting.");
  FCompression = value;
}

void TLinkTransform::SetEncryption(TLinkEncryption value) {
  if (value == etAESEncrypt)
    throw ELinkCompressionError(
        "AES encryption (etAESEncrypt) is not available; messages would travel unencrypted.");
  if (value > etAESEncrypt) throw ELinkCompressionError("Unknown encryption setting.");
  FEncryption = value;
}

void TLinkTransform::TransformOutgoing(std::string& bytes) {
  std::string s = bytes;
  switch (FCompression) {
    case acNoCompression:
      break;
    case acLinkZLib:
      s = LinkCompress(s);
      break;
    case acUserDefined:
      if (!OnCompress)
        throw EUserDefinedEncComp(
            "The Application is set for UserDefined Compression, but there is no code assigned to "
            "the OnCompress event handler");
      OnCompress(*this, s);
      break;
    default:
      throw ELinkCompressionError("Compression setting not available.");
  }
  switch (FEncryption) {
    case etNoEncryption:
      break;
    case etLinkEncrypt:
      LinkEncrypt(s);
      break;
    case etUserDefined:
      if (!OnEncrypt)
        throw EUserDefinedEncComp(
            "The Application is set for UserDefined Encryption, but there is no code assigned to "
            "the OnEncrypt event handler.");
      OnEncrypt(*this, s);
      break;
    default:
      throw ELinkCompressionError("Encryption setting not available.");
  }
  bytes.swap(s);
}

void TLinkTransform::TransformIncoming(std::string& bytes, std::size_t skip) {
  if (skip > bytes.size()) skip = bytes.size();
  if (FEncryption == etNoEncryption && FCompression == acLinkZLib) {
    LinkDecompressInto(std::string_view(bytes).substr(skip), MaxInflatedSize, FSpare);
    bytes.swap(FSpare);
    return;
  }
  bytes.erase(0, skip);
  TransformIncoming(bytes);
}

void TLinkTransform::TransformIncoming(std::string& bytes) {
  // A copy is only made for the steps that change the bytes in place, so
  // that a failure leaves the caller's bytes as they were.
  std::string copy;
  std::string* s = &bytes;
  switch (FEncryption) {
    case etNoEncryption:
      break;
    case etLinkEncrypt:
      copy = bytes;
      s = &copy;
      LinkDecrypt(copy);
      break;
    case etUserDefined:
      if (!OnDecrypt)
        throw EUserDefinedEncComp(
            "The Application is set for UserDefined Decryption, but there is no code assigned to "
            "the OnDecrypt event handler.");
      copy = bytes;
      s = &copy;
      OnDecrypt(*this, copy);
      break;
    default:
      throw ELinkCompressionError("Encryption setting not available.");
  }
  switch (FCompression) {
    case acNoCompression:
      break;
    case acLinkZLib:
      LinkDecompressInto(*s, MaxInflatedSize, FSpare);
      s->swap(FSpare);
      break;
    case acUserDefined:
      if (!OnDecompress)
        throw EUserDefinedEncComp(
            "The Application is set for UserDefined Compression, but there is no code assigned to "
            "the OnDecompress event handler.");
      if (s == &bytes) {
        copy = bytes;
        s = &copy;
      }
      OnDecompress(*this, *s);
      break;
    default:
      throw ELinkCompressionError("Compression setting not available.");
  }
  if (s != &bytes) bytes.swap(*s);
}

std::string TLinkTransform::RecycleBuffer(std::string&& buffer) {
  wire::KeepLargerBuffer(FSpare, buffer);
  return std::move(buffer);
}

void TLinkTransform::InflateRowsText(std::string& rows, int32_t compressedFlag) const {
  if (compressedFlag == 0 || FCompression == acLinkCompress || FCompression == acUserDefined) return;
  rows = LinkDecompress(rows, MaxInflatedSize);
}

std::string_view TLinkTransform::InflateRowsText(std::string_view rows, int32_t compressedFlag,
                                                 std::string& storage) const {
  if (compressedFlag == 0 || FCompression == acLinkCompress || FCompression == acUserDefined) return rows;
  storage = LinkDecompress(rows, MaxInflatedSize);
  return storage;
}

}  // namespace hourglide
