// A host-side link on POSIX without any toolkit: non-blocking fds that a poll() loop or a toolkit's
// socket notifiers watch, bounded reads per event, and replies that never wait on a careless host.
#pragma once
#include <vector>

#include "links/link_core.h"

class TLink : public TLinkCore {
 public:
  // The fds to watch for reading. The set may change in Service or OnTimer (a TCP host came or
  // went): read it again after each call.
  virtual std::vector<int> WatchedFds() const = 0;
  // fd is readable or reports a hang-up or error. Reads at most kLinkReadsPerEvent blocks.
  virtual void Service(int fd) = 0;
  // A host has the line now (a pty's slave open, a TCP connection).
  virtual bool HasHost() const = 0;
  // Milliseconds until OnTimer wants to run; -1 for never.
  virtual int TimerMs() const { return -1; }
  virtual void OnTimer() {}

  // Replies the host has not read yet are dropped where the line still holds them (a pseudo-terminal);
  // what went out on a TCP connection is the host's already.
  virtual void DropUnreadReplies() {}

 protected:
  // The fd replies go to; -1 when there is no host.
  virtual int ReplyFd() const = 0;
  bool HasReplyPath() const override { return ReplyFd() >= 0; }
  TReplyWrite WriteReply(uint8_t byte) override;
  // Reads up to kLinkReadsPerEvent blocks from fd and delivers them. Returns 0 when fd has no more
  // for now (or the budget is spent), 1 at end of file, -1 on an error (errno set).
  int ReadBlocks(int fd);
};

// Sets O_NONBLOCK and FD_CLOEXEC; false with errno on failure.
bool MakeNonBlocking(int fd);
