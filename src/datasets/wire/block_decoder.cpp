#include "datasets/wire/block_decoder.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/exceptions.h"
#include "common/number_text.h"
#include "datasets/wire/time_stamp.h"
#include "datasets/wire/wire_errors.h"

namespace hourglide {

namespace {

bool TryParseInt(std::string_view text, int32_t& value) { return TryStrToInt(std::string(text), value); }

// Decimal digits with an optional minus sign, the form the server writes;
// everything else goes through the common conversion, so both read alike.
template <typename T>
bool FastParse(std::string_view text, T& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p == end || end - p > 18) return false;
  const bool negative = *p == '-';
  if (negative && ++p == end) return false;
  int64_t v = 0;
  for (; p != end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
    value = 0;  // out of range: unparsable, stored as 0
    return true;
  }
  value = static_cast<T>(v);
  return true;
}

int32_t ParseInt32(std::string_view text) {
  int32_t value = 0;
  if (text.empty() || FastParse(text, value)) return value;
  return TryStrToInt(std::string(text), value) ? value : 0;
}

int64_t ParseInt64(std::string_view text) {
  int64_t value = 0;
  if (text.empty() || FastParse(text, value)) return value;
  return TryStrToInt64(std::string(text), value) ? value : 0;
}

// A decimal number in the regional settings; a text with a point is read as
// well, so a value sent as text survives a client whose separator is a comma.
bool ParseWireFloat(std::string_view text, double& value) {
  if (text.empty()) return false;
  std::string s(text);
  if (TryStrToFloat(s, value)) return true;
  TFormatSettings point = FormatSettings();
  point.DecimalSeparator = '.';
  point.ThousandSeparator = ',';
  return TryStrToFloat(s, value, point);
}

template <typename T>
void Put(char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// Bytes that end a run of ordinary value text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  // A zero byte is value text too, but text columns cut at it, so the scan
  // notes where one occurs.
  t[0x00] = t[0x02] = t[0x04] = t[0x05] = t[0x06] = true;
  return t;
}();

// Position of the first byte at or after i that ends a run of value text (or
// is a zero byte), or n.
// Values are short, so the search looks at 16 bytes at a time where it can.
inline size_t FindSpecial(const char* p, size_t i, size_t n) {
#ifdef __SSE2__
  const __m128i sep = _mm_set1_epi8(kValueSeparator);
  const __m128i end = _mm_set1_epi8(kRecordTerminator);
  const __m128i flt = _mm_set1_epi8(kFloatIntroducer);
  const __m128i blob = _mm_set1_epi8(kBlobIntroducer);
  const __m128i zero = _mm_setzero_si128();
  while (n - i >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, sep), _mm_cmpeq_epi8(chunk, end)),
                                  _mm_or_si128(_mm_cmpeq_epi8(chunk, flt), _mm_cmpeq_epi8(chunk, blob))),
                     _mm_cmpeq_epi8(chunk, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < n && !kSpecial[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

}  // namespace

std::string WireFloatText(double value) { return FormatFloat("###############.###############", value); }

// ------------------------------------------------------- field definitions

std::string FastFieldsLine(std::string_view name, int32_t data_type, int32_t size) {
  std::string line;
  line.reserve(name.size() + 24);
  line.append(name);
  line += ',';
  line += std::to_string(data_type);
  line += ',';
  line += std::to_string(size);
  return line;
}

std::vector<std::string> DecodeFieldDefinitions(std::string_view block) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    const size_t end = block.find(kRecordTerminator, pos);
    if (end == std::string_view::npos) break;
    const std::string_view record = block.substr(pos, end - pos);
    pos = end + 1;
    // Part n runs up to separator n; a part without its separator is empty.
    std::string_view parts[3];
    size_t start = 0;
    for (std::string_view& part : parts) {
      const size_t sep = record.find(kValueSeparator, start);
      if (sep == std::string_view::npos) break;
      part = record.substr(start, sep - start);
      start = sep + 1;
    }
    int32_t type = 0;
    if (!TryParseInt(parts[1], type) || type < 1 || type == ftFixedChar || type == ftWideString) type = ftString;
    int32_t size = 0;
    if (!TryParseInt(parts[2], size) || size < 1) size = 25;
    lines.push_back(FastFieldsLine(parts[0], type, size));
  }
  return lines;
}

bool ParseFastFieldsLine(std::string_view line, TFieldDefinition& definition) {
  const size_t last = line.rfind(',');
  if (last == std::string_view::npos || last == 0) return false;
  const size_t middle = line.rfind(',', last - 1);
  if (middle == std::string_view::npos) return false;
  int32_t type = 0;
  int32_t size = 0;
  if (!TryParseInt(line.substr(middle + 1, last - middle - 1), type) || !TryParseInt(line.substr(last + 1), size))
    return false;
  definition.Name = std::string(line.substr(0, middle));
  definition.DataType = type;
  definition.Size = size;
  return true;
}

void BuildFieldList(const std::vector<std::string>& lines, TLinkDBList& store) {
  store.Reset();
  TFieldDefinition definition;
  for (const std::string& line : lines) {
    if (!ParseFastFieldsLine(line, definition)) throw EWireFormatError("Bad field definition line: " + line);
    store.AddColumn(std::move(definition.Name), FieldTypeFromCode(definition.DataType), definition.Size);
  }
  try {
    store.FinalizeLayout();
  } catch (...) {
    store.Reset();
    throw;
  }
}

// ------------------------------------------------------------------ packets

bool ApplyPacketMarker(int32_t marker, int32_t& cursor_handle) {
  if (marker > 0) cursor_handle = marker;
  if (marker == -2) cursor_handle = -1;
  return marker >= 0;
}

int DecodeRowData(int32_t marker, std::string_view block, TLinkDBList& store, TLinkBlobList& blobs,
                  int32_t& cursor_handle) {
  if (ApplyPacketMarker(marker, cursor_handle) && store.Count() > 0) {
    store.Clear();
    blobs.Clear();
  }
  return DecodeRowBlock(block, store, blobs);
}

// --------------------------------------------------------------- row blocks

int DecodeRowBlock(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs) {
  TRowBlockDecoder decoder;
  return decoder.Decode(block, store, blobs);
}

// Turns a part into text in scratch_, so that further contributions can be
// appended to it. Only rows that mix binary blocks with text inside one value
// come here.
void TRowBlockDecoder::Materialize(Part& part, std::string_view block) {
  if (part.kind == PartKind::Scratch) return;
  const size_t begin = scratch_.size();
  switch (part.kind) {
    case PartKind::Text:
      scratch_.append(block.substr(part.begin, part.length));
      break;
    case PartKind::Float:
      scratch_ += WireFloatText(part.value);
      break;
    case PartKind::Blob:
      scratch_ += std::to_string(part.begin);
      break;
    case PartKind::Scratch:
      break;
  }
  part.kind = PartKind::Scratch;
  part.begin = begin;
  part.length = scratch_.size() - begin;
}

std::string_view TRowBlockDecoder::PartText(const Part& part, std::string_view block, std::string& temp) const {
  switch (part.kind) {
    case PartKind::Text:
      return block.substr(part.begin, part.length);
    case PartKind::Scratch:
      return std::string_view(scratch_).substr(part.begin, part.length);
    case PartKind::Float:
      temp = WireFloatText(part.value);
      return temp;
    case PartKind::Blob:
      temp = std::to_string(part.begin);
      return temp;
  }
  return {};
}

int TRowBlockDecoder::Decode(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs) {
  const char* const p = block.data();
  const size_t n = block.size();
  int stored = 0;
  size_t i = 0;
  parts_.clear();
  row_blobs_.clear();
  scratch_.clear();
  // The value being read, kept in locals (not a Part) so that it stays in
  // registers on the hot path.
  PartKind kind = PartKind::Text;
  size_t begin = 0;
  size_t length = 0;
  double value = 0;
  bool has_zero = false;
  auto to_scratch = [&] {
    if (kind == PartKind::Scratch) return;
    Part part{kind, has_zero, begin, length, value};
    Materialize(part, block);
    kind = PartKind::Scratch;
    begin = part.begin;
    length = part.length;
  };
  // Most rows hold plain values only (see DecodePlainRow); the general
  // decoding below takes the others, value by value.
  bool row_start = true;
  while (i < n) {
    if (row_start) {
      const size_t next = DecodePlainRow(block, i, store, blobs);
      if (next != kNotPlain) {
        i = next;
        ++stored;
        continue;
      }
      row_start = false;
    }
    // A run of ordinary bytes joins the current value.
    const size_t j = FindSpecial(p, i, n);
    if (j > i) {
      if (kind == PartKind::Text) {
        if (length == 0) begin = i;
        length += j - i;  // contiguous: anything else made it Scratch
      } else {
        to_scratch();
        scratch_.append(p + i, j - i);
        length += j - i;
      }
      i = j;
      if (i == n) break;
    }
    const char c = p[i];
    if (c == '\0') {
      has_zero = true;
      if (kind == PartKind::Text) {
        if (length == 0) begin = i;
        ++length;
      } else {
        to_scratch();
        scratch_ += '\0';
        ++length;
      }
      ++i;
    } else if (c == kValueSeparator) {
      parts_.push_back(Part{kind, has_zero, begin, length, value});
      kind = PartKind::Text;
      has_zero = false;
      begin = 0;
      length = 0;
      ++i;
    } else if (c == kRecordTerminator) {
      ++i;
      if (parts_.empty()) {
        std::string temp;
        if (PartText(Part{kind, has_zero, begin, length, value}, block, temp) == "NULL") break;
      }
      StoreRow(block, store, blobs, parts_);
      ++stored;
      row_start = true;
      parts_.clear();
      row_blobs_.clear();
      scratch_.clear();
      kind = PartKind::Text;
      has_zero = false;
      begin = 0;
      length = 0;
    } else if (c == kFloatIntroducer) {
      if (n - i < 9) break;
      double number;
      std::memcpy(&number, p + i + 1, sizeof number);
      i += 9;
      if (kind == PartKind::Text && length == 0) {
        kind = PartKind::Float;
        value = number;
      } else {
        to_scratch();
        const std::string text = WireFloatText(number);
        scratch_ += text;
        length += text.size();
      }
    } else {  // kBlobIntroducer
      if (n - i < 5) break;
      int32_t blob_length;
      std::memcpy(&blob_length, p + i + 1, sizeof blob_length);
      if (blob_length <= 0) {
        i += 5;
        // Nothing joins the value, but text after this block is no longer
        // contiguous with the text before it.
        if (kind == PartKind::Text && length > 0) to_scratch();
        continue;
      }
      if (n - i - 5 < static_cast<size_t>(blob_length)) break;
      const size_t index = row_blobs_.size();
      row_blobs_.push_back(BlobRef{i + 5, static_cast<size_t>(blob_length)});
      i += 5 + static_cast<size_t>(blob_length);
      if (kind == PartKind::Text && length == 0) {
        kind = PartKind::Blob;
        begin = index;
      } else {
        to_scratch();
        const std::string text = std::to_string(index);
        scratch_ += text;
        length += text.size();
      }
    }
  }
  return stored;
}

size_t TRowBlockDecoder::DecodePlainRow(std::string_view block, size_t i, TLinkDBList& store, TLinkBlobList& blobs) {
  const char* const p = block.data();
  const size_t n = block.size();
  const size_t columns = store.Layout().Slots().size();
  if (columns > kMaxPlainColumns) return kNotPlain;
  plain_.resize(columns);
  for (size_t k = 0; k < columns; ++k) {
    if (i < n && p[i] == kFloatIntroducer) {
      if (n - i < 10 || p[i + 9] != kValueSeparator) return kNotPlain;
      double number;
      std::memcpy(&number, p + i + 1, sizeof number);
      plain_[k] = Part{PartKind::Float, false, 0, 0, number};
      i += 10;
    } else {
      const size_t j = FindSpecial(p, i, n);
      if (j >= n || p[j] != kValueSeparator) return kNotPlain;
      plain_[k] = Part{PartKind::Text, false, i, j - i, 0};
      i = j + 1;
    }
  }
  if (i >= n || p[i] != kRecordTerminator) return kNotPlain;
  StorePlainRow(block, store, blobs);
  return i + 1;
}

void TRowBlockDecoder::StoreRow(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs,
                                const std::vector<Part>& parts) {
  const int row = store.AppendRow(store.Count() + 1);
  char* const record = store.RowData(row);
  const TRowLayout& layout = store.Layout();
  auto* const null_map = reinterpret_cast<unsigned char*>(record + layout.NullMapOffset());
  const std::vector<TSlotInfo>& slots = layout.Slots();
  const int columns = static_cast<int>(slots.size());
  const Part empty;
  for (int k = 0; k < columns; ++k) {
    const TSlotInfo& slot = slots[k];
    if (slot.Kind == TSlotKind::None) continue;
    const Part& part = static_cast<size_t>(k) < parts.size() ? parts[k] : empty;
    // A value sets its column's bit in the null map (bit k mod 8 of byte k div 8).
    if (StoreValue(k, slot, record + slot.Offset, part, block, blobs))
      null_map[k / 8] = static_cast<unsigned char>(null_map[k / 8] | (1u << (k % 8)));
  }
}

namespace {

// Copies a short text without a library call: two overlapping words.
inline void CopyText(char* to, const char* from, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace

void TRowBlockDecoder::StorePlainRow(std::string_view block, TLinkDBList& store, TLinkBlobList& blobs) {
  const int row = store.AppendRow(store.Count() + 1);
  char* const record = store.RowData(row);
  const TRowLayout& layout = store.Layout();
  const TSlotInfo* const slots = layout.Slots().data();
  const unsigned columns = static_cast<unsigned>(plain_.size());  // at most kMaxPlainColumns
  uint64_t bits = 0;  // the null map's first 64 bits, written at the end
  // Bit k of the null map is bit k mod 8 of byte k div 8; only the bytes the
  // columns use are written (the map ends with the record).
  auto write_bits = [&] {
    auto* const null_map = reinterpret_cast<unsigned char*>(record + layout.NullMapOffset());
    for (unsigned b = 0; b < (columns + 7) / 8; ++b)
      null_map[b] = static_cast<unsigned char>(null_map[b] | (bits >> (8 * b)));
  };
  try {
    for (unsigned k = 0; k < columns; ++k) {
      const TSlotInfo& slot = slots[k];
      const Part& part = plain_[k];
      char* const at = record + slot.Offset;
      // The usual pairs straight away; every other one as StoreRow stores it.
      bool stored = true;
      if (part.kind == PartKind::Text) {
        const char* const text = block.data() + part.begin;
        if (part.length == 1 && text[0] == kNullMarker) continue;
        if (slot.Kind == TSlotKind::String)
          CopyText(at, text, std::min(part.length, static_cast<size_t>(slot.Size)));
        else if (slot.Kind == TSlotKind::Boolean)
          Put(at, part.length == 1 && text[0] == '1' ? int16_t{-1} : int16_t{0});
        else
          stored = StoreValue(static_cast<int>(k), slot, at, part, block, blobs);
      } else if (slot.Kind == TSlotKind::Double) {
        Put(at, part.value);
      } else if (slot.Kind == TSlotKind::Date && part.value == std::trunc(part.value) && part.value > -1e8 &&
                 part.value < 1e8 && part.value != 0) {
        Put(at, static_cast<int32_t>(part.value) + DateDelta);  // a whole day (see DayNumberToTimeStamp)
      } else {
        stored = StoreValue(static_cast<int>(k), slot, at, part, block, blobs);
      }
      if (stored) bits |= uint64_t{1} << k;
    }
  } catch (...) {
    write_bits();  // the columns stored before the error keep their values
    throw;
  }
  write_bits();
}

bool TRowBlockDecoder::StoreValue(int k, const TSlotInfo& slot, char* at, const Part& part, std::string_view block,
                                  TLinkBlobList& blobs) {
  if (slot.Kind == TSlotKind::None) return false;
  std::string_view text;
  if (part.kind == PartKind::Text || part.kind == PartKind::Scratch) {
    text = part.kind == PartKind::Text ? std::string_view(block.data() + part.begin, part.length)
                                       : std::string_view(scratch_.data() + part.begin, part.length);
    // A fresh row is all null with zero slots: a null value needs no write.
    if (text.size() == 1 && text[0] == kNullMarker) return false;
  }
  std::string temp;
  // A number sent as a binary float (kept bit for bit) or as text (0 when it
  // is none).
  auto number = [&] {
    if (part.kind == PartKind::Float) return part.value;
    if (part.kind == PartKind::Blob) text = PartText(part, block, temp);
    double value = 0;
    return ParseWireFloat(text, value) ? value : 0.0;
  };
  switch (slot.Kind) {
    case TSlotKind::String: {
      if (part.kind == PartKind::Float || part.kind == PartKind::Blob) text = PartText(part, block, temp);
      size_t length = std::min(text.size(), static_cast<size_t>(slot.Size));
      if (part.has_zero || part.kind != PartKind::Text)
        if (const void* zero = std::memchr(text.data(), 0, length))
          length = static_cast<const char*>(zero) - text.data();
      std::memcpy(at, text.data(), length);
      break;
    }
    case TSlotKind::Int16:
    case TSlotKind::Word:
      if (part.kind == PartKind::Float || part.kind == PartKind::Blob) text = PartText(part, block, temp);
      Put(at, static_cast<int16_t>(ParseInt32(text)));
      break;
    case TSlotKind::Boolean:
      if (part.kind == PartKind::Float || part.kind == PartKind::Blob) text = PartText(part, block, temp);
      Put(at, text == "1" ? int16_t{-1} : int16_t{0});
      break;
    case TSlotKind::Int32:
      if (part.kind == PartKind::Float || part.kind == PartKind::Blob) text = PartText(part, block, temp);
      Put(at, ParseInt32(text));
      break;
    case TSlotKind::Int64:
      if (part.kind == PartKind::Float || part.kind == PartKind::Blob) text = PartText(part, block, temp);
      Put(at, ParseInt64(text));
      break;
    case TSlotKind::Double:
      Put(at, number());
      break;
    case TSlotKind::Date:
    case TSlotKind::Time:
    case TSlotKind::DateTime: {
      const double day_number = number();
      TTimeStamp stamp;
      if (day_number != 0 && DayNumberToTimeStamp(day_number, stamp)) {
        if (slot.Kind == TSlotKind::Date)
          Put(at, stamp.Date);
        else if (slot.Kind == TSlotKind::Time)
          Put(at, stamp.Time);
        else
          Put(at, TimeStampToMSecs(stamp));
      }
      break;
    }
    case TSlotKind::Bytes:
    case TSlotKind::BlobId: {
      size_t index;
      if (part.kind == PartKind::Blob) {
        index = part.begin;
      } else {
        if (part.kind == PartKind::Float) text = PartText(part, block, temp);
        if (text.empty()) return false;                      // no blob: null
        const int32_t parsed = StrToInt(std::string(text));  // EConvertError for a non-number
        if (parsed < 0 || static_cast<size_t>(parsed) >= row_blobs_.size())
          throw EListError("List index out of bounds (" + std::to_string(parsed) + ")");
        index = static_cast<size_t>(parsed);
      }
      if (index >= row_blobs_.size()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
      const std::string_view bytes = block.substr(row_blobs_[index].begin, row_blobs_[index].length);
      if (slot.Kind == TSlotKind::Bytes)
        std::memcpy(at, bytes.data(), std::min(bytes.size(), static_cast<size_t>(slot.Size)));
      else
        Put(at, blobs.Add(std::string(bytes), k + 1));
      break;
    }
    case TSlotKind::None:
      break;
  }
  return true;
}

}  // namespace hourglide
