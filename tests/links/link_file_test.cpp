// The virtual port's symbolic link: what it may replace, what it must leave alone, and that it
// goes away on every exit that can run code.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "links/link_file.h"
#include "links/pty_link.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh directory, so a link or lock file left by one case cannot decide the
// outcome of another.
class TDir {
 public:
  TDir() {
    char name[] = "/tmp/glimr-link-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable local
    // array.
    path_ = mkdtemp(name);
    chmod(path_.c_str(), 0700);
  }
  ~TDir() {
    // Two placements open the directory's mode to others; it goes back to owner-only before the
    // contents are removed.
    chmod(path_.c_str(), 0700);
    fs::remove_all(path_);
  }
  std::string operator/(const char* name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Another program's live pseudo-terminal, as a bridge would hold one.
struct TForeignPty {
  // The slave can be opened only after grantpt and unlockpt. ptsname returns a buffer that a later
  // call may overwrite, so the name is copied. The open master is what keeps the slave alive, so
  // this object must outlive the checks made against it.
  TForeignPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
  }
  ~TForeignPty() { close(master); }
  int master;
  std::string slave;
};

// Reads the link's own text without following it. A missing path, a regular file or a directory
// gives an empty string, so the same before-and-after comparison works for every placement.
std::string Target(const std::string& link) {
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

// One thing standing at the link's path before Make runs. When replaced is false, reason is a
// piece of the error text Make has to give; otherwise it is not looked at.
struct TPlacement {
  const char* name;
  std::function<void(const TDir&, const std::string& link, const TForeignPty& other)> place;
  bool replaced;
  const char* reason;
  // Giving a file to another user takes root: as anyone else the case cannot be set up.
  bool needs_root = false;
};

const TPlacement kPlacements[] = {
    {"nothing_there", [](const TDir&, const std::string&, const TForeignPty&) {}, true, ""},
    {"dangling_link", [](const TDir& d, const std::string& l, const TForeignPty&) { symlink((d / "gone").c_str(), l.c_str()); },
     true, ""},
    {"regular_file",
     [](const TDir&, const std::string& l, const TForeignPty&) { close(open(l.c_str(), O_CREAT | O_WRONLY, 0600)); },
     false, "not a symbolic link"},
    {"directory", [](const TDir&, const std::string& l, const TForeignPty&) { mkdir(l.c_str(), 0700); }, false,
     "not a symbolic link"},
    {"link_to_a_file", [](const TDir&, const std::string& l, const TForeignPty&) { symlink("/etc/passwd", l.c_str()); },
     false, "did not leave"},
    {"dotdot_out_of_pts",
     [](const TDir&, const std::string& l, const TForeignPty&) { symlink("/dev/pts/../../etc/passwd", l.c_str()); }, false,
     "did not leave"},
    {"live_foreign_pty_link",
     [](const TDir&, const std::string& l, const TForeignPty& o) { symlink(o.slave.c_str(), l.c_str()); }, false,
     "did not leave"},
    {"leftover_of_a_killed_run",
     [](const TDir&, const std::string& l, const TForeignPty& o) {
       // The same live target as in live_foreign_pty_link, so what differs is the lock file beside
       // it. It is closed at once and nobody holds a lock on it, which is how a killed run leaves
       // it.
       symlink(o.slave.c_str(), l.c_str());
       close(open(TLinkFile::LockPath(l).c_str(), O_CREAT | O_WRONLY, 0600));
     },
     true, ""},
    {"another_users_link",
     [](const TDir&, const std::string& l, const TForeignPty& o) {
       symlink(o.slave.c_str(), l.c_str());
       // lchown changes the owner of the link itself; chown would follow it to the slave device.
       // Apart from that owner the setup equals the leftover case, so the refusal must come from
       // the owner.
       lchown(l.c_str(), 65534, 65534);
       close(open(TLinkFile::LockPath(l).c_str(), O_CREAT | O_WRONLY, 0600));
     },
     false, "another user", true},
    {"lock_of_another_user",
     [](const TDir&, const std::string& l, const TForeignPty&) {
       // No link is placed here: the lock file's owner alone has to cause the refusal.
       const std::string lock = TLinkFile::LockPath(l);
       close(open(lock.c_str(), O_CREAT | O_WRONLY, 0600));
       chown(lock.c_str(), 65534, 65534);
     },
     false, "not a lock file of yours", true},
    {"world_writable_directory",
     [](const TDir& d, const std::string&, const TForeignPty&) { chmod(d.Path().c_str(), 0777); }, false,
     "no sticky bit"},
    {"sticky_shared_directory",
     [](const TDir& d, const std::string&, const TForeignPty&) { chmod(d.Path().c_str(), 01777); }, true, ""},
};

class LinkPlacement : public ::testing::TestWithParam<TPlacement> {};

TEST_P(LinkPlacement, ReplacesOnlyWhatItMayAndSaysWhy) {
  const TPlacement& p = GetParam();
  if (p.needs_root && geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
  TDir dir;
  TForeignPty other;
  const std::string link = dir / "lcd";
  p.place(dir, link, other);
  const std::string before = Target(link);
  std::string error;
  // The target is plain link text here; no such device has to exist.
  auto made = TLinkFile::Make(link, "/dev/pts/ours", &error);
  ASSERT_EQ(made != nullptr, p.replaced) << error;
  if (p.replaced) {
    EXPECT_EQ(Target(link), "/dev/pts/ours");
    made.reset();
    // symlink_status looks at the link itself. A check that follows it would report a dangling
    // link as missing and so pass even if the link were still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link outlived its owner";
    EXPECT_FALSE(fs::exists(TLinkFile::LockPath(link)));
  } else {
    EXPECT_NE(error.find(p.reason), std::string::npos) << error;
    EXPECT_EQ(Target(link), before) << "something was replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(WhatStandsThere, LinkPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// A second emulator on the same name finds the first one's lock held.
TEST(LinkFile, LiveLinkOfAnotherRunIsLeftAlone) {
  TDir dir;
  const std::string link = dir / "lcd";
  std::string error;
  auto first = TLinkFile::Make(link, "/dev/pts/first", &error);
  ASSERT_TRUE(first) << error;
  auto second = TLinkFile::Make(link, "/dev/pts/second", &error);
  EXPECT_FALSE(second);
  // Both attempts run in this process, so the holder's pid in the message is our own.
  EXPECT_NE(error.find("in use by another running emulator (pid " + std::to_string(getpid())), std::string::npos)
      << error;
  EXPECT_EQ(Target(link), "/dev/pts/first");
  // The failed second attempt must not take the first one's lock file with it.
  EXPECT_TRUE(fs::exists(TLinkFile::LockPath(link)));
}

[[noreturn]] void Throw() { throw std::runtime_error("nobody catches this"); }
// The child runs inside a gtest body, where gtest would by default catch a plain throw and go on.
// An exception that leaves a noexcept function calls std::terminate instead, which is the ending
// wanted here.
void ThrowPastNoexcept() noexcept { Throw(); }

// How a child holding a virtual port with a link ends, and whether the link is gone after.
struct TEnding {
  const char* name;
  void (*end)();
  bool removed;
};

// std::exit does not unwind the child's local port object, so its destructor cannot be what
// removes the link there. SIGKILL cannot be caught, hence the one false.
const TEnding kEndings[] = {
    {"exit", [] { std::exit(1); }, true},
    {"abort", [] { std::abort(); }, true},
    {"segfault", [] { raise(SIGSEGV); }, true},
    {"uncaught_exception", [] { ThrowPastNoexcept(); }, true},
    {"sigterm_unhandled", [] { raise(SIGTERM); }, true},
    {"sigkill", [] { raise(SIGKILL); }, false},
};

class LinkAfterExit : public ::testing::TestWithParam<TEnding> {};

TEST_P(LinkAfterExit, IsRemovedWheneverCodeCanRun) {
  const TEnding& e = GetParam();
  TDir dir;
  const std::string link = dir / "lcd";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto pty = TPtyLink::Create(link, &error);
    // 99 means the port could not be made, 98 below that the ending returned. _exit skips exit
    // handlers, and the parent rejects both codes so that neither passes for a real ending.
    if (!pty) _exit(99);
    e.end();
    _exit(98);
  }
  int status = 0;
  // The link is looked at after the child has fully ended, so its cleanup cannot race with the
  // check.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 98) << "status " << status;
  EXPECT_EQ(!fs::exists(fs::symlink_status(link)), e.removed);
  if (!e.removed) {
    // What a SIGKILL leaves is recognised as a leftover and replaced by the next run.
    std::string error;
    auto next = TPtyLink::Create(link, &error);
    ASSERT_TRUE(next) << error;
    EXPECT_EQ(Target(link), next->SlavePath());
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, LinkAfterExit, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
