/*
 * Provides the three compressors behind MessageCompressor and builds outgoing frames.
 * MakeCompressor picks a compressor by name. MakeFrame leaves four bytes free, lets the compressor
 * append after them, then writes the compressed length into them in little-endian order. The
 * libdeflate and zlib variants both inflate through LinkDecompress; the uncompressed variant
 * copies bytes through after a size check.
 */
#include "server/message_codec.h"

#include <libdeflate.h>

#include <array>

#include "common/exceptions.h"
#include "serverlink/codec/link_compress.h"

namespace hourglide {

void PutLe32(char* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int32_t GetLe32(const char* at) {
  uint32_t v = 0;
  // Reads from at[3] down to at[0], so at[3] ends as the highest byte: the inverse of PutLe32.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

namespace {

class ZlibCompressor : public MessageCompressor {
 public:
  const char* Name() const override { return "zlib"; }
  void Compress(std::string_view in, std::string& out) const override { out += LinkCompress(in); }
  std::string Decompress(std::string_view in, size_t max_size) const override {
    return LinkDecompress(in, max_size);
  }
};

class LibdeflateCompressor : public MessageCompressor {
 public:
  explicit LibdeflateCompressor(int level) : level_(level) {}
  const char* Name() const override { return "libdeflate"; }
  void Compress(std::string_view in, std::string& out) const override {
    // One compressor per thread and level: they are not shareable and cost a
    // few hundred kilobytes to set up.
    struct PerThread {
      // Thirteen slots for levels 0 to 12, the only levels MakeCompressor admits, so level_
      // indexes the array directly.
      std::array<libdeflate_compressor*, 13> byLevel{};
      ~PerThread() {
        for (libdeflate_compressor* c : byLevel)
          if (c) libdeflate_free_compressor(c);
      }
    };
    // Each thread keeps its own compressors; PerThread's destructor frees them when the thread
    // ends.
    thread_local PerThread compressors;
    libdeflate_compressor*& c = compressors.byLevel[static_cast<size_t>(level_)];
    if (!c) c = libdeflate_alloc_compressor(level_);
    if (!c) throw Exception("Compression error: insufficient memory");
    const size_t start = out.size();
    // Sizing to the worst-case bound means a return of 0 signals a failure, not a buffer that was
    // too small.
    const size_t bound = libdeflate_zlib_compress_bound(c, in.size());
    out.resize(start + bound);
    const size_t produced = libdeflate_zlib_compress(c, in.data(), in.size(), out.data() + start, bound);
    if (produced == 0) throw Exception("Compression error: buffer error");
    // Trims to the bytes actually produced, keeping whatever `out` held before `start`.
    out.resize(start + produced);
  }
  std::string Decompress(std::string_view in, size_t max_size) const override {
    return LinkDecompress(in, max_size);
  }

 private:
  int level_;
};

class NoCompressor : public MessageCompressor {
 public:
  const char* Name() const override { return "none"; }
  void Compress(std::string_view in, std::string& out) const override { out.append(in); }
  std::string Decompress(std::string_view in, size_t max_size) const override {
    if (in.size() > max_size) throw Exception("Decompression error: message too large");
    return std::string(in);
  }
};

}  // namespace

std::unique_ptr<MessageCompressor> MakeCompressor(const std::string& name, int level) {
  // The level is checked for every name, so level 13 is refused even for "zlib" or "none".
  if (level < 0 || level > 12) return nullptr;
  if (name == "libdeflate") return std::make_unique<LibdeflateCompressor>(level);
  if (name == "zlib") return std::make_unique<ZlibCompressor>();
  if (name == "none") return std::make_unique<NoCompressor>();
  return nullptr;
}

std::string MakeFrame(const MessageCompressor& compressor, std::string_view message) {
  // Four placeholder bytes for the size prefix, filled in once the compressed length is known.
  std::string frame(4, '\0');
  compressor.Compress(message, frame);
  const size_t size = frame.size() - 4;
  // The limit applies to the compressed size, not to the message's own length.
  if (size > static_cast<size_t>(kMaxFrameBytes)) {
    throw Exception("reply too large for one message (" + std::to_string(size) +
                    " compressed bytes); fetch the rows in packets");
  }
  PutLe32(frame.data(), static_cast<int32_t>(size));
  return frame;
}

}  // namespace hourglide
