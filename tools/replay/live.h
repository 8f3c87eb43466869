// The replay tools' live link (--pty, --listen): made, opened and bound to a session, and serviced by a
// poll() loop that may watch more fds beside it (the control mode's standard input).
#pragma once
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "links/link.h"
#include "tools/replay/replay.h"

// Milliseconds since the run's Start: the times of the trace and of the waits.
class TRunClock {
 public:
  uint64_t Ms() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class TLiveLink {
 public:
  // The link of options (Live() must hold), opened at once after it is made, so a host that writes as soon as
  // it appears does not lose its first bytes to the purge. Each block is fed to session as it arrives, its
  // replies sent at once, and arrived(size) called after it; a host change is passed on. Null with a
  // reason in error; warning says when a listener reaches beyond this machine.
  static std::unique_ptr<TLiveLink> Make(const TReplayOptions& options, TReplaySession& session,
                                         const TRunClock& clock, std::string& error, std::string& warning,
                                         std::function<void(uint32_t size)> arrived = {});
  ~TLiveLink();

  // "/dev/pts/N" or "127.0.0.1:N", and the line the live modes announce it with.
  const std::string& Port() const { return port_; }
  std::string Announcement() const;
  bool Pty() const { return pty_; }
  bool HostPresent() const;
  // Hosts that came and have gone again (a TCP host turned away never came).
  uint64_t HostsGone() const;
  TLink& Line() { return *link_; }
  const TLink& Line() const { return *link_; }

 private:
  TLiveLink() = default;
  std::unique_ptr<TLink> link_;
  std::string port_;
  std::string ptyLink_;
  bool pty_ = false;
};

// One round of poll() over extra (revents filled in for the caller) and the link's fds (serviced here,
// with its timer); link may be null. Waits at most timeoutMs (less when the link's timer is due); a
// signal ends the wait early. False with a reason in error when waiting failed.
bool PollLive(TLiveLink* link, int timeoutMs, std::vector<pollfd>& extra, bool& linkReady, std::string& error);

// SIGINT, SIGTERM and SIGHUP ask the run to end (poll returns at once); SIGPIPE is ignored.
void CatchStopSignals();
bool StopRequested();
// Poll at least this often, so a signal that lands just before poll() is seen soon.
constexpr int kLongestPollMs = 100;
