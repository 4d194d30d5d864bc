// Figures for the wire codecs on a typical exchange: a select request going
// out, a row data reply of a week's time entries coming back.
//   build/bench/serverlink/serverlink_codec_bench
#include <benchmark/benchmark.h>

#include <string>

#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_param_list.h"
#include "serverlink/codec/link_string_line.h"

#ifdef HOURGLIDE_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using namespace hourglide;

const char kSelect[] =
    "SELECT [Date], ClientID, ProjectID, TaskID, Hours, Comments, Approved FROM EmployeeTime "
    "WHERE [EmployeeID] = 'JSMITH' AND [Date] BETWEEN '2024-03-04' AND '2024-03-10' "
    "ORDER BY ClientID, ProjectID, TaskID, [Date]";

// Row texts shaped like time entries: repetitive ids, dates and comments,
// as real replies are.
std::string RowsText(int rows) {
  // The fields are separated by byte 01 and each row ends with byte 02. The literal is split after
  // the escape, so that a following hex letter such as the C of CLIENT is not read as part of it.
  std::string text;
  for (int i = 0; i < rows; ++i) {
    text += "2024-03-0" + std::to_string(4 + i % 7);
    text += "\x01" "CLIENT" + std::to_string(i % 9);
    text += "\x01" "PRJ-" + std::to_string(i % 23);
    text += "\x01" "TASK" + std::to_string(i % 5);
    // The integer remainder is taken before the division, so i = 3 gives 111 % 80 = 31, or 3.1,
    // which std::to_string writes with six decimals.
    text += "\x01" + std::to_string((i * 37) % 80 / 10.0);
    text += "\x01" "Worked on item " + std::to_string(i * 7919 % 1000) + " of the release plan";
    text += "\x01" + std::string(i % 3 ? "False" : "True");
    text += "\x02";
  }
  return text;
}

// The reply carries token 5, request id 7, and three fields: the integer 0, the row text and the
// integer 0. The decode benchmark reads these back in the same order: integer, string, integer.
std::string RowReply(int rows) {
  TLinkStringLine line;
  line.SetToken(5);
  line.SetRequestId(7);
  line.AddField(0);
  line.AddField(RowsText(rows));
  line.AddField(0);
  return line.BuildMessage();
}

// The select request is encoded with token 3 and four fields: the statement, -1, 0 and an empty
// text. The same line object is used for every round.
void BM_StringLineEncodeSelect(benchmark::State& state) {
  TLinkStringLine line;
  line.SetToken(3);
  line.SetRequestId(7);
  for (auto _ : state) {
    line.AddField(kSelect);
    line.AddField(-1);
    line.AddField(0);
    line.AddField("");
    benchmark::DoNotOptimize(line.BuildMessage());
  }
}
BENCHMARK(BM_StringLineEncodeSelect);

void BM_StringLineDecodeRowReply(benchmark::State& state) {
  // The range argument is the number of rows in the reply, 50 or 5000 as registered below.
  const std::string reply = RowReply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TLinkStringLine line;
    line.LoadMessage(reply);
    benchmark::DoNotOptimize(line.NextInteger());
    benchmark::DoNotOptimize(line.NextString());
    benchmark::DoNotOptimize(line.NextInteger());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_StringLineDecodeRowReply)->Arg(50)->Arg(5000);

void BM_CompressRowReply(benchmark::State& state) {
  const std::string reply = RowReply(static_cast<int>(state.range(0)));
  // The size of the last compressed output is kept so that, after the loop, the ratio can be given
  // as the reply's size over the compressed size.
  std::size_t out = 0;
  for (auto _ : state) {
    const std::string z = LinkCompress(reply);
    out = z.size();
    benchmark::DoNotOptimize(z);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.counters["ratio"] = static_cast<double>(reply.size()) / static_cast<double>(out);
}
BENCHMARK(BM_CompressRowReply)->Arg(50)->Arg(5000);

void BM_DecompressRowReply(benchmark::State& state) {
  const std::string reply = RowReply(static_cast<int>(state.range(0)));
  // The reply is compressed once, outside the timed loop; the byte rate counts the decompressed
  // size.
  const std::string z = LinkCompress(reply);
  for (auto _ : state) benchmark::DoNotOptimize(LinkDecompress(z));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_DecompressRowReply)->Arg(50)->Arg(5000);

void BM_TransformRoundTrip(benchmark::State& state) {
  TLinkTransform transform;
  const std::string reply = RowReply(50);
  for (auto _ : state) {
    // Each round copies the reply, so every round trip starts from the same bytes; the copy is
    // part of the timed work.
    std::string bytes = reply;
    transform.TransformOutgoing(bytes);
    transform.TransformIncoming(bytes);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_TransformRoundTrip);

void BM_ParamListEncodeDecode(benchmark::State& state) {
  TLinkParamList list;
  // The list holds 60 values: an integer, a double and a text for each i from 0 to 19. Each round
  // encodes them and decodes them into a new list.
  for (int i = 0; i < 20; ++i) {
    list.AddValue(i);
    list.AddValue(i * 1.5);
    list.AddValue("text value " + std::to_string(i));
  }
  for (auto _ : state) {
    TLinkParamList back;
    back.DecodeParams(list.EncodeParams());
    benchmark::DoNotOptimize(back.Count());
  }
}
BENCHMARK(BM_ParamListEncodeDecode);

#ifdef HOURGLIDE_BENCH_LIBDEFLATE
// The same zlib format at level 1 through libdeflate, a candidate for the
// server's replies; its output inflates with LinkDecompress.
void BM_CompressRowReplyLibdeflate(benchmark::State& state) {
  const std::string reply = RowReply(static_cast<int>(state.range(0)));
  // A level-1 compressor is allocated once and freed after the loop. The output buffer is sized to
  // libdeflate's bound for the reply.
  libdeflate_compressor* c = libdeflate_alloc_compressor(1);
  std::string out(libdeflate_zlib_compress_bound(c, reply.size()), '\0');
  std::size_t size = 0;
  for (auto _ : state) {
    size = libdeflate_zlib_compress(c, reply.data(), reply.size(), out.data(), out.size());
    benchmark::DoNotOptimize(size);
  }
  libdeflate_free_compressor(c);
  // After timing, the last compressed output must inflate back to the reply exactly; if it does
  // not, the run is reported as an error.
  if (LinkDecompress(std::string_view(out.data(), size)) != reply) state.SkipWithError("round trip");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.counters["ratio"] = static_cast<double>(reply.size()) / static_cast<double>(size);
}
BENCHMARK(BM_CompressRowReplyLibdeflate)->Arg(50)->Arg(5000);
#endif

}  // namespace

BENCHMARK_MAIN();
