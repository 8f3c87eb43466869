/*
 * Runs a link and its simulated host in one thread: each pass polls the link's descriptors, then
 * lets it handle a timeout or the ready ones.
 */
#include "tests/links/pump.h"

#include <poll.h>

#include <chrono>
#include <vector>

void PumpLink(TLink& link, int ms, bool (*done)(TLink&)) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (bool first = true; !(done && done(link)); first = false) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // The first pass runs even with no time left, so a zero duration still polls once.
    if (left <= 0 && !first) return;
    std::vector<pollfd> fds;
    for (int fd : link.WatchedFds()) fds.push_back({fd, POLLIN, 0});
    int wait = left > 0 ? static_cast<int>(left) : 0;
    const int timer = link.TimerMs();
    if (timer >= 0 && timer < wait) wait = timer;
    const int ready = poll(fds.data(), fds.size(), wait);
    if (ready == 0 && timer >= 0) link.OnTimer();
    for (const pollfd& p : fds) {
      if (p.revents) link.Service(p.fd);
    }
  }
}

std::string Queries(int count) {
  std::string s;
  // The split literal ends the hex escape, which would otherwise swallow the 7.
  for (int i = 0; i < count; ++i) s += "\xFE""7";
  return s;
}
