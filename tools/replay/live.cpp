// The replay tool's live modes: the virtual port or TCP listener of the links library, driven by a plain
// poll() loop, each block fed to the session as it arrives and its replies sent at once.
#include "tools/replay/live.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "links/pty_link.h"
#include "links/tcp_link.h"

namespace {

volatile sig_atomic_t StopSignal = 0;
void OnStopSignal(int) { StopSignal = 1; }

// After the host has gone, what it sent last may still wait in the line: read it for at most this long.
constexpr int kDrainMs = 200;

using TClock = std::chrono::steady_clock;

}  // namespace

std::unique_ptr<TLiveLink> TLiveLink::Make(const TReplayOptions& options, TReplaySession& session,
                                           const TRunClock& clock, std::string& error, std::string& warning,
                                           std::function<void(uint32_t size)> arrived) {
  std::unique_ptr<TLiveLink> live(new TLiveLink);
  if (options.pty) {
    auto pty = TPtyLink::Create(options.ptyLink, &error);
    if (!pty) return nullptr;
    live->port_ = pty->SlavePath();
    live->ptyLink_ = options.ptyLink;
    live->pty_ = true;
    live->link_ = std::move(pty);
  } else {
    const TTcpOptions tcpOptions{static_cast<int>(options.idleDropSeconds * 1000)};
    auto tcp = TTcpLink::Create(options.listen, tcpOptions, &error, &warning);
    if (!tcp) return nullptr;
    live->port_ = tcp->Address();
    live->link_ = std::move(tcp);
  }
  TLink& line = *live->link_;
  if (!line.Open()) {
    error = "cannot start the link";
    return nullptr;
  }
  line.SetReceive([&session, &line, &clock, arrived = std::move(arrived)](const uint8_t* data, uint32_t size) {
    for (uint8_t reply : session.Feed(data, size, clock.Ms())) line.SendByte(reply);
    if (arrived) arrived(size);
  });
  line.SetHostChange([&session, &clock] { session.HostChanged(clock.Ms()); });
  return live;
}

TLiveLink::~TLiveLink() {
  if (link_) link_->Close();
}

// As glimrw announces its ports: the virtual port with its link.
std::string TLiveLink::Announcement() const {
  if (!pty_) return "listening: " + port_;
  return "virtual port: " + port_ + (ptyLink_.empty() ? std::string() : " (" + ptyLink_ + ")");
}

uint64_t TLiveLink::HostsGone() const { return Line().Counters().hosts - (HostPresent() ? 1 : 0); }

bool TLiveLink::HostPresent() const { return link_->HasHost(); }

bool PollLive(TLiveLink* live, int timeoutMs, std::vector<pollfd>& extra, bool& linkReady, std::string& error) {
  std::vector<pollfd> polls = extra;
  if (live) {
    for (int fd : live->Line().WatchedFds()) polls.push_back({fd, POLLIN, 0});
    const int timer = live->Line().TimerMs();
    if (timer >= 0 && timer < timeoutMs) timeoutMs = timer;
  }
  linkReady = false;
  for (pollfd& p : extra) p.revents = 0;
  const int ready = poll(polls.data(), polls.size(), timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return true;
    error = std::string("cannot wait for the host: ") + std::strerror(errno);
    return false;
  }
  for (size_t i = 0; i < extra.size(); ++i) extra[i].revents = polls[i].revents;
  if (!live) return true;
  for (size_t i = extra.size(); i < polls.size(); ++i) {
    if (polls[i].revents != 0) {
      linkReady = true;
      live->Line().Service(polls[i].fd);
    }
  }
  if (live->Line().TimerMs() == 0) live->Line().OnTimer();
  return true;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;  // no SA_RESTART: poll() returns at once
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return StopSignal != 0; }

int RunLiveSession(const char* program, const TReplayOptions& options, TReplaySession& session, std::string& error) {
  const TRunClock clock;
  std::string warning;
  session.Begin();
  std::unique_ptr<TLiveLink> live = TLiveLink::Make(options, session, clock, error, warning);
  if (!live) return 2;
  CatchStopSignals();
  if (!warning.empty()) std::cerr << program << ": warning: " << warning << std::endl;
  std::cerr << live->Announcement() << std::endl;

  const bool limited = options.forSeconds > 0;
  const TClock::time_point deadline =
      TClock::now() + std::chrono::milliseconds(static_cast<int64_t>(options.forSeconds * 1000 + 0.5));
  std::vector<pollfd> none;
  bool ready = false;
  while (!StopRequested()) {
    if (options.untilHangup && live->HostsGone() >= options.untilHangup) break;
    int timeout = kLongestPollMs;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
      if (left <= 0) break;
      if (left < timeout) timeout = static_cast<int>(left);
    }
    if (!PollLive(live.get(), timeout, none, ready, error)) return 2;
  }
  // What the host wrote just before it went, or before the end, is still to be handled.
  const TClock::time_point drainUntil = TClock::now() + std::chrono::milliseconds(kDrainMs);
  do {
    if (!PollLive(live.get(), 0, none, ready, error)) return 2;
  } while (ready && TClock::now() < drainUntil);
  return 0;
}
