#include "server/message_codec.h"

#include <libdeflate.h>
#include <zlib.h>

#include "common/exceptions.h"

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

// Inflates with zlib in steps, refusing to grow past max_size (a small frame
// may claim to inflate to gigabytes).
std::string zlibInflate(std::string_view in, size_t max_size) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw Exception("Decompression error: insufficient memory");
  std::string out;
  size_t step = std::max<size_t>(256, (in.size() + 255) / 256 * 256);
  out.resize(std::min(step * 4, max_size + 1));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  size_t produced = 0;
  int rc = Z_OK;
  for (;;) {
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.avail_out = static_cast<uInt>(out.size() - produced);
    rc = inflate(&zs, Z_NO_FLUSH);
    produced = out.size() - zs.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      rc = Z_DATA_ERROR;  // the stream ends before its end marker
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (produced > max_size) break;
    if (zs.avail_out == 0) out.resize(std::min(out.size() * 2, max_size + 1));
  }
  const char* message = zs.msg;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    if (produced > max_size) throw Exception("Decompression error: message too large");
    throw Exception(std::string("Decompression error: ") + (message ? message : zError(rc)));
  }
  if (produced > max_size) throw Exception("Decompression error: message too large");
  out.resize(produced);
  return out;
}

class ZlibCompressor : public MessageCompressor {
 public:
  const char* Name() const override { return "zlib"; }
  void Compress(std::string_view in, std::string& out) const override {
    // level 1, 15-bit window, memory level 8, default strategy
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception("Compression error: insufficient memory");
    const size_t start = out.size();
    out.resize(start + deflateBound(&zs, static_cast<uLong>(in.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    zs.avail_out = static_cast<uInt>(out.size() - start);
    const int rc = deflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw Exception(std::string("Compression error: ") + zError(rc));
    out.resize(start + produced);
  }
  std::string Decompress(std::string_view in, size_t max_size) const override {
    return zlibInflate(in, max_size);
  }
};

class LibdeflateCompressor : public MessageCompressor {
 public:
  const char* Name() const override { return "libdeflate"; }
  void Compress(std::string_view in, std::string& out) const override {
    // One compressor per thread: they are not shareable and cost a few hundred
    // kilobytes to set up.
    thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(
        libdeflate_alloc_compressor(1), libdeflate_free_compressor);
    if (!c) throw Exception("Compression error: insufficient memory");
    const size_t start = out.size();
    const size_t bound = libdeflate_zlib_compress_bound(c.get(), in.size());
    out.resize(start + bound);
    const size_t produced = libdeflate_zlib_compress(c.get(), in.data(), in.size(), out.data() + start, bound);
    if (produced == 0) throw Exception("Compression error: buffer error");
    out.resize(start + produced);
  }
  std::string Decompress(std::string_view in, size_t max_size) const override {
    return zlibInflate(in, max_size);
  }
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

std::unique_ptr<MessageCompressor> MakeCompressor(const std::string& name) {
  if (name == "libdeflate") return std::make_unique<LibdeflateCompressor>();
  if (name == "zlib") return std::make_unique<ZlibCompressor>();
  if (name == "none") return std::make_unique<NoCompressor>();
  return nullptr;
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
