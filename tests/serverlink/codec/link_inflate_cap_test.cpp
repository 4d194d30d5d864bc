// Inflating against the cap: messages up to it come out whole, whatever way
// the output buffer had to grow; past it they are refused without the memory
// they ask for.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "serverlink/codec/link_compress.h"
#include "serverlink/codec/link_exceptions.h"
#include "serverlink/codec/zlib_bomb.h"
#include "support/error_of.h"
#include "support/peak_memory.h"

namespace hourglide {
namespace {

using test::ErrorOf;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Compresses about a hundred times, far more than the first guess of the
// output size allows for, so the output has to grow; every byte still differs
// from its neighbours often enough that a misplaced piece shows.
std::string Compressible(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i += 4096) s[i] = static_cast<char>(gen() & 0xFF);
  return s;
}

TEST(LinkInflateCap, MessagesUpToTheCapComeOutWhole) {
  const std::size_t cap = 3 * kMiB;
  struct Case {
    std::size_t size;
    std::size_t reused;  // capacity of the buffer handed in
  };
  for (const Case& c : {Case{cap, 0}, Case{cap - 1, 0}, Case{cap / 2 + 1, 0}, Case{cap / 3 + 7, 0},
                        Case{cap, 4 * kMiB}, Case{cap - 5, cap / 2}, Case{100, 0}}) {
    SCOPED_TRACE(testing::Message() << c.size << " into " << c.reused);
    const std::string data = Compressible(c.size, static_cast<unsigned>(c.size));
    const std::string stream = LinkCompress(data);
    std::string out;
    out.reserve(c.reused);
    LinkDecompressInto(stream, cap, out);
    EXPECT_TRUE(out == data);
  }
  EXPECT_EQ(LinkDecompress(test::ZeroBomb(8)), std::string(8 * kMiB, '\0'));
}

TEST(LinkInflateCap, PastTheCapOrBrokenOnTheWayIsRefused) {
  const std::size_t cap = 3 * kMiB;
  const std::string over = LinkCompress(Compressible(cap + 1, 5));
  const std::string fits = LinkCompress(Compressible(cap, 6));
  std::string corrupt = fits;
  corrupt[corrupt.size() * 3 / 4] ^= 0x5A;
  struct Case {
    const char* name;
    std::string stream;
    std::string error;
  };
  const Case cases[] = {
      {"one byte over", over, "Decompression error: message inflates to more than 3145728 bytes"},
      {"far over", test::ZeroBomb(64), "Decompression error: message inflates to more than 3145728 bytes"},
      {"cut short", fits.substr(0, fits.size() - 40), "Decompression error: buffer error"},
      {"corrupt late", corrupt, "Decompression error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(ErrorOf([&] { LinkDecompressInto(c.stream, cap, out); }).substr(0, c.error.size()), c.error);
  }
}

TEST(LinkInflateCap, NeitherAMessageNearTheCapNorOnePastItHoldsMoreThanTheCap) {
  const std::string bomb = test::ZeroBomb(1024);
  // Caps a quarter octave apart: however the output buffer's steps fall, one
  // of them comes close to a cap, where a growth step costs most.
  for (const std::size_t cap : {32 * kMiB, 38 * kMiB, 45 * kMiB, 54 * kMiB}) {
    struct Case {
      const char* name;
      std::string stream;
      bool refused;
    };
    const Case cases[] = {
        {"a MiB below the cap", test::ZeroBomb(cap / kMiB - 1), false},
        {"1 GiB", bomb, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", cap " << (cap >> 20) << " MiB");
      if (!test::ResetPeakMemory()) GTEST_SKIP() << "memory peaks cannot be measured in this build";
      const int64_t before = test::ProcStatusBytes("VmRSS");
      {
        std::string out;
        const std::string error = ErrorOf([&] { LinkDecompressInto(c.stream, cap, out); });
        EXPECT_EQ(error != "no error", c.refused) << error;
      }
      const int64_t peak = test::ProcStatusBytes("VmHWM") - before;
      EXPECT_LT(peak, static_cast<int64_t>(cap + 8 * kMiB)) << "peak growth " << (peak >> 20) << " MiB";
    }
  }
}

}  // namespace
}  // namespace hourglide
