/*
 * Saves and loads the dataset's rows and blobs as one byte image through SaveDataSetImage and
 * ReadDataSetImage, over strings, streams and files. A load first parses the whole image into new
 * stores in ReadImage, and only after that succeeds does ReplaceStores swap them in and reset the
 * cursor, edit buffer and id counter. LoadFromString also replaces the field definitions with the
 * image's field list and reopens the dataset. LoadRowsFromString keeps the current fields and
 * replaces only the rows. The stream and file variants read everything into a string and then take
 * the string path.
 */
#include "datasets/engine/link_dataset.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "datasets/wire/dataset_image.h"
#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"
#include "datasets/engine/link_dataset_parts.h"

namespace hourglide {

using namespace link_dataset_parts;

namespace {

std::string ReadAll(std::istream& stream) {
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

}  // namespace

// --- Persistence ----------------------------------------------------------------------------

void TLinkCustomDataset::SaveToStream(std::ostream& stream) {
  // With no row store nothing is written, and the stream is left untouched.
  if (!FRowStore) return;
  // An active dataset must be in browse mode before its rows are written.
  if (Active()) CheckBrowseMode();
  std::string image = SaveDataSetImage(*FRowStore, BlobStore());
  stream.write(image.data(), static_cast<std::streamsize>(image.size()));
  if (Active()) Refresh();
}

void TLinkCustomDataset::ReadImage(const std::string& bytes, std::unique_ptr<TLinkDBList>& store,
                                   std::unique_ptr<TLinkBlobList>& blobs) {
  store = std::make_unique<TLinkDBList>();
  blobs = std::make_unique<TLinkBlobList>();
  ReadDataSetImage(bytes, *store, *blobs);
}

void TLinkCustomDataset::ReplaceStores(std::unique_ptr<TLinkDBList> store, std::unique_ptr<TLinkBlobList> blobs) {
  FRowStore = std::move(store);
  FBlobStore = std::move(blobs);
  CacheLayout();
  FCurRec = -1;
  FActiveData = nullptr;
  FEditBuffer.clear();
  // The counter starts past the highest stored id and skips any id still found. For example, with
  // a highest id of 7 the counter is 8, and the next post uses 9.
  FCounter = FRowStore->HighestRowId() + 1;
  while (FRowStore->FindRowId(FCounter) >= 0) ++FCounter;
  // Freshly loaded data counts as unmodified.
  FModifiedSinceLoad = false;
}

void TLinkCustomDataset::LoadRowsFromString(const std::string& image) {
  if (!FRowStore) return;
  std::unique_ptr<TLinkDBList> store;
  std::unique_ptr<TLinkBlobList> blobs;
  ReadImage(image, store, blobs);  // raises before anything changes
  // A pending edit is cancelled before the stores it was made against are replaced.
  if (Active() && IsEditing(State())) Cancel();
  ReplaceStores(std::move(store), std::move(blobs));
  if (Active()) {
    First();
    Refresh();
  }
}

void TLinkCustomDataset::LoadRowsFromStream(std::istream& stream) { LoadRowsFromString(ReadAll(stream)); }

void TLinkCustomDataset::LoadFromString(const std::string& image) {
  std::unique_ptr<TLinkDBList> store;
  std::unique_ptr<TLinkBlobList> blobs;
  ReadImage(image, store, blobs);  // raises before anything changes
  ControlsGuard guard(*this);
  // The dataset is closed before its fields are redefined from the image's field list.
  Close();
  FFastFields.clear();
  ReplaceStores(std::move(store), std::move(blobs));
  for (const TLinkFieldItem& item : FRowStore->Fields().Items())
    AddFieldDefinition(item.FieldName, item.DataType, item.Size);
  // The columns built here match the loaded field list, so BuildRowStore finds them the same and
  // keeps the loaded rows.
  BuildRowStore(false);
  Open();
  Refresh();
}

void TLinkCustomDataset::LoadFromStream(std::istream& stream) { LoadFromString(ReadAll(stream)); }

void TLinkCustomDataset::SaveToFile(const std::string& fileName) {
  // The file is truncated, so a shorter image leaves no old bytes behind.
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) throw EDatabaseError("Unable to save to " + fileName);
  SaveToStream(file);
  // The state is checked again after closing, so that a failed write or flush also raises.
  file.close();
  if (!file) throw EDatabaseError("Unable to save to " + fileName);
}

void TLinkCustomDataset::LoadFromFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EDatabaseError("Unable to load from " + fileName);
  LoadFromStream(file);
}

void TLinkCustomDataset::LoadRowsFromFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw EDatabaseError("Unable to load from " + fileName);
  LoadRowsFromStream(file);
}

std::string TLinkCustomDataset::SaveToString() {
  std::ostringstream out;
  SaveToStream(out);
  return out.str();
}

std::unique_ptr<TLinkDataSet> DataSetFromString(const std::string& image) {
  // An empty image gives null rather than an empty dataset.
  if (image.empty()) return nullptr;
  auto ds = std::make_unique<TLinkDataSet>();
  ds->LoadFromString(image);
  return ds;
}

}  // namespace hourglide
