#pragma once
// TLinkMessageStack: the connection's receive buffer. Bytes read from the
// socket are appended as they come; complete frames (a 4-byte little-endian
// size prefix and that many bytes) are cut off the front and queued, oldest
// first, for the dispatch. Plain C++: the socket lives elsewhere.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace hourglide {

class TLinkMessageStack {
 public:
  // Largest message a frame may carry (100 MiB).
  static constexpr int32_t MaxBlockSize = 104857600;
  static constexpr std::size_t Granularity = 4096;

  // Appends received bytes; the capacity grows in steps of 4096 bytes.
  void Append(std::string_view bytes);
  // Room for n more bytes at the end of the buffer, to receive into directly;
  // Commit then counts the bytes actually written there.
  char* Reserve(std::size_t n);
  void Commit(std::size_t n) { FFill += n; }

  // Moves every complete frame from the buffer to the queue. A size prefix
  // below 0 or above MaxBlockSize raises hourglide::Exception
  // "Invalid block size (%d)!" as soon as its 4 bytes and one more byte are
  // held; frames complete before it are queued first, and the bad bytes stay
  // in the buffer (the connection empties it with Clear).
  void ExtractFrames();

  bool HasFrame() const { return !FFrames.empty(); }
  // The oldest queued frame, size prefix included.
  std::string TakeFrame();
  std::size_t QueuedFrames() const { return FFrames.size(); }

  std::size_t FillCount() const { return FFill; }
  std::size_t Capacity() const { return FBuffer.size(); }

  // The bytes held that do not form a complete frame yet.
  std::string_view Buffered() const { return {FBuffer.data(), FFill}; }

  // Takes back the storage of a frame that has been handled: a large frame
  // hands the buffer over, and the next one is received into this storage
  // instead of a buffer grown (and zero-filled) from nothing. Only the
  // largest is kept, and none beyond 64 MiB.
  void RecycleBuffer(std::string&& buffer);

  // Drops the buffered bytes; queued frames stay.
  void DiscardBuffer() { FFill = 0; }
  // Drops the buffered bytes and the queued frames.
  void Clear();

 private:
  std::string FBuffer;  // FBuffer.size() is the capacity
  std::size_t FFill = 0;
  std::string FSpare;
  std::deque<std::string> FFrames;
};

}  // namespace hourglide
