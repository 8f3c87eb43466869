// The platform-free part of every link, on a fake line whose room the test sets: blocks as the
// receiver gets them, and the reply rule (one try per block once the line is full, one wait per
// stall) that keeps a host which never reads from holding up the program. The listen-address grammar
// is tested through the POSIX listener's parser (tcp_link_test.cpp).
#include "links/link_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TFakeLine : public TLinkCore {
 public:
  std::string Name() const override { return "fake"; }
  bool Open() override {
    MarkOpen();
    return true;
  }
  void Feed(const std::vector<uint8_t>& bytes) { Deliver(bytes.data(), bytes.size()); }
  void NewHost() { HostChanged(); }

  int room = 1000;          // bytes the line takes before it is full
  bool roomAfterWait = false;
  int writes = 0;
  int waits = 0;
  std::vector<uint8_t> sent;

 protected:
  bool HasReplyPath() const override { return true; }
  TReplyWrite WriteReply(uint8_t byte) override {
    ++writes;
    if (room == 0) return TReplyWrite::NoRoom;
    --room;
    sent.push_back(byte);
    return TReplyWrite::Sent;
  }
  bool WaitForRoom(int ms) override {
    ++waits;
    EXPECT_EQ(ms, kLinkReplyWaitMs);
    if (roomAfterWait) room = 1;
    return roomAfterWait;
  }
};

TEST(LinkCore, BlocksReachTheReceiverCutOnceAndOnlyWhileOpen) {
  TFakeLine line;
  std::vector<uint32_t> sizes;
  line.SetReceive([&](const uint8_t*, uint32_t n) { sizes.push_back(n); });
  line.Feed(std::vector<uint8_t>(100, 'a'));
  EXPECT_TRUE(sizes.empty());
  EXPECT_EQ(line.Counters().bytesDropped, 100u);
  line.Open();
  line.Feed(std::vector<uint8_t>(2 * kLinkBlockSize + 5, 'b'));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{kLinkBlockSize, kLinkBlockSize, 5}));
  EXPECT_EQ(line.Counters().bytesIn, 2 * kLinkBlockSize + 5);
}

// A block of queries against a full line costs one write, not one per reply; the next block tries again.
TEST(LinkCore, AFullLineCostsOneTryPerBlock) {
  TFakeLine line;
  line.Open();
  line.room = 2;
  line.SetReceive([&](const uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) line.SendByte(data[i]);
  });
  line.Feed(std::vector<uint8_t>(10, 'q'));
  EXPECT_EQ(line.sent.size(), 2u);
  EXPECT_EQ(line.writes, 3);  // two sent, one found the line full, seven dropped untried
  EXPECT_EQ(line.Counters().repliesDropped, 8u);
  line.Feed(std::vector<uint8_t>(10, 'q'));
  EXPECT_EQ(line.writes, 4);
  EXPECT_EQ(line.Counters().repliesDropped, 18u);
  line.room = 5;
  line.Feed({'r'});
  EXPECT_EQ(line.sent.back(), 'r');
}

// A wait that gives up marks a host that does not read: its replies are tried again but never waited
// for, even after one got through, until a new host comes.
TEST(LinkCore, OneWaitThatGivesUpPerHost) {
  TFakeLine line;
  line.Open();
  line.room = 0;
  line.SendByte('a');
  line.SendByte('b');  // neither a second wait nor a second try before the next block
  EXPECT_EQ(line.waits, 1);
  EXPECT_EQ(line.writes, 1);
  line.room = 1;
  line.SetReceive([&](const uint8_t*, uint32_t) {
    line.SendByte('x');  // room for one: sent
    line.SendByte('y');  // full again: tried, not waited for
  });
  line.Feed({'q'});
  EXPECT_EQ(line.sent, std::vector<uint8_t>{'x'});
  EXPECT_EQ(line.writes, 3);
  EXPECT_EQ(line.waits, 1);
  line.SetReceive(nullptr);
  line.NewHost();
  line.roomAfterWait = true;
  line.SendByte('c');
  EXPECT_EQ(line.waits, 2);
  EXPECT_EQ(line.sent, (std::vector<uint8_t>{'x', 'c'}));
  EXPECT_EQ(line.writes, 5);  // the try before the wait, and the one after it
  line.Close();
  line.SendByte('d');
  EXPECT_EQ(line.writes, 5);  // not tried while closed
  EXPECT_EQ(line.Counters().repliesDropped, 4u);
}

}  // namespace
