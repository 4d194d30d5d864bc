#include "server/bounded_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace hourglide {

namespace {

constexpr size_t kFirstStep = 64 * 1024;
// Growth stops doubling beyond this, so that the last step of a large
// message does not ask the budget for twice what the message needs.
constexpr size_t kLargestStep = 8u << 20;

struct InflateEnd {
  z_stream* s;
  ~InflateEnd() { inflateEnd(s); }
};

[[noreturn]] void failed(const std::string& what) { throw Exception("Decompression error: " + what); }

std::string megabytes(uint64_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

}  // namespace

std::string OverBudgetMessage(const char* what, uint64_t budget) {
  return std::string(what) + " does not fit in the server's memory budget (" + megabytes(budget) +
         ", shared by all clients)";
}

void InflateWithinBudget(std::string_view stream, size_t maxSize, MemoryGrant& grant, std::string& out) {
  if (stream.size() > UINT_MAX) failed(zError(Z_BUF_ERROR));
  z_stream s{};
  int rc = inflateInit2(&s, 15);
  if (rc != Z_OK) failed(zError(rc));
  InflateEnd guard{&s};
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  s.avail_in = static_cast<uInt>(stream.size());
  size_t size = std::min(std::max<size_t>(stream.size() * 4, kFirstStep), std::max<size_t>(maxSize + 1, 1));
  for (;;) {
    if (size > out.capacity()) {
      // A fresh buffer of exactly the size: growing in place may take twice
      // what was asked for. Old and new exist together while the bytes move.
      if (!grant.Cover(out.capacity() + size)) {
        out.resize(s.total_out);
        throw EMemoryBudget("inflating the request");
      }
      std::string bigger;
      bigger.reserve(size);
      bigger.append(out.data(), s.total_out);
      out.swap(bigger);
    }
    grant.Set(out.capacity());
    out.resize(size);
    s.next_out = reinterpret_cast<Bytef*>(out.data()) + s.total_out;
    s.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - s.total_out, UINT_MAX));
    rc = inflate(&s, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) failed(zError(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc));
    if (s.total_out > maxSize) failed("message inflates to more than " + std::to_string(maxSize) + " bytes");
    if (s.total_out == out.size()) size = std::min(size + std::min(size, kLargestStep), maxSize + 1);
  }
  if (s.total_out > maxSize) failed("message inflates to more than " + std::to_string(maxSize) + " bytes");
  out.resize(s.total_out);
}

}  // namespace hourglide
