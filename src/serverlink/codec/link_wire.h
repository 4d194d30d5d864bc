#pragma once
// Little-endian fixed-width integers as the wire writes them, whatever the
// machine's byte order.
#include <cstddef>
#include <cstdint>
#include <string>

namespace hourglide::wire {

inline void PutInt32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.append(bytes, 4);
}

inline void StoreInt32(char* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads 4 bytes; the caller has checked that they are there.
inline int32_t GetInt32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return static_cast<int32_t>(v);
}

inline void PutUInt64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline uint64_t GetUInt64(const char* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}

// Of a kept spare buffer and an offered one, keeps the one with more storage
// (none beyond 64 MiB) in kept; the other is left in offered.
inline void KeepLargerBuffer(std::string& kept, std::string& offered) {
  if (offered.capacity() > kept.capacity() && offered.capacity() <= (std::size_t{64} << 20)) kept.swap(offered);
}

}  // namespace hourglide::wire
