// The replay tool's live modes: the virtual port or TCP listener of the links library, driven by a plain
// poll() loop, each block fed to the session as it arrives and its replies sent at once.
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>

#include "links/pty_link.h"
#include "links/tcp_link.h"
#include "tools/replay/replay.h"

namespace {

volatile sig_atomic_t StopSignal = 0;
void OnStopSignal(int) { StopSignal = 1; }

// Poll at least this often, so a signal that lands just before poll() is seen soon.
constexpr int kLongestPollMs = 100;
// After the host has gone, what it sent last may still wait in the line: read it for at most this long.
constexpr int kDrainMs = 200;

using TClock = std::chrono::steady_clock;

bool HostPresent(const TLink& link) {
  if (const auto* pty = dynamic_cast<const TPtyLink*>(&link)) return pty->HostOpens() > 0;
  if (const auto* tcp = dynamic_cast<const TTcpLink*>(&link)) return tcp->HasHost();
  return false;
}

// One round of poll() over the link's fds; false when waiting failed.
bool ServiceOnce(TLink& link, int timeoutMs, bool& anyReady, std::string& error) {
  const std::vector<int> fds = link.WatchedFds();
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back({fd, POLLIN, 0});
  const int timer = link.TimerMs();
  if (timer >= 0 && timer < timeoutMs) timeoutMs = timer;
  anyReady = false;
  const int ready = poll(polls.data(), polls.size(), timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return true;
    error = std::string("cannot wait for the host: ") + std::strerror(errno);
    return false;
  }
  for (const pollfd& p : polls) {
    if (p.revents != 0) {
      anyReady = true;
      link.Service(p.fd);
    }
  }
  if (link.TimerMs() == 0) link.OnTimer();
  return true;
}

}  // namespace

int RunLiveSession(const char* program, const TReplayOptions& options, TReplaySession& session, std::string& error) {
  // The link is opened (its purge done) at once after it is made and before it is announced: a host that
  // writes as soon as the link appears must not lose its first bytes to the purge.
  std::unique_ptr<TLink> link;
  std::string announcement;
  std::string warning;
  if (options.pty) {
    auto pty = TPtyLink::Create(options.ptyLink, &error);
    if (!pty) return 2;
    announcement = "virtual port: " + pty->SlavePath();
    link = std::move(pty);
  } else {
    const TTcpOptions tcpOptions{static_cast<int>(options.idleDropSeconds * 1000)};
    auto tcp = TTcpLink::Create(options.listen, tcpOptions, &error, &warning);
    if (!tcp) return 2;
    announcement = "listening: " + tcp->Address();
    link = std::move(tcp);
  }
  TLink& line = *link;
  if (!line.Open()) {
    error = "cannot start the link";
    return 2;
  }

  const TClock::time_point start = TClock::now();
  auto sinceStart = [start] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
  };
  session.Begin();
  line.SetReceive([&session, &line, &sinceStart](const uint8_t* data, uint32_t size) {
    for (uint8_t reply : session.Feed(data, size, sinceStart())) line.SendByte(reply);
  });
  line.SetHostChange([&session, &sinceStart] { session.HostChanged(sinceStart()); });

  struct sigaction action {};
  action.sa_handler = OnStopSignal;  // no SA_RESTART: poll() returns at once
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  if (!warning.empty()) std::cerr << program << ": warning: " << warning << std::endl;
  std::cerr << announcement << std::endl;

  const bool limited = options.forSeconds > 0;
  const TClock::time_point deadline =
      start + std::chrono::milliseconds(static_cast<int64_t>(options.forSeconds * 1000 + 0.5));
  bool ready = false;
  while (!StopSignal) {
    if (options.untilHangup && line.Counters().hosts > 0 && !HostPresent(line)) break;
    int timeout = kLongestPollMs;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
      if (left <= 0) break;
      if (left < timeout) timeout = static_cast<int>(left);
    }
    if (!ServiceOnce(line, timeout, ready, error)) return 2;
  }
  // What the host wrote just before it went, or before the end, is still to be handled.
  const TClock::time_point drainUntil = TClock::now() + std::chrono::milliseconds(kDrainMs);
  do {
    if (!ServiceOnce(line, 0, ready, error)) return 2;
  } while (ready && TClock::now() < drainUntil);
  line.Close();
  return 0;
}
