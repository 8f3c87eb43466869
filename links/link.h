// A host-side serial link without any toolkit: non-blocking fds that a poll() loop or a toolkit's
// socket notifiers watch, bounded reads per event, and replies that never wait on a careless host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t kLinkBlockSize = 2048;  // largest block handed to the receiver
constexpr int kLinkReadsPerEvent = 8;      // blocks read per Service call, so other events get their turn

struct TLinkCounters {
  uint64_t bytesIn = 0;         // bytes handed to the receiver
  uint64_t bytesDropped = 0;    // bytes read while closed (a stopped line loses them)
  uint64_t repliesSent = 0;
  uint64_t repliesDropped = 0;  // replies that found no room, or no host
  uint64_t hosts = 0;           // hosts that came (pty opens, TCP connections)
  uint64_t hostsRefused = 0;    // TCP connections turned away while one was active
  uint64_t hostsIdleDropped = 0;
};

class TLink {
 public:
  using TReceive = std::function<void(const uint8_t* data, uint32_t size)>;
  using THostChange = std::function<void()>;

  virtual ~TLink() = default;
  TLink() = default;
  TLink(const TLink&) = delete;
  TLink& operator=(const TLink&) = delete;

  // The fds to watch for reading. The set may change in Service or OnTimer (a TCP host came or
  // went): read it again after each call.
  virtual std::vector<int> WatchedFds() const = 0;
  // fd is readable or reports a hang-up or error. Reads at most kLinkReadsPerEvent blocks.
  virtual void Service(int fd) = 0;
  // Milliseconds until OnTimer wants to run; -1 for never.
  virtual int TimerMs() const { return -1; }
  virtual void OnTimer() {}

  // Starts delivery; what waited in either direction is discarded first.
  virtual bool Open() = 0;
  // Stops delivery; what the host sends is still read and dropped, so a host is never held up.
  virtual void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

  // One reply byte. Never waits on a host that does not read: a reply that finds no room is
  // dropped and counted, and so is every later reply of the same block without another try. At
  // most one short wait (ReplyWaitMs) per stall, so waits cannot pile up.
  void SendByte(uint8_t byte);
  void SetReplyWaitMs(int ms) { replyWaitMs_ = ms; }

  // Replies the host has not read yet are dropped where the line still holds them (a pseudo-terminal);
  // what went out on a TCP connection is the host's already.
  virtual void DropUnreadReplies() {}

  void SetReceive(TReceive receive) { receive_ = std::move(receive); }
  // Called when a host went away or a new one came, after what the old one sent was delivered:
  // the receiver drops a half-received command. The link itself drops unread replies.
  void SetHostChange(THostChange hostChange) { hostChange_ = std::move(hostChange); }
  const TLinkCounters& Counters() const { return counters_; }

 protected:
  // The fd replies go to; -1 when there is no host.
  virtual int ReplyFd() const = 0;
  // Hands bytes to the receiver when open (in blocks of at most kLinkBlockSize), else drops them.
  void Deliver(const uint8_t* data, size_t size);
  void HostChanged();
  // Reads up to kLinkReadsPerEvent blocks from fd and delivers them. Returns 0 when fd has no more
  // for now (or the budget is spent), 1 at end of file, -1 on an error (errno set).
  int ReadBlocks(int fd);

  bool open_ = false;
  bool congested_ = false;  // the last reply found no room: the next ones do not wait
  bool stalledInBlock_ = false;  // a reply of this block found no room: the block's others are dropped unsent
  int replyWaitMs_ = 0;
  TLinkCounters counters_;

 private:
  TReceive receive_;
  THostChange hostChange_;
};

// Sets O_NONBLOCK and FD_CLOEXEC; false with errno on failure.
bool MakeNonBlocking(int fd);
