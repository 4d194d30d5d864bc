/*
 * Checks TLinkMessageStack, which gathers received bytes with Append and, on ExtractFrames, moves
 * each complete frame into a queue read with HasFrame and TakeFrame. A frame is a 4-byte length
 * written by wire::PutInt32 followed by that many body bytes, and the frame taken back keeps its
 * prefix. Bytes of an unfinished frame stay behind and are counted by FillCount. A size outside
 * the allowed range raises Exception once a fifth byte is held, after the frames before it have
 * been queued.
 */
#include "serverlink/client/link_message_stack.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "serverlink/codec/link_wire.h"

namespace hourglide {
namespace {

std::string Prefix(int32_t size) {
  std::string bytes;
  wire::PutInt32(bytes, size);
  return bytes;
}

// Frame("hello") is 4 prefix bytes plus 5 body bytes, 9 in all.
std::string Frame(const std::string& body) { return Prefix(static_cast<int32_t>(body.size())) + body; }

std::vector<std::string> Drain(TLinkMessageStack& stack) {
  std::vector<std::string> frames;
  while (stack.HasFrame()) frames.push_back(stack.TakeFrame());
  return frames;
}

TEST(LinkMessageStack, AssemblesAFrameSplitAnywhereOnlyWhenItsLastByteArrives) {
  const std::string frame = Frame("hello");
  // Tries every split from 1 to 8 bytes of that 9-byte frame.
  for (std::size_t cut = 1; cut < frame.size(); ++cut) {
    TLinkMessageStack stack;
    stack.Append(frame.substr(0, cut));
    stack.ExtractFrames();
    EXPECT_FALSE(stack.HasFrame()) << "cut at " << cut;
    stack.Append(frame.substr(cut));
    stack.ExtractFrames();
    EXPECT_EQ(Drain(stack), std::vector<std::string>{frame}) << "cut at " << cut;
    EXPECT_EQ(stack.FillCount(), 0u);
  }
}

TEST(LinkMessageStack, QueuesCoalescedFramesInOrderAndKeepsTheTail) {
  TLinkMessageStack stack;
  const std::string a = Frame("first");
  const std::string b = Frame("");
  const std::string c = Frame("third");
  // a is 9 bytes and b is 4. The first 6 bytes of c are its prefix plus 2 body bytes, which are
  // left over as the tail checked below.
  stack.Append(a + b + c.substr(0, 6));
  stack.ExtractFrames();
  EXPECT_EQ(Drain(stack), (std::vector<std::string>{a, b}));
  EXPECT_EQ(stack.FillCount(), 6u);
  stack.Append(c.substr(6));
  stack.ExtractFrames();
  EXPECT_EQ(Drain(stack), std::vector<std::string>{c});
}

TEST(LinkMessageStack, ChecksTheSizeOnceAFifthByteIsHeld) {
  struct Case {
    int32_t size;
    bool refused;
  };
  // Covers -1, one past the limit, the limit itself, and the most negative int32.
  for (const Case& c : {Case{-1, true}, Case{TLinkMessageStack::MaxBlockSize + 1, true},
                        Case{TLinkMessageStack::MaxBlockSize, false}, Case{INT32_MIN, true}}) {
    TLinkMessageStack stack;
    stack.Append(Prefix(c.size));
    // The size is checked only once a fifth byte is held, so four bytes alone never throw.
    EXPECT_NO_THROW(stack.ExtractFrames()) << "4 bytes never form a frame";
    stack.Append("x");
    if (c.refused) {
      try {
        stack.ExtractFrames();
        ADD_FAILURE() << "size " << c.size << " accepted";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid block size (" + std::to_string(c.size) + ")!");
      }
    } else {
      EXPECT_NO_THROW(stack.ExtractFrames());
      EXPECT_FALSE(stack.HasFrame());
    }
  }
}

TEST(LinkMessageStack, FramesBeforeABadSizeAreQueuedAndClearDropsEverything) {
  TLinkMessageStack stack;
  const std::string good = Frame("ok");
  stack.Append(good + Prefix(-5) + "zz");
  // The bad prefix follows a whole frame; the frame stays queued and only the bytes after it are
  // refused.
  EXPECT_THROW(stack.ExtractFrames(), Exception);
  EXPECT_EQ(stack.QueuedFrames(), 1u);
  stack.Clear();
  EXPECT_FALSE(stack.HasFrame());
  EXPECT_EQ(stack.FillCount(), 0u);
}

TEST(LinkMessageStack, CapacityGrowsInSteps) {
  TLinkMessageStack stack;
  stack.Append(std::string(10, 'a'));
  // 10 bytes give one 4096-byte step. 5010 bytes need a second step, giving 8192.
  EXPECT_EQ(stack.Capacity(), 4096u);
  stack.Append(std::string(5000, 'a'));
  EXPECT_EQ(stack.Capacity(), 8192u);
  EXPECT_EQ(stack.FillCount(), 5010u);
}

}  // namespace
}  // namespace hourglide
