// The TCP listener: its address forms, one host at a time, a host that never reads, the idle drop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "links/target.h"
#include "links/tcp_link.h"
#include "tests/links/fake_module.h"
#include "tests/links/pump.h"

namespace {

// host and port are checked for accepted texts, reason for refused ones.
struct TAddressCase {
  const char* name;
  const char* text;
  bool ok;
  const char* host;
  uint16_t port;
  const char* reason;  // part of the error text
};

const TAddressCase kAddressCases[] = {
    {"port_only", "5000", true, "127.0.0.1", 5000, ""},
    {"port_zero", "0", true, "127.0.0.1", 0, ""},
    {"v4", "127.0.0.2:80", true, "127.0.0.2", 80, ""},
    {"every_interface", "0:5000", true, "0.0.0.0", 5000, ""},
    {"any_v4", "0.0.0.0:5000", true, "0.0.0.0", 5000, ""},
    {"localhost", "localhost:7", true, "127.0.0.1", 7, ""},
    {"v6", "[::1]:65535", true, "::1", 65535, ""},
    {"word", "abc", false, "", 0, "PORT a number"},
    {"negative", "-1", false, "", 0, "PORT a number"},
    {"too_big", "65536", false, "", 0, "PORT a number"},
    {"huge", "99999999999999999999", false, "", 0, "PORT a number"},
    {"empty", "", false, "", 0, "PORT a number"},
    {"no_port", "127.0.0.1:", false, "", 0, "PORT a number"},
    {"name", "example.org:80", false, "", 0, "ADDR"},
    {"no_address", ":80", false, "", 0, "ADDR"},
    {"empty_brackets", "[]:80", false, "", 0, "ADDR"},
    {"sign", "+80", false, "", 0, "PORT a number"},
    {"six_digits", "000080", false, "", 0, "PORT a number"},
};

class ListenAddress : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(ListenAddress, ParsesOrSaysWhy) {
  const TAddressCase& c = GetParam();
  std::string host;
  // Starts at 1 so that the port_zero case shows that the parser really stored a 0.
  uint16_t port = 1;
  std::string error;
  ASSERT_EQ(ParseListenAddress(c.text, &host, &port, &error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  } else {
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(c.text), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ListenAddress, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The default "0" listens on loopback at a port the system picks, so tests cannot collide on a
// number. It also expects no warning, so an address beyond loopback has to call Create directly,
// as BeyondLoopbackIsSaid does.
std::unique_ptr<TTcpLink> MakeListener(const char* address = "0", TTcpOptions options = {}) {
  std::string error;
  std::string warning;
  auto link = TTcpLink::Create(address, options, &error, &warning);
  EXPECT_TRUE(link) << error;
  EXPECT_EQ(warning, "");
  return link;
}

// The connect can finish in the kernel before the link has accepted it, so callers pump before
// they expect HasHost. The caller closes the returned descriptor.
int ConnectTo(const TTcpLink& link) {
  std::string error;
  const int fd = OpenTarget(link.Address(), {}, &error);
  EXPECT_GE(fd, 0) << error;
  return fd;
}

// Host and link share one thread, so a blocking send would hang once the buffers are full. Each
// round sends what fits and then pumps the link to make room. The last bytes may still be on their
// way on return, so callers pump again before checking.
void SendAll(int fd, const std::string& bytes, TLink& link) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) done += static_cast<size_t>(n);
    PumpLink(link, 1);
  }
}

TEST(TcpLink, BeyondLoopbackIsSaid) {
  std::string error;
  std::string warning;
  auto link = TTcpLink::Create("0.0.0.0:0", {}, &error, &warning);
  ASSERT_TRUE(link) << error;
  // The warning does not stop the listener: Create still succeeds.
  EXPECT_NE(warning.find("beyond this machine"), std::string::npos) << warning;
}

TEST(TcpLink, V6LoopbackIsShownBracketed) {
  auto link = MakeListener("[::1]:0");
  ASSERT_TRUE(link);
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(link->Address().rfind("[::1]:", 0), 0u) << link->Address();
  link->Open();
  TFakeModule module(*link);
  const int host = ConnectTo(*link);
  SendAll(host, "v6", *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module.text, "v6");
  close(host);
}

// The probe's flood: queries at full speed, nothing read. Input stays in the kernel's bounded
// buffers, replies that find no room are dropped, and the loop keeps going.
TEST(TcpLink, HostThatNeverReadsLosesRepliesNotTheProgram) {
  auto link = MakeListener();
  TFakeModule module(*link);
  link->Open();
  // A small receive buffer on the host, so the replies' room runs out within the test's flood.
  const int host = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  // Set before connect, because the receive window is agreed while connecting; ConnectTo would
  // return too late for this.
  setsockopt(host, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(link->Address().substr(link->Address().rfind(':') + 1))));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(host, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // PumpLink takes a plain function pointer, so its condition cannot capture anything; the link is
  // reached through the argument.
  PumpLink(*link, 20, [](TLink& l) { return static_cast<TTcpLink&>(l).HasHost(); });
  ASSERT_TRUE(link->HasHost());
  // The link's side of the connection exists only once the host is accepted, so its send buffer is
  // shrunk after the wait above.
  setsockopt(link->HostFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  constexpr int kQueries = 500'000;
  SendAll(host, Queries(kQueries), *link);
  // Static because the condition below cannot capture. It is reset by hand, as a static keeps its
  // value if the test is repeated in one process.
  static int commands;
  commands = 0;
  // Replaces the receiver that the module installed: bytes still go to the module, and its count
  // is copied out for the condition.
  link->SetReceive([&module](const uint8_t* data, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) module.Take(data[i]);
    commands = module.commands;
  });
  PumpLink(*link, 20000, [](TLink&) { return commands == kQueries; });
  const TLinkCounters& c = link->Counters();
  EXPECT_EQ(module.commands, kQueries);
  // Each query leads to one reply, which counts as either sent or dropped, so the two add up to
  // 500000.
  EXPECT_EQ(c.repliesSent + c.repliesDropped, static_cast<uint64_t>(kQueries));
  EXPECT_GT(c.repliesDropped, 0u);
  close(host);
}

TEST(TcpLink, OneHostAtATimeAndEachStartsClean) {
  auto link = MakeListener();
  TFakeModule module(*link);
  link->Open();
  const int first = ConnectTo(*link);
  SendAll(first, "one\xFE", *link);
  PumpLink(*link, 20);
  EXPECT_TRUE(module.pending);
  const int second = ConnectTo(*link);
  PumpLink(*link, 5000, [](TLink& l) { return l.Counters().hostsRefused > 0; });
  char c;
  // The refusal has already been counted, so this blocking read does not hang; 0 means that the
  // link closed the connection.
  EXPECT_EQ(recv(second, &c, 1, 0), 0) << "a second host was let in while the first is live";
  EXPECT_EQ(link->Counters().hostsRefused, 1u);
  close(second);
  close(first);
  PumpLink(*link, 50);
  EXPECT_FALSE(link->HasHost());
  EXPECT_FALSE(module.pending) << "the half command outlived its host";
  const int third = ConnectTo(*link);
  // The X is there to be lost: if the half command were still pending, it would be taken as its
  // second byte and the text would end as "onetwo".
  SendAll(third, "Xtwo", *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module.text, "oneXtwo");
  close(third);
}

// A host that hangs up and connects again at once is not taken for a live second host.
TEST(TcpLink, ReconnectRightAfterHangUpIsAccepted) {
  auto link = MakeListener();
  TFakeModule module(*link);
  link->Open();
  const int first = ConnectTo(*link);
  // The first host has to be accepted before it hangs up. Nothing is pumped between its close and
  // the next connect, so the link finds both at once.
  PumpLink(*link, 20);
  close(first);
  const int again = ConnectTo(*link);
  SendAll(again, "hi", *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module.text, "hi");
  EXPECT_EQ(link->Counters().hostsRefused, 0u);
  close(again);
}

// A host that sent, left its replies unread (its close resets the connection) or a half command, and
// went, and the next host that connected before the link read any of it: the next one is taken after
// everything the first sent, and starts clean. A peek at the first host's data is no sign that it is
// still there.
TEST(TcpLink, AHostThatReconnectsBeforeTheLastOnesEndWasReadIsTaken) {
  for (const bool unreadReplies : {false, true}) {
    auto link = MakeListener();
    TFakeModule module(*link);
    link->Open();
    const int first = ConnectTo(*link);
    PumpLink(*link, 5000, [](TLink& l) { return l.HasHost(); });
    if (unreadReplies) {
      // Three queries bring three reply bytes, which the first host never reads.
      SendAll(first, Queries(3), *link);
      PumpLink(*link, 5000, [](TLink& l) { return l.Counters().repliesSent == 3; });
    }
    // Plain send, since SendAll would pump and let the link read the first host's end too early.
    // Nothing is pumped from here until both hosts have sent.
    ASSERT_EQ(send(first, "one\xFE", 4, MSG_NOSIGNAL), 4);
    close(first);
    const int second = ConnectTo(*link);
    ASSERT_EQ(send(second, "two", 3, MSG_NOSIGNAL), 3);
    static TFakeModule* seen;
    // The condition cannot capture, and module is a new object on each turn, so the pointer is set
    // again.
    seen = &module;
    PumpLink(*link, 5000, [](TLink&) { return seen->text == "onetwo"; });
    // "one" is followed by half a command, which the host change clears. Had it stayed, the t of
    // "two" would be eaten and the text would be "onewo".
    EXPECT_EQ(module.text, "onetwo") << "unread replies " << unreadReplies;
    EXPECT_EQ(link->Counters().hostsRefused, 0u);
    ASSERT_FALSE(module.textAtChange.empty());
    EXPECT_EQ(module.textAtChange.back(), "one") << "the half command must go before the next host's bytes";
    EXPECT_FALSE(module.pending);
    close(second);
  }
}

TEST(TcpLink, IdleHostIsDroppedOnlyWhenAsked) {
  // 0 turns the idle drop off. The host stays silent for 400 ms, well past the 100 ms limit of the
  // second turn.
  for (const int idleMs : {0, 100}) {
    auto link = MakeListener("0", TTcpOptions{idleMs});
    link->Open();
    const int host = ConnectTo(*link);
    PumpLink(*link, 400);
    EXPECT_EQ(link->HasHost(), idleMs == 0) << "idle drop " << idleMs;
    EXPECT_EQ(link->Counters().hostsIdleDropped, idleMs == 0 ? 0u : 1u);
    close(host);
  }
}

TEST(TcpLink, BytesBeforeOpenAreDiscarded) {
  auto link = MakeListener();
  TFakeModule module(*link);
  const int host = ConnectTo(*link);
  send(host, "early", 5, 0);
  // "early" is read and dropped while the link is closed. "waiting" is sent without a pump, so it
  // still sits in the socket when Open runs and has to be discarded there; the short sleep lets it
  // arrive first.
  PumpLink(*link, 20);
  send(host, "waiting", 7, 0);
  usleep(20000);
  link->Open();
  SendAll(host, "late", *link);
  PumpLink(*link, 50);
  EXPECT_EQ(module.text, "late");
  close(host);
}

}  // namespace
