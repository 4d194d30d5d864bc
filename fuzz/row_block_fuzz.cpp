// Field-definition and row blocks straight from the fuzzer: the first two
// bytes give the length of the field-definition part, the third the packet
// marker, the rest is the row block. Whatever decodes is then read back
// column by column and pushed through an image round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "datasets/wire/block_decoder.h"
#include "datasets/wire/dataset_image.h"

using namespace hourglide;

namespace {

void ReadEverything(const TLinkDBList& store, const TLinkBlobList& blobs) {
  const TRowLayout& layout = store.Layout();
  volatile size_t sink = 0;
  for (int row = 0; row < store.Count(); ++row) {
    for (int k = 0; k < layout.ColumnCount(); ++k) {
      sink = sink + store.IsNull(row, k);
      switch (layout.Slot(k).Kind) {
        case TSlotKind::String:
          sink = sink + store.GetString(row, k).size();
          break;
        case TSlotKind::Bytes:
          sink = sink + store.GetBytes(row, k).size();
          break;
        case TSlotKind::Int16:
        case TSlotKind::Word:
        case TSlotKind::Int32:
        case TSlotKind::Int64:
          sink = sink + static_cast<size_t>(store.GetAsInteger(row, k));
          break;
        case TSlotKind::Boolean:
          sink = sink + store.GetAsBoolean(row, k);
          break;
        case TSlotKind::Double:
          sink = sink + (store.GetAsFloat(row, k) > 0);
          break;
        case TSlotKind::Date:
        case TSlotKind::Time:
        case TSlotKind::DateTime:
          sink = sink + (store.GetAsDateTime(row, k) > 0);
          break;
        case TSlotKind::BlobId:
          if (const std::string* s = blobs.StreamOf(store.GetInt32(row, k), k + 1)) sink = sink + s->size();
          break;
        case TSlotKind::None:
          break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t defs_length = std::min<size_t>(data[0] | (data[1] << 8), size - 3);
  const int32_t marker = static_cast<int8_t>(data[2]);
  const std::string_view defs(reinterpret_cast<const char*>(data) + 3, defs_length);
  const std::string_view rows(defs.data() + defs_length, size - 3 - defs_length);

  TLinkDBList store;
  TLinkBlobList blobs;
  try {
    BuildFieldList(DecodeFieldDefinitions(defs), store);
  } catch (const Exception&) {
    return 0;
  }
  // Every row block byte may make a row; keep wide layouts from filling memory.
  if (static_cast<size_t>(store.RecordSize()) * (rows.size() + 1) > (size_t{16} << 20)) return 0;
  int32_t cursor = 0;
  try {
    DecodeRowData(marker, rows, store, blobs, cursor);
    DecodeRowData(-1, rows, store, blobs, cursor);
  } catch (const Exception&) {
    // The rows stored up to the error stay and must read back cleanly.
  }
  ReadEverything(store, blobs);

  const std::string image = SaveDataSetImage(store, blobs);
  TLinkDBList loaded;
  TLinkBlobList loaded_blobs;
  if (ReadDataSetImage(image, loaded, loaded_blobs) != image.size()) std::abort();
  if (SaveDataSetImage(loaded, loaded_blobs) != image) std::abort();
  return 0;
}
