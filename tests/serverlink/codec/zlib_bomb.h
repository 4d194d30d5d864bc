#pragma once
// Streams that inflate to far more than they weigh, made in milliseconds: one
// compressed MiB of zeros, cut at a full flush so that it refers to nothing
// before it, repeated; the check value of n zero bytes is computed directly.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hourglide::test {

// A valid zlib stream of `mib` MiB of zero bytes (about 1 KiB per MiB).
inline std::string ZeroBomb(std::size_t mib) {
  z_stream s{};
  deflateInit(&s, 9);
  const std::string zeros(std::size_t{1} << 20, '\0');
  auto step = [&s](std::string_view in, int flush) {
    std::string out(deflateBound(&s, in.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, flush);
    out.resize(out.size() - s.avail_out);
    return out;
  };
  std::string stream = step(zeros, Z_FULL_FLUSH);  // with the zlib header
  const std::string unit = step(zeros, Z_FULL_FLUSH);
  std::string tail = step({}, Z_FINISH);  // the last block and a check value
  deflateEnd(&s);
  stream.reserve(stream.size() + unit.size() * mib + tail.size());
  for (std::size_t i = 1; i < mib; ++i) stream += unit;
  // Adler-32 of n zeros: the first sum stays 1, the second counts n.
  const uint64_t n = static_cast<uint64_t>(mib) << 20;
  const uint32_t adler = static_cast<uint32_t>((n % 65521) << 16 | 1);
  tail.resize(tail.size() - 4);
  for (int shift : {24, 16, 8, 0}) tail.push_back(static_cast<char>(adler >> shift));
  return stream + tail;
}

}  // namespace hourglide::test
