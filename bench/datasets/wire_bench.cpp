// One row block of 100,000 timesheet-like rows (eight mixed columns), as the
// server sends a large result: how fast the client decodes it into the row
// store, against how fast zlib inflates the same block (compressed at level 1,
// as every message is) — decoding should never be the slower half of
// receiving a result. Also the server's side: encoding the block.
//
//   build/bench/datasets/datasets_wire_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datasets/wire/block_decoder.h"
#include "datasets/wire/block_encoder.h"

namespace hourglide {
namespace {

// The row count of the block; the encoding loop uses it, and so does the rows/s rate of the decode
// benchmark, so both follow any change here.
constexpr int kRows = 100000;

// The eight column definitions are built once, on the first call. The encoder and the decoder's
// field lines both take them from here. EncodeRows must add exactly one value per column, in this
// order, before each EndRow.
const std::vector<TWireColumn>& Columns() {
  static const std::vector<TWireColumn> columns = {
      {"EmployeeID", ftString, 8}, {"Date", ftDate, 0},        {"ClientID", ftString, 10}, {"ProjectID", ftInteger, 0},
      {"Hours", ftFloat, 0},       {"Comments", ftString, 60}, {"Approved", ftBoolean, 0}, {"Changed", ftDateTime, 0}};
  return columns;
}

// Each value cycles on the row index. For example, row 7 gives E00007, date 45007, C007, project
// 1007, hours 1.75, a null comment (7 % 7 == 0), not approved, and a changed time of 45007 plus
// 7/86400 of a day.
void EncodeRows(TRowBlockEncoder& encoder) {
  static const char* const comments[] = {"", "Design review with the client", "Bug fixing",
                                         "Weekly planning and estimates for the next release", "Travel"};
  // Value texts made up front, so that the encoding benchmark times the encoder.
  static const std::vector<std::string> employees = [] {
    std::vector<std::string> v;
    char text[16];
    // snprintf returns the number of characters it wrote, so each string holds only the six
    // characters such as "E00007", without the buffer's remaining bytes.
    for (int i = 0; i < 250; ++i) v.emplace_back(text, std::snprintf(text, sizeof text, "E%05d", i));
    return v;
  }();
  static const std::vector<std::string> clients = [] {
    std::vector<std::string> v;
    char text[16];
    for (int i = 0; i < 40; ++i) v.emplace_back(text, std::snprintf(text, sizeof text, "C%03d", i));
    return v;
  }();
  for (int i = 0; i < kRows; ++i) {
    encoder.AddString(employees[i % 250]);
    encoder.AddDate(45000 + i % 365);
    encoder.AddString(clients[i % 40]);
    encoder.AddInteger(1000 + i % 700);
    encoder.AddFloat(0.25 * (i % 40));
    // Every seventh row, row 0 included, has a null comment; the other rows take comments[i % 5],
    // whose first entry is empty, so the block carries both null and empty texts.
    if (i % 7 == 0)
      encoder.AddNull();
    else
      encoder.AddString(comments[i % 5]);
    encoder.AddBoolean(i % 3 == 0);
    // The day fraction repeats only every 86400 rows. For example, row 43200 gives 45000 + 130 +
    // 0.5 = 45130.5.
    encoder.AddDateTime(45000 + i % 365 + (i % 86400) / 86400.0);
    encoder.EndRow();
  }
}

// The block is encoded once, on the first call, and all three benchmarks share it; TakeBlock hands
// over the encoder's finished bytes.
const std::string& Block() {
  static const std::string block = [] {
    TRowBlockEncoder encoder(Columns());
    EncodeRows(encoder);
    return encoder.TakeBlock();
  }();
  return block;
}

const std::vector<std::string>& FieldLines() {
  // The column definitions are encoded and then decoded again, so the decoder builds its fields
  // from the same lines the wire carries.
  static const std::vector<std::string> lines = DecodeFieldDefinitions(EncodeFieldDefinitions(Columns()));
  return lines;
}

void BM_DecodeRowBlock(benchmark::State& state) {
  const std::string& block = Block();
  TRowBlockDecoder decoder;
  // Each round starts from an empty store and blob list and rebuilds the field list, so no round
  // appends to the rows of the one before; building the fields is part of the timed work.
  for (auto _ : state) {
    TLinkDBList store;
    TLinkBlobList blobs;
    BuildFieldList(FieldLines(), store);
    benchmark::DoNotOptimize(decoder.Decode(block, store, blobs));
  }
  // Bytes are counted as the uncompressed block size, as in the inflate benchmark, so the two MB/s
  // figures compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeRowBlock)->Unit(benchmark::kMillisecond);

void BM_InflateRowBlock(benchmark::State& state) {
  const std::string& block = Block();
  // compressBound gives the largest size the output could need, and compress2 replaces packed_size
  // with the actual size before the resize. Compression happens once, outside the timed loop.
  uLongf packed_size = compressBound(block.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(block.data()),
            block.size(), 1);
  packed.resize(packed_size);
  std::string out(block.size(), '\0');
  for (auto _ : state) {
    // uncompress overwrites out_size with the number of bytes it produced, so it is reset to the
    // full buffer size before every call.
    uLongf out_size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
  state.counters["packed_bytes"] = static_cast<double>(packed.size());
  state.counters["block_bytes"] = static_cast<double>(block.size());
}
BENCHMARK(BM_InflateRowBlock)->Unit(benchmark::kMillisecond);

void BM_EncodeRowBlock(benchmark::State& state) {
  TRowBlockEncoder encoder(Columns());
  for (auto _ : state) {
    // Clearing makes each round encode kRows rows into an empty block; without it the block would
    // keep growing. The byte count below assumes each round's block is as long as the cached one.
    encoder.Clear();
    EncodeRows(encoder);
    benchmark::DoNotOptimize(encoder.Block().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Block().size()));
}
BENCHMARK(BM_EncodeRowBlock)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hourglide

BENCHMARK_MAIN();
