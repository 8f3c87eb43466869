#include "files/quote.h"
#include "links/tcp_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "links/listen_address.h"

namespace {

std::string Reason(const std::string& what) { return EscapedText(what) + ": " + std::strerror(errno); }

// sa_family sits at the same place in each member and tells which of v4 and v6 may be read.
union TSockAddr {
  sockaddr any;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

bool IsLoopback(const TSockAddr& a) {
  if (a.any.sa_family == AF_INET) return (ntohl(a.v4.sin_addr.s_addr) >> 24) == 127;
  return IN6_IS_ADDR_LOOPBACK(&a.v6.sin6_addr);
}

std::string Show(const TSockAddr& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.any.sa_family == AF_INET) {
    inet_ntop(AF_INET, &a.v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.v4.sin_port));
  }
  inet_ntop(AF_INET6, &a.v6.sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(ntohs(a.v6.sin6_port));
}

constexpr int kAcceptsPerEvent = 16;
// Connections the system completes before the program takes them: a test suite's hosts that come faster than
// the last one's end is read wait here instead of having their connect retried a second later.
constexpr int kBacklog = 128;

}  // namespace

bool ParseListenAddress(const std::string& text, std::string* host, uint16_t* port, std::string* error) {
  TListenAddress parts;
  if (!SplitListenAddress(text, parts, error)) return false;
  in_addr a4{};
  in6_addr a6{};
  char shown[INET6_ADDRSTRLEN] = {};
  if (inet_aton(parts.host.c_str(), &a4) != 0) {
    inet_ntop(AF_INET, &a4, shown, sizeof shown);
  } else if (inet_pton(AF_INET6, parts.host.c_str(), &a6) == 1) {
    inet_ntop(AF_INET6, &a6, shown, sizeof shown);
  } else {
    *error = BadListenHost(text);
    return false;
  }
  *host = shown;
  *port = parts.port;
  return true;
}

std::unique_ptr<TTcpLink> TTcpLink::Create(const std::string& address, const TTcpOptions& options,
                                           std::string* error, std::string* warning) {
  std::string host;
  uint16_t port = 0;
  if (!ParseListenAddress(address, &host, &port, error)) return nullptr;
  TSockAddr a{};
  socklen_t length = 0;
  if (inet_pton(AF_INET, host.c_str(), &a.v4.sin_addr) == 1) {
    a.v4.sin_family = AF_INET;
    a.v4.sin_port = htons(port);
    length = sizeof a.v4;
  } else {
    inet_pton(AF_INET6, host.c_str(), &a.v6.sin6_addr);
    a.v6.sin6_family = AF_INET6;
    a.v6.sin6_port = htons(port);
    length = sizeof a.v6;
  }
  std::unique_ptr<TTcpLink> link(new TTcpLink);
  link->SetIdleDropMs(options.idleDropMs);
  link->listener_ = socket(a.any.sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (link->listener_ < 0) {
    *error = Reason(address);
    return nullptr;
  }
  const int on = 1;
  setsockopt(link->listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (a.any.sa_family == AF_INET6) setsockopt(link->listener_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(link->listener_, &a.any, length) != 0 || listen(link->listener_, kBacklog) != 0) {
    *error = Reason(address);
    return nullptr;
  }
  TSockAddr bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(link->listener_, &bound.any, &boundLength);
  link->address_ = Show(bound);
  if (warning && !IsLoopback(bound)) {
    *warning = "listening on " + link->address_ +
               " reaches beyond this machine: any host that can connect can drive the display";
  }
  return link;
}

TTcpLink::~TTcpLink() {
  for (int fd : {next_, host_, listener_}) {
    if (fd >= 0) close(fd);
  }
}

std::vector<int> TTcpLink::WatchedFds() const {
  // While a connection waits, the listener is not read: later ones wait in its backlog.
  if (next_ >= 0) return {host_};
  if (host_ >= 0) return {listener_, host_};
  return {listener_};
}

void TTcpLink::Service(int fd) {
  if (fd == listener_ && next_ < 0) {
    Accept();
  } else if (fd == host_ && host_ >= 0) {
    ReadHost();
  }
}

void TTcpLink::Accept() {
  for (int round = 0; round < kAcceptsPerEvent && next_ < 0; ++round) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (host_ < 0) {
      TakeHost(fd);
      continue;
    }
    // Is the host still there? Only its own stream says: what it sent, then its end.
    next_ = fd;
    nextSince_ = TClock::now();
    ReadHost();
  }
}

void TTcpLink::TakeHost(int fd) {
  host_ = fd;
  const int on = 1;
  setsockopt(host_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  HostArrived();
  ++counters_.hosts;
  HostChanged();
}

void TTcpLink::ReadHost() {
  const int end = ReadBlocks(host_);
  if (end != 0) {
    DropHost();
  } else if (next_ >= 0) {
    DecideNext();
  }
}

void TTcpLink::DecideNext() {
  pollfd p{host_, POLLIN, 0};
  if (poll(&p, 1, 0) != 0) return;  // more to read (or its end): the next read decides
  if (TClock::now() - nextSince_ < std::chrono::milliseconds(kLinkNextHostGraceMs)) return;
  // One host at a time: a second one, while the first is live, is turned away.
  close(next_);
  next_ = -1;
  ++counters_.hostsRefused;
}

void TTcpLink::DropHost() {
  close(host_);
  host_ = -1;
  HostGone();
  HostChanged();
  if (next_ >= 0) {
    const int fd = next_;
    next_ = -1;
    TakeHost(fd);
  }
}

int TTcpLink::TimerMs() const {
  int ms = IdleDropDueMs();
  if (next_ >= 0) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - nextSince_).count();
    const int graceMs = waited >= kLinkNextHostGraceMs ? 0 : static_cast<int>(kLinkNextHostGraceMs - waited);
    if (ms < 0 || graceMs < ms) ms = graceMs;
  }
  return ms;
}

void TTcpLink::OnTimer() {
  if (next_ >= 0) ReadHost();
  CheckIdleDrop();
}

bool TTcpLink::Open() {
  if (open_) return true;
  // What a host sent before the open is discarded, as an open purges a serial driver. Bounded,
  // for a host that never stops sending.
  Accept();
  for (int round = 0; round < kLinkPurgeRounds && host_ >= 0; ++round) {
    const uint64_t before = counters_.bytesDropped;
    ReadHost();
    if (counters_.bytesDropped == before) break;
  }
  MarkOpen();
  return true;
}
