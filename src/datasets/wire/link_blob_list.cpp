/*
 * Keeps blob entries in a vector of slots in order of addition, with a hash index from (BlobId,
 * FieldNo) to the slot of the first entry with that key. Removal only marks a slot dead and drops
 * its key. Compact later closes the holes and rebuilds the index, so positional access compacts
 * first, while key look-ups work on raw slot numbers. Identifiers come from last_id_, which Add
 * advances and FinishLoading resets after a load.
 */
#include "datasets/wire/link_blob_list.h"

#include <algorithm>

#include "datasets/wire/wire_errors.h"

namespace hourglide {

void TLinkBlobList::Append(int32_t blob_id, int32_t field_no, std::string bytes) {
  slots_.push_back(Slot{TLinkBlobListItem{blob_id, field_no, std::move(bytes)}, true});
  // emplace keeps the earlier slot when the key already exists, so the index points at the first
  // entry with a key; the flag records that later duplicates are hidden behind it.
  if (!key_index_.emplace(Key(blob_id, field_no), slots_.size() - 1).second) duplicate_keys_ = true;
}

int32_t TLinkBlobList::Add(std::string bytes, int32_t field_no) {
  // 32-bit identifiers wrap instead of overflowing.
  last_id_ = static_cast<int32_t>(static_cast<uint32_t>(last_id_) + 1u);
  int32_t id = last_id_;
  // Only the newest live entry is checked. If it already carries the counter value, the new entry
  // takes counter + 1: a counter of 4 becomes 5, and if the newest live entry is 5, the new
  // identifier is 6.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    if (!it->live) continue;
    if (it->item.BlobId == last_id_) id = static_cast<int32_t>(static_cast<uint32_t>(last_id_) + 1u);
    break;
  }
  Append(id, field_no, std::move(bytes));
  return id;
}

// The index stores raw slot numbers that may count holes; Find compacts first, so the number it
// returns is also the position.
int TLinkBlobList::SlotOf(int32_t blob_id, int32_t field_no) const {
  auto it = key_index_.find(Key(blob_id, field_no));
  return it == key_index_.end() ? -1 : static_cast<int>(it->second);
}

int TLinkBlobList::Find(int32_t blob_id, int32_t field_no) const {
  Compact();
  return SlotOf(blob_id, field_no);
}

const std::string* TLinkBlobList::StreamOf(int32_t blob_id, int32_t field_no) const {
  int slot = SlotOf(blob_id, field_no);
  return slot < 0 ? nullptr : &slots_[slot].item.Stream;
}

std::string* TLinkBlobList::MutableStreamOf(int32_t blob_id, int32_t field_no) {
  int slot = SlotOf(blob_id, field_no);
  return slot < 0 ? nullptr : &slots_[slot].item.Stream;
}

bool TLinkBlobList::Remove(int32_t blob_id, int32_t field_no) {
  int slot = SlotOf(blob_id, field_no);
  if (slot < 0) return false;
  Slot& s = slots_[slot];
  s.live = false;
  // Swapping with an empty string frees the blob's memory at once while the slot stays as a hole.
  std::string().swap(s.item.Stream);
  key_index_.erase(Key(blob_id, field_no));
  ++holes_;
  // A later entry with the same key must become the first match now.
  if (duplicate_keys_ || (holes_ > 64 && holes_ * 2 > slots_.size())) Compact();
  return true;
}

void TLinkBlobList::Compact() const {
  if (holes_ == 0) return;
  // stable_partition keeps live entries in their order of addition, which is the order positions
  // report.
  auto live_end = std::stable_partition(slots_.begin(), slots_.end(), [](const Slot& s) { return s.live; });
  slots_.erase(live_end, slots_.end());
  holes_ = 0;
  key_index_.clear();
  duplicate_keys_ = false;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (!key_index_.emplace(Key(slots_[i].item.BlobId, slots_[i].item.FieldNo), i).second) duplicate_keys_ = true;
}

const TLinkBlobListItem& TLinkBlobList::operator[](int index) const {
  Compact();
  if (index < 0 || static_cast<size_t>(index) >= slots_.size())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return slots_[index].item;
}

void TLinkBlobList::Clear() {
  slots_.clear();
  key_index_.clear();
  holes_ = 0;
  duplicate_keys_ = false;
}

void TLinkBlobList::AppendLoaded(int32_t blob_id, int32_t field_no, std::string bytes) {
  Append(blob_id, field_no, std::move(bytes));
}

void TLinkBlobList::FinishLoading() {
  int32_t highest = 0;
  bool any = false;
  for (const Slot& s : slots_) {
    if (!s.live) continue;
    // The highest live identifier by signed comparison; with no live entries the counter becomes
    // 0.
    highest = any ? std::max(highest, s.item.BlobId) : s.item.BlobId;
    any = true;
  }
  // A stored identifier of INT32_MAX leaves no room above it; the counter then
  // wraps, as the 32-bit identifier would.
  last_id_ = any ? static_cast<int32_t>(static_cast<uint32_t>(highest) + 1u) : 0;
}

}  // namespace hourglide
