// The demo host as the probe ran it: targets that are no line, waits that must end, the IPv6
// form the window prints, and errors in their own words.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "links/pty_link.h"
#include "links/tcp_link.h"
#include "tests/links/fake_module.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
  int status = -1;  // exit status, or -1 when killed
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the demo with args while link (if any) is served; kills it after limitMs.
TRun RunDemo(const std::vector<std::string>& args, TLink* link, const std::string& scratch, int limitMs = 20000) {
  const std::string out = scratch + "/out";
  const std::string err = scratch + "/err";
  const pid_t child = fork();
  if (child == 0) {
    freopen(out.c_str(), "w", stdout);
    freopen(err.c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(GLIMR_DEMO), const_cast<char*>("--fast")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GLIMR_DEMO, argv.data());
    _exit(127);
  }
  TRun run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      break;
    }
    std::vector<pollfd> fds;
    if (link) {
      for (int fd : link->WatchedFds()) fds.push_back({fd, POLLIN, 0});
    }
    poll(fds.data(), fds.size(), 10);
    for (const pollfd& p : fds) {
      if (p.revents) link->Service(p.fd);
    }
  }
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

class DemoTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/glimr-demo-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

struct TRefusal {
  const char* name;
  const char* target;  // @ is the scratch directory
  void (*make)(const std::string& path);
  const char* reason;
};

const TRefusal kRefusals[] = {
    {"regular_file", "@/file", [](const std::string& p) { std::ofstream(p) << "keep"; }, "is a regular file"},
    {"fifo", "@/fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "is a FIFO"},
    {"zero_device", "/dev/zero", [](const std::string&) {}, "not a terminal"},
    {"missing", "@/missing", [](const std::string&) {}, "No such file or directory"},
    {"unresolvable", "no-such-host.invalid:5000", [](const std::string&) {}, "no-such-host.invalid:5000: "},
    {"unbracketed_v6", "::1:5000", [](const std::string&) {}, "::1:5000"},
};

class DemoRefuses : public DemoTarget, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(DemoRefuses, WhatIsNoLine) {
  const TRefusal& r = GetParam();
  std::string target = r.target;
  if (target[0] == '@') target = dir_ + target.substr(1);
  r.make(target);
  const TRun run = RunDemo({target}, nullptr, dir_);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(r.reason), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Success"), std::string::npos) << run.err;
  if (std::string(r.name) == "regular_file") {
    EXPECT_EQ(Slurp(target), "keep");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, DemoRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// With --file a FIFO is written, and the demo does not take its own bytes for the module's reply, nor says that
// a reply it never reads did not come.
TEST_F(DemoTarget, FifoWithFileIsNotReadBack) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that drains, so the show can go on to its end.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const pid_t drain = fork();
  if (drain == 0) {
    char block[4096];
    for (;;) {
      if (read(reader, block, sizeof block) == 0) usleep(1000);
    }
  }
  const TRun run = RunDemo({"--file", fifo}, nullptr, dir_);
  kill(drain, SIGKILL);
  waitpid(drain, nullptr, 0);
  close(reader);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("0xFE '7'"), std::string::npos) << run.out;
}

// A module that never answers: the wait for the reply ends.
TEST_F(DemoTarget, SilentModuleEndsTheWait) {
  std::string error;
  auto pty = TPtyLink::Create("", &error);
  ASSERT_TRUE(pty) << error;
  pty->Open();
  const TRun run = RunDemo({pty->SlavePath()}, pty.get(), dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("no reply to 0xFE '7'"), std::string::npos) << run.out;
}

// The form glimrw prints for an IPv6 listener; the module's reply comes back over it.
TEST_F(DemoTarget, BracketedV6Listener) {
  std::string error;
  auto tcp = TTcpLink::Create("[::1]:0", {}, &error);
  ASSERT_TRUE(tcp) << error;
  tcp->Open();
  TFakeModule module(*tcp);
  const TRun run = RunDemo({tcp->Address()}, tcp.get(), dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the reply to 0xFE '7' is 5"), std::string::npos) << run.out;
  EXPECT_NE(module.text.find("Glimr"), std::string::npos);
}

// A line that takes nothing (a full disk, here /dev/full with --file) is said, not taken for success.
TEST_F(DemoTarget, FullOutputIsAFailure) {
  const TRun run = RunDemo({"--file", "/dev/full"}, nullptr, dir_);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
}

TEST_F(DemoTarget, RefusedConnectionIsSaid) {
  std::string error;
  auto tcp = TTcpLink::Create("0", {}, &error);
  ASSERT_TRUE(tcp) << error;
  const std::string address = tcp->Address();
  tcp.reset();
  const TRun run = RunDemo({address}, nullptr, dir_);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Connection refused"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// Scripts that check what they run ask every tool for its version the same way.
TEST_F(DemoTarget, VersionIsOneLine) {
  const TRun run = RunDemo({"--version"}, nullptr, dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("glimr-demo ", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;
}

}  // namespace
