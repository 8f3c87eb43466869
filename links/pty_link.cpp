#include "links/pty_link.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The slave, opened by the link itself for a moment (its own open is never taken for a host's).
int OpenSlave(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

std::unique_ptr<TPtyLink> TPtyLink::Create(const std::string& linkPath, std::string* error) {
  std::unique_ptr<TPtyLink> link(new TPtyLink);
  link->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (link->master_ < 0) {
    *error = Reason("posix_openpt");
    return nullptr;
  }
  char name[PATH_MAX];
  if (grantpt(link->master_) != 0 || ptsname_r(link->master_, name, sizeof name) != 0) {
    *error = Reason("pseudo-terminal");
    return nullptr;
  }
  // The line is the owner's alone; grantpt leaves it writable by the tty group. Done while the
  // slave is still locked, so nobody else can open it in between.
  if (chmod(name, S_IRUSR | S_IWUSR) != 0) {
    *error = Reason(name);
    return nullptr;
  }
  if (unlockpt(link->master_) != 0) {
    *error = Reason("pseudo-terminal");
    return nullptr;
  }
  link->slavePath_ = name;
  // Raw both ways; the slave keeps its settings after the link's own open is closed, and that close
  // puts the master in the state "no host".
  const int slave = OpenSlave(link->slavePath_);
  if (slave < 0) {
    *error = Reason(name);
    return nullptr;
  }
  for (int fd : {slave, link->master_}) {
    termios raw{};
    if (tcgetattr(fd, &raw) != 0) continue;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    tcsetattr(fd, TCSANOW, &raw);
  }
  close(slave);
  if (!MakeNonBlocking(link->master_)) {
    *error = Reason("pseudo-terminal");
    return nullptr;
  }
  link->edges_ = epoll_create1(EPOLL_CLOEXEC);
  epoll_event watch{};
  watch.events = EPOLLIN | EPOLLET;
  if (link->edges_ < 0 || epoll_ctl(link->edges_, EPOLL_CTL_ADD, link->master_, &watch) != 0) {
    *error = Reason("epoll");
    return nullptr;
  }
  link->ForgetEdges();
  if (!linkPath.empty()) {
    link->linkFile_ = TLinkFile::Make(linkPath, name, error);
    if (!link->linkFile_) return nullptr;
  }
  return link;
}

TPtyLink::~TPtyLink() {
  linkFile_.reset();
  for (int fd : {edges_, master_}) {
    if (fd >= 0) close(fd);
  }
}

// While a host is there the master itself (its bytes, then its hang-up); while none is, the edges,
// since the master reports its hang-up for as long as no slave is open.
std::vector<int> TPtyLink::WatchedFds() const { return {present_ ? master_ : edges_}; }

void TPtyLink::Service(int fd) {
  bool event = false;
  if (fd == edges_) {
    epoll_event e[4];
    event = epoll_wait(edges_, e, 4, 0) > 0;
  }
  Look(event);
}

void TPtyLink::ForgetEdges() {
  epoll_event e[4];
  while (epoll_wait(edges_, e, 4, 0) > 0) {
  }
}

int TPtyLink::TimerMs() const {
  if (present_) return -1;
  const auto since = std::chrono::steady_clock::now() - lookedAt_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms >= kPtySilentHostLookMs ? 0 : static_cast<int>(kPtySilentHostLookMs - ms);
}

void TPtyLink::Look(bool event) {
  lookedAt_ = std::chrono::steady_clock::now();
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, 0) < 0) return;
  if (p.revents & POLLIN) {
    // Bytes are a host's, even one that has gone already: they are handled before its hang-up, and
    // the master keeps reporting them (level) until they are read.
    if (!present_) HostCame();
    ReadBlocks(master_);
    return;
  }
  if (p.revents & (POLLHUP | POLLERR)) {
    if (present_) {
      HostLeft();
    } else if (event) {
      // A host opened and closed without a byte between two looks.
      HostCame();
      HostLeft();
    }
  } else if (!present_) {
    HostCame();  // there, silent so far
  }
}

void TPtyLink::HostCame() {
  present_ = true;
  ++counters_.hosts;
  ForgetStall();
}

void TPtyLink::HostLeft() {
  present_ = false;
  // Replies the host never read would reach the next one.
  DropUnreadReplies();
  HostChanged();
  // The edges that came while a host was there are old news; a host that came meanwhile is looked at now.
  ForgetEdges();
  Look(false);
}

void TPtyLink::DropUnreadReplies() {
  const int slave = OpenSlave(slavePath_);
  if (slave < 0) return;
  tcflush(slave, TCIFLUSH);
  close(slave);
}

bool TPtyLink::Open() {
  if (open_) return true;
  // What waited either way is discarded, as an open purges a serial driver; bounded, for a host
  // that never stops sending.
  tcflush(master_, TCIFLUSH);
  DropUnreadReplies();
  uint8_t block[kLinkBlockSize];
  for (int round = 0; round < kLinkPurgeRounds && read(master_, block, sizeof block) > 0; ++round) {
  }
  ForgetEdges();
  Look(false);
  MarkOpen();
  return true;
}
