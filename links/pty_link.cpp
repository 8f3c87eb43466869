#include "links/pty_link.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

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
  link->slaveKeep_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (link->slaveKeep_ < 0) {
    *error = Reason(name);
    return nullptr;
  }
  for (int fd : {link->slaveKeep_, link->master_}) {
    termios raw{};
    if (tcgetattr(fd, &raw) != 0) continue;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    tcsetattr(fd, TCSANOW, &raw);
  }
  if (!MakeNonBlocking(link->master_)) {
    *error = Reason("pseudo-terminal");
    return nullptr;
  }
  // Watched after our own open, so every event is a host's.
  link->events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (link->events_ < 0 || inotify_add_watch(link->events_, name, IN_OPEN | IN_CLOSE) < 0) {
    *error = Reason("inotify");
    return nullptr;
  }
  if (!linkPath.empty()) {
    link->linkFile_ = TLinkFile::Make(linkPath, name, error);
    if (!link->linkFile_) return nullptr;
  }
  return link;
}

TPtyLink::~TPtyLink() {
  linkFile_.reset();
  for (int fd : {events_, slaveKeep_, master_}) {
    if (fd >= 0) close(fd);
  }
}

std::vector<int> TPtyLink::WatchedFds() const { return {master_, events_}; }

void TPtyLink::Service(int fd) {
  // Opens and closes first: bytes are only taken once it is known whose they may be.
  ReadEvents();
  // EIO cannot happen while slaveKeep_ is open; nothing else ends the line.
  if (fd == master_) ReadBlocks(master_);
}

void TPtyLink::ReadEvents() {
  alignas(inotify_event) char buffer[4096];
  bool left = false;
  for (;;) {
    const ssize_t n = read(events_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof *e + e->len);
      if (e->mask & IN_OPEN) {
        if (hostOpens_++ == 0) ++counters_.hosts;
      } else if (e->mask & IN_CLOSE) {
        if (hostOpens_ > 0 && --hostOpens_ == 0) left = true;
      }
    }
  }
  if (left) HostLeft();
}

void TPtyLink::HostLeft() {
  // Gone for now: what the host sent before it closed is its own and is handled first. Back
  // already (closed and opened again): what waits may be the new host's, so it stays.
  for (int round = 0; hostOpens_ == 0 && round < kLinkPurgeRounds; ++round) {
    uint8_t block[kLinkBlockSize];
    const ssize_t n = read(master_, block, sizeof block);
    if (n > 0) {
      Deliver(block, static_cast<size_t>(n));
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  // Replies the host never read would reach the next one.
  DropUnreadReplies();
  HostChanged();
}

void TPtyLink::DropUnreadReplies() { tcflush(slaveKeep_, TCIFLUSH); }

void TPtyLink::DiscardInput() {
  tcflush(master_, TCIOFLUSH);
  tcflush(slaveKeep_, TCIOFLUSH);
  uint8_t block[kLinkBlockSize];
  for (int round = 0; round < kLinkPurgeRounds && read(master_, block, sizeof block) > 0; ++round) {
  }
}

bool TPtyLink::Open() {
  if (open_) return true;
  DiscardInput();
  MarkOpen();
  return true;
}
