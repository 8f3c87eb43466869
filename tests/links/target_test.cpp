// The host's opener: what it refuses, the address forms it takes, and errors in their own words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "links/pty_link.h"
#include "links/target.h"
#include "links/tcp_link.h"

namespace fs = std::filesystem;

namespace {

// host and port are compared only when ok is true; the refused forms leave them empty.
struct TSplitCase {
  const char* name;
  const char* text;
  bool ok;
  const char* host;
  const char* port;
};

// Brackets mark where an IPv6 address ends and are not part of the returned host: [::1]:5000 gives
// ::1 and 5000. Without them the last colon could belong to the address, so ::1:5000 is refused.
// 65536 is one above the largest 16-bit port.
const TSplitCase kSplitCases[] = {
    {"name", "localhost:5000", true, "localhost", "5000"},
    {"v4", "127.0.0.1:1", true, "127.0.0.1", "1"},
    {"v6", "[::1]:5000", true, "::1", "5000"},
    {"v6_unbracketed", "::1:5000", false, "", ""},
    {"no_port", "localhost:", false, "", ""},
    {"no_host", ":5000", false, "", ""},
    {"empty_brackets", "[]:5000", false, "", ""},
    {"bracket_no_port", "[::1]", false, "", ""},
    // PORT as every --listen reads it.
    {"port_leading_zero", "localhost:05000", false, "", ""},
    {"port_sign", "localhost:+5000", false, "", ""},
    {"port_name", "localhost:http", false, "", ""},
    {"port_too_large", "[::1]:65536", false, "", ""},
};

class HostPort : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(HostPort, Splits) {
  const TSplitCase& c = GetParam();
  std::string host;
  std::string port;
  ASSERT_EQ(SplitHostPort(c.text, &host, &port), c.ok);
  if (c.ok) {
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, HostPort, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A private directory for each test, removed with whatever the test made in it.
class TScratch {
 public:
  TScratch() {
    char name[] = "/tmp/glimr-target-XXXXXX";
    dir_ = mkdtemp(name);
  }
  ~TScratch() { fs::remove_all(dir_); }
  std::string operator/(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// A path that is not a serial line, how to create it, and a piece of the error it must give. make
// does nothing for a path that exists already or is meant to be missing.
struct TRefusal {
  const char* name;
  const char* path;  // under the scratch directory unless absolute
  void (*make)(const std::string& path);
  const char* reason;
};

const TRefusal kRefusals[] = {
    {"regular_file", "file", [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); },
     "is a regular file"},
    {"fifo", "fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "is a FIFO"},
    {"zero_device", "/dev/zero", [](const std::string&) {}, "not a terminal"},
    {"directory", "dir", [](const std::string& p) { mkdir(p.c_str(), 0700); }, "is a directory"},
    {"missing", "missing", [](const std::string&) {}, "No such file or directory"},
};

class Refused : public ::testing::TestWithParam<TRefusal> {};

TEST_P(Refused, WithItsReason) {
  const TRefusal& r = GetParam();
  TScratch scratch;
  // An absolute path such as /dev/zero is used as it stands; the others land in the scratch
  // directory.
  const std::string path = r.path[0] == '/' ? std::string(r.path) : scratch / r.path;
  r.make(path);
  std::string error;
  EXPECT_EQ(OpenTarget(path, {}, &error), -1);
  EXPECT_NE(error.find(r.reason), std::string::npos) << error;
  // "Success" is the system's text for error number zero. Finding it would mean the opener
  // reported errno where no system call had set it.
  EXPECT_EQ(error.find("Success"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(NotALine, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The same kind of file as the regular_file refusal above, now accepted because the option is set.
// The file starts empty, so a size of 3 shows that exactly the bytes of "abc" arrived.
TEST(Target, FileOnlyWhenAsked) {
  TScratch scratch;
  const std::string path = scratch / "file";
  close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
  std::string error;
  const int fd = OpenTarget(path, TTargetOptions{true}, &error);
  ASSERT_GE(fd, 0) << error;
  ASSERT_TRUE(WriteAll(fd, "abc", 3, 100, &error)) << error;
  close(fd);
  EXPECT_EQ(fs::file_size(path), 3u);
}

TEST(Target, PseudoTerminalAndBoundedRead) {
  std::string error;
  auto pty = TPtyLink::Create("", &error);
  ASSERT_TRUE(pty) << error;
  // The port is never pumped, so nothing can answer and the read below has to end by its own limit
  // with 0. pty stays in scope until the slave is closed, as it holds the other end.
  const int fd = OpenTarget(pty->SlavePath(), {}, &error);
  ASSERT_GE(fd, 0) << error;
  char c;
  EXPECT_EQ(ReadWithin(fd, &c, 1, 50), 0) << "a wait for a reply that never comes must end";
  close(fd);
}

TEST(Target, TcpForms) {
  // Port 0 lets the system pick a free port, and Address() then names the real one. The connect
  // succeeds without pumping the link, because the kernel completes it for a listening socket.
  for (const char* listen : {"127.0.0.1:0", "[::1]:0"}) {
    std::string error;
    auto link = TTcpLink::Create(listen, {}, &error);
    ASSERT_TRUE(link) << error;
    const int fd = OpenTarget(link->Address(), {}, &error);
    EXPECT_GE(fd, 0) << link->Address() << ": " << error;
    if (fd >= 0) close(fd);
  }
}

TEST(Target, TcpErrorsSayWhatWentWrong) {
  std::string error;
  auto link = TTcpLink::Create("0", {}, &error);
  ASSERT_TRUE(link) << error;
  // Taking the address from a real listener and then destroying it gives a port that was free a
  // moment ago, instead of a fixed number that something else might use.
  const std::string closed = link->Address();
  link.reset();  // nobody listens there now
  EXPECT_EQ(OpenTarget(closed, {}, &error), -1);
  EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
  // Names under .invalid are reserved and never resolve. Resolver failures have their own codes
  // outside errno, so this is where an errno-based message could wrongly say "Success".
  EXPECT_EQ(OpenTarget("no-such-host.invalid:5000", {}, &error), -1);
  EXPECT_EQ(error.find("Success"), std::string::npos) << error;
  EXPECT_NE(error.find("no-such-host.invalid:5000: "), std::string::npos) << error;
  EXPECT_EQ(OpenTarget("127.0.0.1:notaport", {}, &error), -1);
  EXPECT_EQ(error.find("Success"), std::string::npos) << error;
}

}  // namespace
