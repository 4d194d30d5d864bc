#pragma once
// What the server puts around an encoded string line on the wire: the
// compression of the whole message and the 4-byte little-endian size prefix.
// Compression is pluggable; every choice produces the zlib format the client
// inflates (ISA-L is the fastest, libdeflate next, zlib is the reference).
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

// "isal" (default), "libdeflate", "zlib" or "none" (messages sent as they
// are, for tests of peers that do not compress); nullptr for other names or a
// level beyond MaxCompressionLevel. Levels: isal 0 (fastest) to 3 (smallest),
// libdeflate 0 (stored) to 12 (smallest); zlib always compresses at level 1.
std::unique_ptr<MessageCompressor> MakeCompressor(const std::string& name, int level = 1);
// Highest level a compressor takes; -1 for an unknown name.
int MaxCompressionLevel(const std::string& name);

// A whole frame: size prefix plus compressed message. Raises Exception when
// the compressed message exceeds kMaxFrameBytes.
std::string MakeFrame(const MessageCompressor& compressor, std::string_view message);

// Writes a 4-byte little-endian integer.
void PutLe32(char* at, int32_t value);
int32_t GetLe32(const char* at);

}  // namespace hourglide
