#pragma once
// The data set image: a whole data set (columns, rows, blobs) as one byte
// string, the form in which a data set travels as one value or is saved to a
// file. Three sections in a tagged value encoding: the field list
// ("TLinkFieldList"), the rows ("TLinkDBList") and the blobs ("TLinkBlobList").
#include <cstddef>
#include <string>
#include <string_view>

#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"

namespace hourglide {

// Appends the image of a store whose layout is final, and of its blobs.
void WriteDataSetImage(std::string& out, const TLinkDBList& store, const TLinkBlobList& blobs);
std::string SaveDataSetImage(const TLinkDBList& store, const TLinkBlobList& blobs);

// Reads one image from the start of the bytes and returns the number of bytes
// it took. Replaces the store's columns (layout finalized, offsets recomputed)
// and rows, and the blob store's entries (its counter becomes the highest
// identifier + 1). Raises EReadError for a tag that is not allowed where it
// stands or a layout the rows do not match ("Invalid property value") and for
// an image that ends too early ("Stream read error"); the store and the blob
// store are then unchanged.
size_t ReadDataSetImage(std::string_view image, TLinkDBList& store, TLinkBlobList& blobs);

}  // namespace hourglide
