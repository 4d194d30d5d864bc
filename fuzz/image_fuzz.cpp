// Data set images from the fuzzer. An image that loads must save and load
// again to the same bytes; one that does not must leave the store untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datasets/wire/dataset_image.h"
#include "datasets/wire/wire_errors.h"

using namespace hourglide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TLinkDBList store;
  store.AddColumn("before", ftInteger, 0);
  store.FinalizeLayout();
  store.AppendRow(7);
  TLinkBlobList blobs;
  blobs.Add("before", 1);
  size_t used;
  try {
    used = ReadDataSetImage(bytes, store, blobs);
  } catch (const EReadError&) {
    if (store.Fields().Count() != 1 || store.Count() != 1 || store.GetRowId(0) != 7 || blobs.Count() != 1) std::abort();
    return 0;
  }
  if (used > size) std::abort();
  for (int row = 0; row < store.Count(); ++row)
    for (int k = 0; k < store.Fields().Count(); ++k) {
      if (store.Layout().Slot(k).Kind == TSlotKind::String) (void)store.GetString(row, k);
      (void)store.IsNull(row, k);
    }
  const std::string image = SaveDataSetImage(store, blobs);
  TLinkDBList again;
  TLinkBlobList again_blobs;
  if (ReadDataSetImage(image, again, again_blobs) != image.size()) std::abort();
  if (SaveDataSetImage(again, again_blobs) != image) std::abort();
  // New blobs never reuse a loaded identifier (unless the identifiers ran
  // out at the top of the 32-bit range).
  int32_t highest = 0;
  for (int i = 0; i < again_blobs.Count(); ++i) highest = std::max(highest, again_blobs[i].BlobId);
  const int32_t id = again_blobs.Add("new", 1);
  if (highest < INT32_MAX - 2)
    for (int i = 0; i + 1 < again_blobs.Count(); ++i)
      if (again_blobs[i].BlobId == id && again_blobs[i].FieldNo == 1) std::abort();
  return 0;
}
