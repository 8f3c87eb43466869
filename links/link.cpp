#include "links/link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const int fdFlags = fcntl(fd, F_GETFD);
  return fdFlags >= 0 && fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

namespace {

ssize_t WriteOne(int fd, uint8_t byte) {
  for (;;) {
    // send() keeps SIGPIPE away on a socket; anything else takes write().
    ssize_t n = send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace

void TLink::SendByte(uint8_t byte) {
  const int fd = ReplyFd();
  // A flood of queries that finds the line full costs one try per block, not one per reply.
  if (!open_ || fd < 0 || stalledInBlock_) {
    ++counters_.repliesDropped;
    return;
  }
  ssize_t n = WriteOne(fd, byte);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !congested_ && replyWaitMs_ > 0) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, replyWaitMs_) > 0 && (p.revents & POLLOUT)) n = WriteOne(fd, byte);
  }
  if (n == 1) {
    congested_ = false;
    ++counters_.repliesSent;
  } else {
    congested_ = true;
    stalledInBlock_ = true;
    ++counters_.repliesDropped;
  }
}

void TLink::Deliver(const uint8_t* data, size_t size) {
  if (!open_ || !receive_) {
    counters_.bytesDropped += size;
    return;
  }
  counters_.bytesIn += size;
  while (size > 0) {
    const uint32_t block = static_cast<uint32_t>(std::min<size_t>(size, kLinkBlockSize));
    stalledInBlock_ = false;
    receive_(data, block);
    // A reply sent between blocks (a key the window sends) gets its own try.
    stalledInBlock_ = false;
    data += block;
    size -= block;
  }
}

void TLink::HostChanged() {
  congested_ = false;
  stalledInBlock_ = false;
  if (hostChange_) hostChange_();
}

int TLink::ReadBlocks(int fd) {
  uint8_t block[kLinkBlockSize];
  for (int round = 0; round < kLinkReadsPerEvent;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n > 0) {
      Deliver(block, static_cast<size_t>(n));
      ++round;
      continue;
    }
    if (n == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
  return 0;
}
