// What every host-side link has, on any platform and under any toolkit: the block a read hands on,
// delivery only while open, the reply rule that never waits on a careless host, the host rule, the
// counters. The POSIX links (links/link.h), the Qt serial device, the Windows program's COM and TCP
// links and the web page's links are this with their own event source and their own write.
//
// A link of its own: derive from TLinkCore, give Name and Open, and the reply path (HasReplyPath,
// WriteReply, and WaitForRoom where the line can wait); hand what the host sends to Deliver, and call
// HostChanged where a host went or came.
//
// The reply rule: a reply byte that finds no room is dropped, and so are the rest of its block's
// replies, untried; each block tries again. Only a line whose room comes back by itself at its line
// speed waits for it (WaitForRoom: a serial line that takes one byte at a time, the Windows program's
// COM link), at most kLinkReplyWaitMs; once such a wait has given up, the host's later replies are
// never waited for again until a new host comes. A socket or a pseudo-terminal without room holds a
// host that does not read: their links have no WaitForRoom, and the reply is dropped at once.
//
// The host rule: the end of a host is reported (HostChanged) after the last of its bytes is delivered
// and before the first byte of the next host; the receiver drops a half command there, and the link
// drops replies the old host left unread.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t kLinkBlockSize = 2048;  // largest block handed to the receiver
constexpr int kLinkReadsPerEvent = 8;      // blocks read per event, so other events get their turn
constexpr int kLinkPurgeRounds = 64;       // blocks an open discards at most (a host may never stop)
constexpr int kLinkReplyWaitMs = 500;      // the longest wait of a reply for room, where a line waits
// A TCP connection that comes while a host is there waits for that host's end; a host still there with
// nothing more to read this long after it came is live, and the newcomer is turned away.
constexpr int kLinkNextHostGraceMs = 50;

// Calls block(data, n) for data cut into blocks of at most kLinkBlockSize, in order.
template <typename TBlock>
void ForEachLinkBlock(const uint8_t* data, size_t size, TBlock&& block) {
  while (size > 0) {
    const uint32_t n = static_cast<uint32_t>(size < kLinkBlockSize ? size : kLinkBlockSize);
    block(data, n);
    data += n;
    size -= n;
  }
}

struct TLinkCounters {
  uint64_t bytesIn = 0;         // bytes handed to the receiver
  uint64_t bytesDropped = 0;    // bytes read while closed (a stopped line loses them)
  uint64_t repliesSent = 0;
  uint64_t repliesDropped = 0;  // replies that found no room, or no host
  uint64_t hosts = 0;           // hosts that came (pty opens, TCP connections)
  uint64_t hostsRefused = 0;    // TCP connections turned away while one was active
  uint64_t hostsIdleDropped = 0;
};

// What one write of a reply byte did.
enum class TReplyWrite { Sent, NoRoom, Failed };

class TLinkCore {
 public:
  using TReceive = std::function<void(const uint8_t* data, uint32_t size)>;
  using THostChange = std::function<void()>;

  TLinkCore() = default;
  virtual ~TLinkCore() = default;
  TLinkCore(const TLinkCore&) = delete;
  TLinkCore& operator=(const TLinkCore&) = delete;

  // The port's text in a list ("/dev/pts/3", "127.0.0.1:5000", "COM3").
  virtual std::string Name() const = 0;
  // The line speed of the next Open, where the link is a serial line (a pty or a socket has none).
  virtual void SetLineSpeed(uint32_t /*baudRate*/) {}
  // Starts delivery; what waited in either direction is discarded first. False when the line
  // cannot be had; it is then left closed.
  virtual bool Open() = 0;
  // Stops delivery; what the host sends is still read and dropped, so a host is never held up.
  virtual void Close() { open_ = false; }
  bool IsOpen() const { return open_; }

  // One reply byte, by the reply rule above: never more than one wait on a host that does not read.
  void SendByte(uint8_t byte);

  void SetReceive(TReceive receive) { receive_ = std::move(receive); }
  // Called when a host went away or a new one came, after what the old one sent was delivered:
  // the receiver drops a half-received command. The link itself drops unread replies.
  void SetHostChange(THostChange hostChange) { hostChange_ = std::move(hostChange); }
  const TLinkCounters& Counters() const { return counters_; }

  // --idle-drop: a host that has sent nothing for ms is taken as gone (0, the default: never). A TCP
  // host's connection is closed; on a serial device, where nothing else may tell (no modem lines, or
  // the host keeps them up), the next byte is a new host's.
  void SetIdleDropMs(int ms) { idleDropMs_ = ms; }
  // Milliseconds until the idle drop is due (0: now); -1 when none is (no idle drop, or no host that
  // has not been dropped yet). The link's timer runs CheckIdleDrop then.
  int IdleDropDueMs() const;
  void CheckIdleDrop();

 protected:
  // Hands bytes to the receiver when open (in blocks of at most kLinkBlockSize), else drops them.
  void Deliver(const uint8_t* data, size_t size);
  // True while a block is being handled (a reply may wait inside it): a link whose event source
  // could run again from such a wait keeps its data until the block is done.
  bool Delivering() const { return delivering_; }
  void HostChanged();
  // Opened: no stall is remembered from before.
  void MarkOpen() {
    congested_ = false;
    open_ = true;
  }
  // A host came: the last one's stall is not this one's.
  void ForgetStall() { congested_ = false; }

  // The platform's reply path: is anyone there, one byte without waiting, and a wait of at most ms
  // for room (false: none came, or the link has no way to wait).
  virtual bool HasReplyPath() const = 0;
  virtual TReplyWrite WriteReply(uint8_t byte) = 0;
  virtual bool WaitForRoom(int /*ms*/) { return false; }
  // A host came (the idle time counts from here), or it is gone (nothing to drop any more).
  void HostArrived();
  void HostGone() { idleArmed_ = false; }
  // What an idle drop does: the receiver drops a half command; a TCP link also closes the connection.
  virtual void DropIdleHost() { HostChanged(); }

  bool open_ = false;
  TLinkCounters counters_;

 private:
  bool congested_ = false;       // a wait for room gave up: this host's replies do not wait again
  bool stalledInBlock_ = false;  // a reply of this block found no room: the block's others are dropped unsent
  bool delivering_ = false;
  int idleDropMs_ = 0;
  bool idleArmed_ = false;  // a host has sent something (or come) since the last drop
  std::chrono::steady_clock::time_point lastInput_{};
  TReceive receive_;
  THostChange hostChange_;
};
