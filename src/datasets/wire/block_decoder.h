#pragma once
// Client side of the result-set blocks: the field-definition block becomes the
// data set's FastFields lines, the row block becomes rows of a TLinkDBList and
// entries of its TLinkBlobList, and the packet marker of a row data reply says
// whether those rows replace or extend the ones already held.
//
// Every decoder takes untrusted bytes. Bad input ends in one of the errors of
// datasets/wire_errors.h (or EConvertError for a blob reference that is not a
// number), never in a read outside the block.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datasets/wire/link_blob_list.h"
#include "datasets/wire/link_db_list.h"

namespace hourglide {

// Control bytes of both blocks.
constexpr char kValueSeparator = '\x02';
constexpr char kNullMarker = '\x03';
constexpr char kRecordTerminator = '\x04';
constexpr char kFloatIntroducer = '\x05';
constexpr char kBlobIntroducer = '\x06';

// One FastFields line per field-definition record: name + "," + type + "," +
// size. A type text that is not an integer >= 1, and the types 23 and 24,
// become 1; a size text that is not an integer >= 1 becomes 25. Text after the
// last record terminator is ignored; records have no length limit.
std::vector<std::string> DecodeFieldDefinitions(std::string_view block);

struct TFieldDefinition {
  std::string Name;
  int32_t DataType = 0;
  int32_t Size = 0;
};

// Reads a FastFields line from the right (a name may contain commas). False
// when the line has fewer than two commas or its type or size is not an integer.
bool ParseFastFieldsLine(std::string_view line, TFieldDefinition& definition);
std::string FastFieldsLine(std::string_view name, int32_t data_type, int32_t size);

// Replaces the store's columns with one per line (type codes outside the type
// list are not carried) and finalizes its layout; the rows are removed.
// Raises EWireFormatError for a line ParseFastFieldsLine rejects or a layout
// beyond the size limit.
void BuildFieldList(const std::vector<std::string>& lines, TLinkDBList& store);

// Applies a row data reply's packet marker to the data set's server cursor
// handle: a positive marker becomes the handle, -2 sets it to -1 (no more
// packets). Returns true when the packet replaces the rows held (marker >= 0),
// false when it is appended.
bool ApplyPacketMarker(int32_t marker, int32_t& cursor_handle);

// Decodes row blocks into a store whose layout is final. Keeps its scratch
// buffers between calls, so a data set that receives many packets may keep
// one; DecodeRowBlock below makes one per call.
class TRowBlockDecoder {
 public:
  // Appends the block's rows (RowId = count before the append + 1); blob-like
  // values go to the blob store with FieldNo = column number. Decoding stops
  // at a row whose text is "NULL", at the end of the block, or at a float or
  // blob block that runs past the end (the unterminated row is discarded).
  // Returns the number of rows stored.
  //
  // A blob reference that is no index into the row's blobs raises EListError
  // "List index out of bounds (%d)"; rows stored before it stay, the current
  // row with the columns stored so far.
  int Decode(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs);

 private:
  enum class PartKind : uint8_t { Text, Scratch, Float, Blob };
  struct Part {
    PartKind kind = PartKind::Text;
    bool has_zero = false;  // the text holds a zero byte
    size_t begin = 0;       // Text: offset in the block; Scratch: offset in scratch_; Blob: the index
    size_t length = 0;
    double value = 0;  // Float
  };
  struct BlobRef {
    size_t begin;
    size_t length;
  };

  void Materialize(Part& part, std::string_view block);
  std::string_view PartText(const Part& part, std::string_view block, std::string& temp) const;
  // Appends a row and stores the parts in column order (a missing part is an
  // empty text). StoreValue stores one value into its slot and returns false
  // when the column stays null.
  void StoreRow(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs, const std::vector<Part>& parts);
  bool StoreValue(int column, const TSlotInfo& slot, char* at, const Part& part, std::string_view block,
                  TLinkBlobList& blobs);
  // StoreRow for the parts DecodePlainRow found, with the usual pairs of
  // value and slot stored straight away.
  void StorePlainRow(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs);
  // A row that holds exactly one plain value per column (a text without the
  // bytes 0x00 and 0x02..0x06, a binary float, a null) and its terminator is
  // stored in one pass; returns the position after it, or kNotPlain with
  // nothing stored.
  static constexpr size_t kNotPlain = static_cast<size_t>(-1);
  static constexpr size_t kMaxPlainColumns = 64;  // wider rows take the general decoding
  size_t DecodePlainRow(std::string_view block, size_t i, TLinkDBList& store, TLinkBlobList& blobs);

  std::vector<Part> parts_;
  std::vector<Part> plain_;
  std::vector<BlobRef> row_blobs_;
  std::string scratch_;
};

int DecodeRowBlock(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs);

// A row data reply as the data set receives it: the packet marker applied to
// cursor_handle (replacing rows and blobs when it says so), then the block.
int DecodeRowData(int32_t marker, std::string_view block, TLinkDBList& store, TLinkBlobList& blobs,
                  int32_t& cursor_handle);

// The text a binary float stands for in a row text: "###############.###############"
// in the regional settings (no leading zero, empty for zero).
std::string WireFloatText(double value);

}  // namespace hourglide
