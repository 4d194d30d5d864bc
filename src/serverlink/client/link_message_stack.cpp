#include "serverlink/client/link_message_stack.h"

#include <cstring>

#include "common/exceptions.h"
#include "common/number_text.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {

namespace {
constexpr std::size_t kHandOverSize = std::size_t{64} << 10;
}  // namespace

void TLinkMessageStack::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

char* TLinkMessageStack::Reserve(std::size_t n) {
  const std::size_t needed = FFill + n;
  if (needed > FBuffer.size()) {
    std::size_t capacity = needed / Granularity * Granularity;
    if (capacity < needed) capacity += Granularity;
    // The string's own storage grows geometrically, so a large frame arriving
    // in many reads is not moved once per read.
    FBuffer.resize(capacity);
  }
  return FBuffer.data() + FFill;
}

void TLinkMessageStack::ExtractFrames() {
  // Frames are taken with a moving offset and the rest is moved to the front
  // once, so a read holding many small frames does not move the buffer per frame.
  std::size_t offset = 0;
  auto compact = [&] {
    if (offset == 0) return;
    std::memmove(FBuffer.data(), FBuffer.data() + offset, FFill - offset);
    FFill -= offset;
    offset = 0;
  };
  while (FFill - offset >= 5) {
    const int32_t size = wire::GetInt32(FBuffer.data() + offset);
    if (size < 0 || size > MaxBlockSize) {
      compact();
      throw Exception("Invalid block size (" + IntToStr(size) + ")!");
    }
    const std::size_t frame = 4 + static_cast<std::size_t>(size);
    if (FFill - offset < frame) break;
    if (offset == 0 && frame == FFill && frame >= kHandOverSize) {
      // A large frame that fills the buffer is handed over instead of copied.
      std::string whole;
      whole.swap(FBuffer);
      whole.resize(frame);
      FFrames.push_back(std::move(whole));
      FBuffer.swap(FSpare);
      FBuffer.resize(FBuffer.capacity());  // its old content is not zero-filled again
      FFill = 0;
      break;
    }
    FFrames.emplace_back(FBuffer.data() + offset, frame);
    offset += frame;
  }
  compact();
}

void TLinkMessageStack::RecycleBuffer(std::string&& buffer) { wire::KeepLargerBuffer(FSpare, buffer); }

std::string TLinkMessageStack::TakeFrame() {
  std::string frame = std::move(FFrames.front());
  FFrames.pop_front();
  return frame;
}

void TLinkMessageStack::Clear() {
  FFill = 0;
  FFrames.clear();
}

}  // namespace hourglide
