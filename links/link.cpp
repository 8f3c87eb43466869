/*
 * Moves bytes between a link's descriptors and TLinkCore without waiting: ReadBlocks passes input
 * to Deliver, and WriteReply turns the result of one write into the TReplyWrite that SendByte acts
 * on.
 */
#include "links/link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// F_SETFL and F_SETFD replace the whole flag set, so the old flags are read first and kept.
bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const int fdFlags = fcntl(fd, F_GETFD);
  return fdFlags >= 0 && fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

TReplyWrite TLink::WriteReply(uint8_t byte) {
  const int fd = ReplyFd();
  for (;;) {
    // send() keeps SIGPIPE away on a socket; anything else takes write().
    ssize_t n = send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1) return TReplyWrite::Sent;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? TReplyWrite::NoRoom : TReplyWrite::Failed;
  }
}

int TLink::ReadBlocks(int fd) {
  uint8_t block[kLinkBlockSize];
  // Only successful reads count, so one call delivers at most 8 x 2048 = 16384 bytes; an
  // interrupted read costs no round.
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
