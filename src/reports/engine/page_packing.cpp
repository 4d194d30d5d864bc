/*
 * Turns an ExpandedPage into a PreparedPage and back. packPage writes a 12-byte header of counts,
 * then one column per item field, then the text pool and the values, into a reused buffer, and
 * deflates it at level 1. unpackPage bounds the claimed sizes, inflates, checks the header against
 * the actual byte count and reads the columns back in the same order. Text offsets and value
 * references are stored as deltas from a running prediction, which unpacking reverses exactly.
 * checkPageReferences is a separate bounds check of an expanded page against a report's tables.
 */
#include "reports/engine/page_packing.h"

#include <zlib.h>

#include <atomic>
#include <cstring>

#include "reports/engine/report_value.h"

namespace hourglide {

namespace {

// Starts at 1, so no id handed out equals a PreparedPage's default id of 0; relaxed ordering is
// enough because only distinct values matter.
std::atomic<uint64_t> nextPageId{1};

// Writes the value's bytes in native layout at `at` and advances it; the caller must already have
// sized `out` to hold them.
template <typename T>
void put(std::string& out, size_t& at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
  at += sizeof value;
}

// Reads back what put wrote; unpackPage calls it only after checking that the buffer is exactly as
// long as its header says.
template <typename T>
T get(const std::string& in, size_t& at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// Bytes per item over all its columns.
constexpr size_t kItemColumns = 1 + 1 + 2 + 4 * 4 + 3 * 4;
// The item count, text pool bytes and value count, one uint32 each. Each item takes 32 bytes:
// kind, value kind, style, four floats, then three uint32 for text length, text offset delta and
// reference.
constexpr size_t kHeader = 3 * 4;
constexpr uint32_t kMaxRawPage = 64u << 20;

bool referencesValue(const PreparedItem& it) { return it.valueKind != PreparedItem::NoValue; }

[[noreturn]] void damaged() { throw EReportError("damaged page"); }

}  // namespace

uint64_t newPackedPageId() { return nextPageId.fetch_add(1, std::memory_order_relaxed); }

PreparedPage packPage(const ExpandedPage& page) {
  const size_t n = page.items.size();
  // Reused: a page's columns are built and deflated in these two buffers,
  // and only the deflated bytes are kept, in a string of their exact size.
  thread_local std::string raw, deflated;
  // For 340 items, 3000 text bytes and 2 values: 12 + 340*32 + 3000 + 2*8 = 13,908 bytes. The
  // limit is checked before the resize, so an oversized page throws instead of allocating.
  const size_t rawBytes = kHeader + n * kItemColumns + page.texts.size() + page.values.size() * sizeof(double);
  if (rawBytes > kMaxRawPage) throw EReportError("a prepared page may hold 64 MB, this one holds more");
  raw.resize(rawBytes);
  size_t at = 0;
  put(raw, at, uint32_t(n));
  put(raw, at, uint32_t(page.texts.size()));
  put(raw, at, uint32_t(page.values.size()));
  for (const PreparedItem& it : page.items) put(raw, at, it.kind);
  for (const PreparedItem& it : page.items) put(raw, at, it.valueKind);
  for (const PreparedItem& it : page.items) put(raw, at, it.style);
  for (const PreparedItem& it : page.items) put(raw, at, it.x);
  for (const PreparedItem& it : page.items) put(raw, at, it.y);
  for (const PreparedItem& it : page.items) put(raw, at, it.w);
  for (const PreparedItem& it : page.items) put(raw, at, it.h);
  for (const PreparedItem& it : page.items) put(raw, at, it.textLength);
  // Texts follow each other in the pool: an offset is predicted by the end of
  // the text before it. Items without text keep whatever offset they had.
  uint32_t expected = 0;
  for (const PreparedItem& it : page.items) {
    if (it.textLength == 0) {
      put(raw, at, it.textOffset);
    } else {
      // Offsets 0 (length 5) then 5 (length 3) are stored as 0 and 0. An offset below the
      // prediction wraps modulo 2^32, and unpacking adds it back exactly.
      put(raw, at, uint32_t(it.textOffset - expected));
      expected = it.textOffset + it.textLength;
    }
  }
  // Values are numbered in page order likewise.
  uint32_t nextValue = 0;
  for (const PreparedItem& it : page.items) {
    if (referencesValue(it)) {
      put(raw, at, uint32_t(it.ref - nextValue));
      nextValue = it.ref + 1;
    } else {
      put(raw, at, it.ref);
    }
  }
  std::memcpy(raw.data() + at, page.texts.data(), page.texts.size());
  at += page.texts.size();
  if (!page.values.empty()) std::memcpy(raw.data() + at, page.values.data(), page.values.size() * sizeof(double));

  // compressBound is deflate's worst case for this input; compress2 then lowers size to the bytes
  // it actually wrote.
  uLongf size = compressBound(uLong(raw.size()));
  deflated.resize(size);
  // Level 1: most of the gain at a fraction of the time of the higher ones.
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), 1) != Z_OK)
    throw EReportError("cannot pack a prepared page");
  PreparedPage out;
  out.width = page.width;
  out.height = page.height;
  out.itemCount = uint32_t(n);
  out.rawSize = uint32_t(raw.size());
  out.id = newPackedPageId();
  // Only the used bytes are copied, so the thread-local buffers keep their capacity for the next
  // page.
  out.data.assign(deflated.data(), size);
  return out;
}

ExpandedPage unpackPage(const PreparedPage& packed) {
  const size_t n = packed.itemCount;
  // The claimed sizes bound what is allocated before the data is trusted.
  // (Deflate expands at most about a thousandfold, and no real page comes
  // near 64 MB: a million items.)
  if (packed.rawSize < kHeader || n > (packed.rawSize - kHeader) / kItemColumns ||
      packed.rawSize > uint64_t(packed.data.size()) * 1100 + 64 || packed.rawSize > kMaxRawPage)
    damaged();
  std::string raw(packed.rawSize, '\0');
  uLongf size = packed.rawSize;
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(packed.data.data()),
                 uLong(packed.data.size())) != Z_OK ||
      size != packed.rawSize)
    damaged();
  size_t at = 0;
  const uint32_t count = get<uint32_t>(raw, at), textBytes = get<uint32_t>(raw, at), values = get<uint32_t>(raw, at);
  // Together with the item-count bound above, this exact total keeps every get below inside raw.
  if (count != n || uint64_t(kHeader) + n * kItemColumns + textBytes + uint64_t(values) * sizeof(double) != raw.size())
    damaged();
  ExpandedPage page;
  page.width = packed.width;
  page.height = packed.height;
  page.items.resize(n);
  for (PreparedItem& it : page.items) it.kind = get<uint8_t>(raw, at);
  for (PreparedItem& it : page.items) it.valueKind = get<uint8_t>(raw, at);
  for (PreparedItem& it : page.items) it.style = get<uint16_t>(raw, at);
  for (PreparedItem& it : page.items) it.x = get<float>(raw, at);
  for (PreparedItem& it : page.items) it.y = get<float>(raw, at);
  for (PreparedItem& it : page.items) it.w = get<float>(raw, at);
  for (PreparedItem& it : page.items) it.h = get<float>(raw, at);
  for (PreparedItem& it : page.items) it.textLength = get<uint32_t>(raw, at);
  uint32_t expected = 0;
  for (PreparedItem& it : page.items) {
    const uint32_t v = get<uint32_t>(raw, at);
    if (it.textLength == 0) {
      it.textOffset = v;
    } else {
      it.textOffset = expected + v;
      expected = it.textOffset + it.textLength;
    }
  }
  uint32_t nextValue = 0;
  for (PreparedItem& it : page.items) {
    const uint32_t v = get<uint32_t>(raw, at);
    if (referencesValue(it)) {
      it.ref = nextValue + v;
      nextValue = it.ref + 1;
    } else {
      it.ref = v;
    }
  }
  page.texts.assign(raw.data() + at, textBytes);
  at += textBytes;
  page.values.resize(values);
  if (values) std::memcpy(page.values.data(), raw.data() + at, values * sizeof(double));
  return page;
}

bool checkPageReferences(const ExpandedPage& p, const PreparedReport& r) {
  for (const PreparedItem& it : p.items) {
    // The sum is taken in 64 bits, so a large offset plus length cannot wrap past the check.
    const bool ok = uint64_t(it.textOffset) + it.textLength <= p.texts.size() && it.style < r.styles.size() &&
                    (it.valueKind == PreparedItem::NoValue || it.ref < p.values.size()) &&
                    (it.kind != PreparedItem::Picture || it.ref < r.pictures.size()) &&
                    (it.kind != PreparedItem::Chart || it.ref < r.charts.size());
    if (!ok) return false;
  }
  return true;
}

}  // namespace hourglide
