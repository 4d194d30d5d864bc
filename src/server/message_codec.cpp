#include "server/message_codec.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <array>
#include <vector>

#include "common/exceptions.h"
#include "serverlink/link_compress.h"

namespace hourglide {

void PutLe32(char* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int32_t GetLe32(const char* at) {
  uint32_t v = 0;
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
      std::array<libdeflate_compressor*, 13> byLevel{};
      ~PerThread() {
        for (libdeflate_compressor* c : byLevel)
          if (c) libdeflate_free_compressor(c);
      }
    };
    thread_local PerThread compressors;
    libdeflate_compressor*& c = compressors.byLevel[static_cast<size_t>(level_)];
    if (!c) c = libdeflate_alloc_compressor(level_);
    if (!c) throw Exception("Compression error: insufficient memory");
    const size_t start = out.size();
    const size_t bound = libdeflate_zlib_compress_bound(c, in.size());
    out.resize(start + bound);
    const size_t produced = libdeflate_zlib_compress(c, in.data(), in.size(), out.data() + start, bound);
    if (produced == 0) throw Exception("Compression error: buffer error");
    out.resize(start + produced);
  }
  std::string Decompress(std::string_view in, size_t max_size) const override {
    return LinkDecompress(in, max_size);
  }

 private:
  int level_;
};

// ISA-L's deflate: about twice as fast as libdeflate at level 1 for a few
// percent more bytes. Levels 0 to 3.
class IsalCompressor : public MessageCompressor {
 public:
  explicit IsalCompressor(int level) : level_(level) {}
  const char* Name() const override { return "isal"; }
  void Compress(std::string_view in, std::string& out) const override {
    // Each level above 0 needs a work buffer of its own size; one per thread.
    static constexpr uint32_t kLevelBuffer[4] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                 ISAL_DEF_LVL3_DEFAULT};
    thread_local std::array<std::vector<uint8_t>, 4> buffers;
    std::vector<uint8_t>& work = buffers[static_cast<size_t>(level_)];
    work.resize(kLevelBuffer[level_]);
    // Room for the data in stored blocks (5 bytes per 64 KiB block) plus the
    // zlib header and checksum: ISA-L falls back to stored blocks when the
    // compressed form would be larger.
    const size_t start = out.size();
    const size_t bound = in.size() + (in.size() / 65535 + 2) * 5 + 64;
    out.resize(start + bound);
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = static_cast<uint32_t>(level_);
    stream.level_buf = work.empty() ? nullptr : work.data();
    stream.level_buf_size = static_cast<uint32_t>(work.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uint32_t>(in.size());
    stream.next_out = reinterpret_cast<uint8_t*>(out.data() + start);
    stream.avail_out = static_cast<uint32_t>(bound);
    if (in.size() > UINT32_MAX / 2 || isal_deflate_stateless(&stream) != COMP_OK) {
      // Not expected with this bound; the reference compressor always works.
      out.resize(start);
      out += LinkCompress(in);
      return;
    }
    out.resize(start + stream.total_out);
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
  if (level < 0 || level > MaxCompressionLevel(name)) return nullptr;
  if (name == "isal") return std::make_unique<IsalCompressor>(level);
  if (name == "libdeflate") return std::make_unique<LibdeflateCompressor>(level);
  if (name == "zlib") return std::make_unique<ZlibCompressor>();
  if (name == "none") return std::make_unique<NoCompressor>();
  return nullptr;
}

int MaxCompressionLevel(const std::string& name) {
  if (name == "isal") return 3;
  if (name == "libdeflate") return 12;
  if (name == "zlib" || name == "none") return 1;  // the level is not used
  return -1;
}

std::string MakeFrame(const MessageCompressor& compressor, std::string_view message) {
  std::string frame(4, '\0');
  compressor.Compress(message, frame);
  const size_t size = frame.size() - 4;
  if (size > static_cast<size_t>(kMaxFrameBytes)) {
    throw Exception("reply too large for one message (" + std::to_string(size) +
                    " compressed bytes); fetch the rows in packets");
  }
  PutLe32(frame.data(), static_cast<int32_t>(size));
  return frame;
}

}  // namespace hourglide
