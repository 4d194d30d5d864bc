/*
 * Serializes a row store and its blob store into one tagged byte stream and reads it back. Writer
 * emits each of the three sections as a name string, a list tag, the entries as tagged integers
 * and strings, and a zero tag. Reader walks the same shape, checking bounds on every read.
 * ReadDataSetImage first parses and checks all three sections into temporary vectors, and only
 * then rebuilds the store and the blob store, so an EReadError leaves both as they were.
 */
#include "datasets/wire/dataset_image.h"

#include <cstring>
#include <vector>

#include "datasets/wire/wire_errors.h"

namespace hourglide {

namespace {

// Value tags.
constexpr uint8_t kNull = 0;  // end of list
constexpr uint8_t kList = 1;
constexpr uint8_t kInt8 = 2;
constexpr uint8_t kInt16 = 3;
constexpr uint8_t kInt32 = 4;
constexpr uint8_t kString = 6;
constexpr uint8_t kLString = 12;

constexpr const char* kFieldListName = "TLinkFieldList";
constexpr const char* kRowListName = "TLinkDBList";
constexpr const char* kBlobListName = "TLinkBlobList";

// Appends tagged values to a string owned by the caller; multi-byte numbers are written in host
// byte order.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Tag(uint8_t tag) { out_ += static_cast<char>(tag); }

  // Picks the narrowest tag that holds the value: 100 becomes kInt8 plus 1 byte, 200 becomes
  // kInt16 plus 2 bytes, and 70000 becomes kInt32 plus 4 bytes.
  void Integer(int32_t value) {
    if (value >= -128 && value <= 127) {
      Tag(kInt8);
      Raw(static_cast<int8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
      Tag(kInt16);
      Raw(static_cast<int16_t>(value));
    } else {
      Tag(kInt32);
      Raw(value);
    }
  }

  // Strings shorter than 256 bytes take a 1-byte length and longer ones a 4-byte length, so a
  // 300-byte row record is written as kLString, length 300, then the bytes.
  void String(std::string_view value) {
    if (value.size() < 256) {
      Tag(kString);
      Raw(static_cast<uint8_t>(value.size()));
    } else {
      Tag(kLString);
      Raw(static_cast<int32_t>(value.size()));
    }
    out_.append(value);
  }

 private:
  template <typename T>
  void Raw(T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out_.append(bytes, sizeof value);
  }

  std::string& out_;
};

[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }
[[noreturn]] void ReadPastEnd() { throw EReadError("Stream read error"); }

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t Position() const { return pos_; }

  uint8_t Tag() { return Raw<uint8_t>(); }
  // Looks at the next tag without consuming it; at the end of the input it raises the read error
  // instead.
  uint8_t PeekTag() const {
    if (pos_ >= bytes_.size()) ReadPastEnd();
    return static_cast<uint8_t>(bytes_[pos_]);
  }

  void Expect(uint8_t tag) {
    if (Tag() != tag) InvalidValue();
  }

  // The end of a list: consumes its end tag and returns true.
  bool EndOfList() {
    if (PeekTag() != kNull) return false;
    ++pos_;
    return true;
  }

  int32_t Integer() {
    switch (Tag()) {
      case kInt8:
        return Raw<int8_t>();
      case kInt16:
        return Raw<int16_t>();
      case kInt32:
        return Raw<int32_t>();
      default:
        InvalidValue();
    }
  }

  // Returns a view into the image, not a copy, so the image must outlive every view taken; a
  // negative long length is rejected as an invalid value.
  std::string_view String() {
    size_t length;
    switch (Tag()) {
      case kString:
        length = Raw<uint8_t>();
        break;
      case kLString: {
        const int32_t n = Raw<int32_t>();
        if (n < 0) InvalidValue();
        length = static_cast<size_t>(n);
        break;
      }
      default:
        InvalidValue();
    }
    // pos_ never exceeds the size, so the subtraction cannot wrap; a length reaching past the end
    // raises the read error.
    if (bytes_.size() - pos_ < length) ReadPastEnd();
    const std::string_view value = bytes_.substr(pos_, length);
    pos_ += length;
    return value;
  }

 private:
  template <typename T>
  T Raw() {
    if (bytes_.size() - pos_ < sizeof(T)) ReadPastEnd();
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return value;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
};

struct LoadedField {
  std::string name;
  TFieldType type;
  int32_t size;
};

// Row bytes stay as views into the image until the commit phase copies them into the store.
struct LoadedRow {
  int32_t row_id;
  std::string_view data;
};

struct LoadedBlob {
  int32_t blob_id;
  int32_t field_no;
  std::string_view bytes;
};

}  // namespace

void WriteDataSetImage(std::string& out, const TLinkDBList& store, const TLinkBlobList& blobs) {
  Writer w(out);
  w.String(kFieldListName);
  w.Tag(kList);
  for (const TLinkFieldItem& item : store.Fields().Items()) {
    w.Integer(item.FieldNo);
    w.Integer(item.Size);
    w.Integer(item.Offset);
    w.Integer(item.DataType);
    w.String(item.FieldName);
  }
  w.Tag(kNull);

  w.String(kRowListName);
  w.Tag(kList);
  const size_t record_size = static_cast<size_t>(store.RecordSize());
  for (int i = 0; i < store.Count(); ++i) {
    const TLinkDBListItem& row = store.Items(i);
    w.Integer(row.RowId);
    w.String(std::string_view(row.Data, record_size));
  }
  w.Tag(kNull);

  w.String(kBlobListName);
  w.Tag(kList);
  for (int i = 0; i < blobs.Count(); ++i) {
    const TLinkBlobListItem& blob = blobs[i];
    w.Integer(blob.BlobId);
    w.Integer(blob.FieldNo);
    w.String(blob.Stream);
  }
  w.Tag(kNull);
}

std::string SaveDataSetImage(const TLinkDBList& store, const TLinkBlobList& blobs) {
  std::string out;
  WriteDataSetImage(out, store, blobs);
  return out;
}

// Three parse phases run first: the fields, then the rows checked against the rebuilt layout, then
// the blobs. Only after all three are the store and the blob store replaced.
size_t ReadDataSetImage(std::string_view image, TLinkDBList& store, TLinkBlobList& blobs) {
  Reader r(image);

  // Everything is read and checked first, so a bad image changes nothing.
  std::vector<LoadedField> fields;
  TLinkFieldList check;
  // The section name is read past without comparison; only the list tag that follows is checked.
  r.String();
  r.Expect(kList);
  // Kept in 64 bits so that summing many 32-bit sizes cannot overflow before the comparison with
  // the stored offsets.
  int64_t offset = 0;
  while (!r.EndOfList()) {
    r.Integer();  // FieldNo: positions are recounted
    const int32_t size = r.Integer();
    const int32_t stored_offset = r.Integer();
    const int32_t code = r.Integer();
    const std::string_view name = r.String();
    if (code < 0 || code >= kFieldTypeCount) InvalidValue();
    const TFieldType type = static_cast<TFieldType>(code);
    // The slot sizes and offsets must be the ones this layout gives, or the
    // rows would be read with another layout than they were written with.
    if (size < 0 || TLinkFieldList::SlotSize(type, size) != size || stored_offset != offset) InvalidValue();
    // Stored offsets must run contiguously: fields of sizes 4 and 8 must carry offsets 0 and 4,
    // and a third field 12.
    offset += size;
    fields.push_back(LoadedField{std::string(name), type, size});
    // A nameless copy of the field list, used only to build and size-check the layout before the
    // store is touched.
    check.Add(std::string(), type, size);
  }
  TRowLayout layout;
  // A layout over the row-size limit surfaces as the image's read error, not as EWireFormatError.
  try {
    layout.Build(check);
  } catch (const EWireFormatError&) {
    InvalidValue();
  }

  std::vector<LoadedRow> rows;
  r.String();
  r.Expect(kList);
  while (!r.EndOfList()) {
    const int32_t row_id = r.Integer();
    const std::string_view data = r.String();
    // Every row must be exactly one layout record long, so the later memcpy fills the whole record
    // and nothing more.
    if (data.size() != static_cast<size_t>(layout.RecordSize())) InvalidValue();
    rows.push_back(LoadedRow{row_id, data});
  }

  std::vector<LoadedBlob> loaded_blobs;
  r.String();
  r.Expect(kList);
  while (!r.EndOfList()) {
    const int32_t blob_id = r.Integer();
    const int32_t field_no = r.Integer();
    // Blob entries are taken as they are; their identifiers and field numbers are not checked
    // against the rows.
    loaded_blobs.push_back(LoadedBlob{blob_id, field_no, r.String()});
  }

  // Commit phase: from here on, only data that has been parsed and checked is used.
  store.Reset();
  for (LoadedField& field : fields) store.AddColumn(std::move(field.name), field.type, field.size);
  store.FinalizeLayout();
  for (const LoadedRow& row : rows) {
    const int index = store.AppendRow(row.row_id);
    // AppendRow supplies a zeroed record of the finalized record size, which equals
    // row.data.size() by the check above.
    std::memcpy(store.RowData(index), row.data.data(), row.data.size());
  }
  blobs.Clear();
  for (const LoadedBlob& blob : loaded_blobs) blobs.AppendLoaded(blob.blob_id, blob.field_no, std::string(blob.bytes));
  blobs.FinishLoading();
  // The number of bytes this image used; anything after it is left to the caller.
  return r.Position();
}

}  // namespace hourglide
