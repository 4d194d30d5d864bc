#pragma once
// The blob store of a data set: the bytes of blob-like columns (memos, blobs,
// nested data sets), kept outside the fixed-size rows. A row's slot holds the
// 32-bit BlobId; the entry is found by (BlobId, FieldNo).
//
// Look-ups and removals by key are constant time, so walking or emptying a
// result with a memo column stays linear; positions (Find, operator[]) are
// the order of addition with removed entries closed up.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hourglide {

struct TLinkBlobListItem {
  int32_t BlobId = -1;
  int32_t FieldNo = -1;  // 1-based column number the blob belongs to
  std::string Stream;    // the blob bytes
};

class TLinkBlobList {
 public:
  // Allocates the next identifier (see LastId), stores the bytes and returns
  // the identifier.
  int32_t Add(std::string bytes, int32_t field_no);

  // Position of the first entry matching both, or -1.
  int Find(int32_t blob_id, int32_t field_no) const;
  // The bytes of the first matching entry, or nullptr. The pointer stays valid
  // until that entry is removed or the store is cleared or loaded.
  const std::string* StreamOf(int32_t blob_id, int32_t field_no) const;
  std::string* MutableStreamOf(int32_t blob_id, int32_t field_no);
  // Releases the first matching entry; false when there is none.
  bool Remove(int32_t blob_id, int32_t field_no);

  int Count() const { return static_cast<int>(slots_.size() - holes_); }
  const TLinkBlobListItem& operator[](int index) const;

  // Removes every entry; the identifier counter runs on, so identifiers handed
  // out before never come back.
  void Clear();

  // The running identifier counter: 0 when created. Adding increments it and
  // uses it as the new identifier, or the counter + 1 when the last entry
  // already carries the counter (without advancing the counter again).
  int32_t LastId() const { return last_id_; }

  // Loading an image: Clear, AppendLoaded per stored entry, then FinishLoading,
  // which sets the counter to the highest stored identifier + 1.
  void AppendLoaded(int32_t blob_id, int32_t field_no, std::string bytes);
  void FinishLoading();

 private:
  struct Slot {
    TLinkBlobListItem item;
    bool live = true;
  };
  static uint64_t Key(int32_t blob_id, int32_t field_no) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(blob_id)) << 32) | static_cast<uint32_t>(field_no);
  }
  void Append(int32_t blob_id, int32_t field_no, std::string bytes);
  void Compact() const;
  int SlotOf(int32_t blob_id, int32_t field_no) const;

  // Removed entries stay as holes until a positional access or too many of
  // them; key_index_ maps each key to the slot of its first entry.
  mutable std::vector<Slot> slots_;
  mutable std::unordered_map<uint64_t, size_t> key_index_;
  mutable size_t holes_ = 0;
  mutable bool duplicate_keys_ = false;  // only images can carry them
  int32_t last_id_ = 0;
};

}  // namespace hourglide
