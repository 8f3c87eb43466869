// The virtual port: a pseudo-terminal this program owns, whose slave a host opens as its serial
// device. The slave is the owner's alone before it is unlocked. Whether a host has the slave open is
// the master's own state (it reports a hang-up while no slave is open), so the link needs no file
// watch: while a host is there the master is watched, and while none is, an edge-triggered epoll on
// the master tells of a host's first bytes (a host that opens and stays silent is seen within
// kPtySilentHostLookMs). Each new host starts clean. The kernel keeps no boundary between one host's
// close and the next one's open: a host that comes back before the link has seen it go (a few
// microseconds on an idle machine, kLinkHostGapMs at most) is taken for the same host.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "links/link.h"
#include "links/link_file.h"

constexpr int kPtySilentHostLookMs = 100;

class TPtyLink : public TLink {
 public:
  // Makes the pseudo-terminal, and the symbolic link linkPath to its slave unless linkPath is
  // empty (see TLinkFile for what it replaces). Null with a reason in error on failure.
  static std::unique_ptr<TPtyLink> Create(const std::string& linkPath, std::string* error);
  ~TPtyLink() override;

  const std::string& SlavePath() const { return slavePath_; }
  std::string Name() const override { return slavePath_; }
  // Some host has the slave open now (seen at its first byte, or by the silent host's look).
  bool HasHost() const override { return present_; }

  std::vector<int> WatchedFds() const override;
  void Service(int fd) override;
  int TimerMs() const override;
  void OnTimer() override { Look(false); }
  bool Open() override;
  void DropUnreadReplies() override;

 protected:
  int ReplyFd() const override { return present_ ? master_ : -1; }

 private:
  TPtyLink() = default;
  // Reads what the master holds and the host's presence; event: an edge came while no host was seen.
  void Look(bool event);
  void HostCame();
  void HostLeft();
  void ForgetEdges();

  int master_ = -1;
  int edges_ = -1;  // epoll, edge-triggered on the master: read while no host is seen
  bool present_ = false;
  std::chrono::steady_clock::time_point lookedAt_{};
  std::string slavePath_;
  std::unique_ptr<TLinkFile> linkFile_;
};
