// The virtual port under careless hosts: one that never reads, many that leave replies behind,
// one that leaves half a command.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "links/pty_link.h"
#include "tests/links/fake_module.h"
#include "tests/links/pump.h"

namespace {

int OpenHost(const TPtyLink& link) {
  const int fd = open(link.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

void WriteAllOf(int fd, const std::string& bytes, TLink& link) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    PumpLink(link, 1);
  }
}

std::string ReadAvailable(int fd) {
  std::string got;
  char block[4096];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) got.append(block, static_cast<size_t>(n));
  return got;
}

// A virtual port without a link file and the module behind it; each test opens it when it needs to.
class PtyLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    link = TPtyLink::Create("", &error);
    ASSERT_TRUE(link) << error;
    module = std::make_unique<TFakeModule>(*link);
  }

  std::unique_ptr<TPtyLink> link;
  std::unique_ptr<TFakeModule> module;
};

TEST_F(PtyLink, SlaveIsPrivateAndRaw) {
  struct stat st {};
  ASSERT_EQ(stat(link->SlavePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(link->Open());
  const int host = OpenHost(*link);
  // All byte values pass unchanged, in order: no line discipline in between.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != 0xFE) all += static_cast<char>(b);
  }
  WriteAllOf(host, all, *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module->text, all);
  close(host);
}

// A host floods queries and never reads: replies fill the line, then each further one is dropped
// at once; nothing in the program waits or grows.
TEST_F(PtyLink, HostThatNeverReadsLosesRepliesNotTheProgram) {
  link->Open();
  const int host = OpenHost(*link);
  constexpr int kQueries = 100000;
  WriteAllOf(host, Queries(kQueries), *link);
  PumpLink(*link, 100);
  const TLinkCounters& c = link->Counters();
  EXPECT_EQ(module->commands, kQueries);
  EXPECT_EQ(c.repliesSent + c.repliesDropped, static_cast<uint64_t>(kQueries));
  EXPECT_GT(c.repliesDropped, 0u);
  EXPECT_GT(c.repliesSent, 0u);
  // What did go out is all replies, and no more than the line holds.
  const std::string got = ReadAvailable(host);
  EXPECT_EQ(got.size(), c.repliesSent);
  EXPECT_EQ(got.find_first_not_of('\x05'), std::string::npos);
  close(host);
}

// A reply sent outside any block (a key the window sends) is tried even right after a block whose
// replies found the line full, once the host has read again.
TEST_F(PtyLink, ReplyBetweenBlocksIsTriedAfterAStall) {
  link->Open();
  const int host = OpenHost(*link);
  WriteAllOf(host, Queries(100000), *link);
  PumpLink(*link, 100);
  ASSERT_GT(link->Counters().repliesDropped, 0u);
  ReadAvailable(host);
  link->SendByte('k');
  EXPECT_EQ(ReadAvailable(host), "k");
  close(host);
}

// One try per block: once a reply of a block has found the line full, the block's later replies are
// dropped without a try, even when the host has made room in between; the next block tries again.
TEST_F(PtyLink, AfterAStallTheRestOfTheBlocksRepliesAreDroppedUntried) {
  link->Open();
  const int host = OpenHost(*link);
  int blocks = 0;
  std::string arrivedAfterRoom;
  link->SetReceive([&](const uint8_t*, uint32_t) {
    ++blocks;
    const TLinkCounters& c = link->Counters();
    if (blocks == 1) {
      const uint64_t dropped = c.repliesDropped;
      for (int i = 0; i < 1 << 20 && c.repliesDropped == dropped; ++i) link->SendByte(5);
      ASSERT_GT(c.repliesDropped, dropped) << "the line never filled";
      ReadAvailable(host);  // room again
    }
    const uint64_t sent = c.repliesSent;
    link->SendByte(blocks == 1 ? 'a' : 'b');
    EXPECT_EQ(c.repliesSent - sent, blocks == 1 ? 0u : 1u) << "block " << blocks;
    arrivedAfterRoom += ReadAvailable(host);
  });
  for (const char* b : {"x", "y"}) {
    const int before = blocks;
    ASSERT_EQ(write(host, b, 1), 1);
    for (int i = 0; i < 100 && blocks == before; ++i) PumpLink(*link, 10);
  }
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(arrivedAfterRoom, "b");
  close(host);
}

// Hosts that each ask and go away without reading leave nothing for the next one.
TEST_F(PtyLink, ManyHostsThatLeaveRepliesLeaveNothingBehind) {
  link->Open();
  for (int i = 0; i < 220; ++i) {
    const int host = OpenHost(*link);
    WriteAllOf(host, Queries(100), *link);
    PumpLink(*link, 2);
    close(host);
    PumpLink(*link, 2);
  }
  PumpLink(*link, 50);
  EXPECT_EQ(module->commands, 22000);
  EXPECT_EQ(link->Counters().hosts, 220u);
  const int host = OpenHost(*link);
  PumpLink(*link, 20);
  EXPECT_EQ(ReadAvailable(host), "") << "a reply meant for an earlier host";
  WriteAllOf(host, Queries(1), *link);
  PumpLink(*link, 50);
  EXPECT_EQ(ReadAvailable(host), "\x05");
  close(host);
}

// Half a command from a host that went away must not eat the next host's first byte; what the
// first host sent before it closed is still handled before the change.
TEST_F(PtyLink, HalfCommandDoesNotOutliveItsHost) {
  link->Open();
  int host = OpenHost(*link);
  WriteAllOf(host, "ab\xFE", *link);
  close(host);
  PumpLink(*link, 50);
  ASSERT_EQ(module->hostChanges, 1);
  EXPECT_EQ(module->textAtChange[0], "ab");
  EXPECT_FALSE(module->pending);
  host = OpenHost(*link);
  WriteAllOf(host, "cd", *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module->text, "abcd");
  close(host);
}

// A stopped link reads and drops; Open discards what waited.
TEST_F(PtyLink, ClosedLinkDropsAndOpenPurges) {
  const int host = OpenHost(*link);
  WriteAllOf(host, "lost", *link);
  write(host, "waiting", 7);
  link->Open();
  WriteAllOf(host, "kept", *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module->text, "kept");
  link->Close();
  link->SendByte(5);
  EXPECT_EQ(link->Counters().repliesDropped, 1u);
  close(host);
}

}  // namespace
