#pragma once
// What the server puts around an encoded string line on the wire: the
// compression of the whole message and the 4-byte little-endian size prefix.
// Compression is pluggable; every choice produces the zlib format the client
// inflates (libdeflate is faster at level 1, zlib is the reference).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hourglide {

// Largest frame either side accepts: 100 MiB of transformed message.
constexpr int64_t kMaxFrameBytes = 104857600;
// Largest message a received frame may inflate to.
constexpr size_t kMaxInflatedBytes = 256u * 1024 * 1024;

class MessageCompressor {
 public:
  virtual ~MessageCompressor() = default;
  virtual const char* Name() const = 0;
  // Appends the compressed form of in to out. Safe to call from many threads.
  virtual void Compress(std::string_view in, std::string& out) const = 0;
  // Inflates a received message; raises Exception "Decompression error: ..."
  // for a corrupt stream or one that grows beyond max_size.
  virtual std::string Decompress(std::string_view in, size_t max_size) const = 0;
};

// "libdeflate" (default), "zlib" or "none" (messages sent as they are, for
// tests of peers that do not compress); nullptr for other names. The level
// (0 stored, 1 fastest ... 12 smallest) applies to libdeflate; zlib always
// compresses at level 1.
std::unique_ptr<MessageCompressor> MakeCompressor(const std::string& name, int level = 1);

// A whole frame: size prefix plus compressed message. Raises Exception when
// the compressed message exceeds kMaxFrameBytes.
std::string MakeFrame(const MessageCompressor& compressor, std::string_view message);

// Writes a 4-byte little-endian integer.
void PutLe32(char* at, int32_t value);
int32_t GetLe32(const char* at);

}  // namespace hourglide
