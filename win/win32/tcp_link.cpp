#include "win/win32/tcp_link.h"

#include <ws2tcpip.h>

#include "links/listen_address.h"
#include "win/win32/util.h"

namespace {

constexpr UINT kSocketMessage = WM_APP + 2;
constexpr wchar_t kMessageClass[] = L"GlimrTcpLink";
constexpr UINT_PTR kNextHostTimer = kIdleDropTimer + 1;

union TSockAddr {
  sockaddr any;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

// The numeric address of the grammar's ADDR, and the address as shown ("127.0.0.1:5000", "[::1]:5000").
bool Resolve(const TListenAddress& parts, TSockAddr& a, int& size) {
  a = {};
  if (inet_pton(AF_INET, parts.host.c_str(), &a.v4.sin_addr) == 1) {
    a.v4.sin_family = AF_INET;
    a.v4.sin_port = htons(parts.port);
    size = sizeof a.v4;
    return true;
  }
  if (inet_pton(AF_INET6, parts.host.c_str(), &a.v6.sin6_addr) == 1) {
    a.v6.sin6_family = AF_INET6;
    a.v6.sin6_port = htons(parts.port);
    size = sizeof a.v6;
    return true;
  }
  return false;
}

std::string Show(const TSockAddr& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  const bool v6 = a.any.sa_family == AF_INET6;
  if (v6) {
    inet_ntop(AF_INET6, &a.v6.sin6_addr, text, sizeof text);
  } else {
    inet_ntop(AF_INET, &a.v4.sin_addr, text, sizeof text);
  }
  std::string shown = v6 ? "[" : "";
  shown += text;
  shown += v6 ? "]:" : ":";
  shown += std::to_string(ntohs(v6 ? a.v6.sin6_port : a.v4.sin_port));
  return shown;
}

}  // namespace

std::unique_ptr<TTcpListenLink> TTcpListenLink::Create(const std::string& address, std::string* error) {
  TListenAddress parts;
  if (!SplitListenAddress(address, parts, error)) return nullptr;
  TSockAddr a{};
  int size = 0;
  if (!Resolve(parts, a, size)) {
    *error = BadListenHost(address);
    return nullptr;
  }
  std::unique_ptr<TTcpListenLink> link(new TTcpListenLink);
  link->messageWindow_ = MakeMessageWindow(kMessageClass, &TTcpListenLink::MessageProc, link.get());
  if (!link->messageWindow_) {
    *error = "cannot make the listener's message window";
    return nullptr;
  }
  link->listener_ = socket(a.any.sa_family, SOCK_STREAM, IPPROTO_TCP);
  // Exclusive: a second program cannot take over the port while this one listens.
  BOOL exclusive = TRUE;
  setsockopt(link->listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  if (link->listener_ == INVALID_SOCKET || bind(link->listener_, &a.any, size) != 0 ||
      listen(link->listener_, SOMAXCONN) != 0 ||
      WSAAsyncSelect(link->listener_, link->messageWindow_, kSocketMessage, FD_ACCEPT) != 0) {
    *error = address + ": cannot listen (error " + std::to_string(WSAGetLastError()) + ")";
    return nullptr;
  }
  TSockAddr bound{};
  int boundSize = sizeof bound;
  getsockname(link->listener_, &bound.any, &boundSize);
  link->address_ = Show(bound);
  return link;
}

TTcpListenLink::~TTcpListenLink() {
  if (next_ != INVALID_SOCKET) closesocket(next_);
  next_ = INVALID_SOCKET;
  Drop();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (messageWindow_) DestroyWindow(messageWindow_);
}

LRESULT CALLBACK TTcpListenLink::MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSocketMessage || (message == WM_TIMER && (wParam == kIdleDropTimer || wParam == kNextHostTimer))) {
    auto* link = MessageWindowOwner<TTcpListenLink>(window);
    if (!link) return 0;
    if (message == WM_TIMER && wParam == kIdleDropTimer) {
      link->CheckIdleDrop();
    } else if (message == WM_TIMER) {
      KillTimer(window, kNextHostTimer);
      if (link->host_ != INVALID_SOCKET && link->next_ != INVALID_SOCKET) link->ReadToEnd();
    } else {
      link->OnSocketEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam));
    }
    ScheduleIdleDrop(window, *link);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TTcpListenLink::OnSocketEvent(SOCKET socket, int event) {
  if (socket == listener_ && event == FD_ACCEPT) {
    Accept();
    return;
  }
  if (socket != host_ || host_ == INVALID_SOCKET) return;  // a message about a socket already dropped
  if (event == FD_READ) {
    // One read per event: Winsock posts FD_READ again while data remain, so the window's other
    // events keep flowing under a continuous stream. A waiting next host is decided once it is read.
    if (ReadOnce() && next_ != INVALID_SOCKET) DecideNext();
  } else if (event == FD_CLOSE) {
    // What the host sent before it closed is its own: read to the end before the change.
    ReadToEnd();
  }
}

void TTcpListenLink::Accept() {
  // While a connection waits for the host's end, later ones wait in the backlog (accept re-enables FD_ACCEPT).
  if (next_ != INVALID_SOCKET) return;
  SOCKET s = accept(listener_, nullptr, nullptr);
  if (s == INVALID_SOCKET) return;
  if (host_ == INVALID_SOCKET) {
    Take(s);
    return;
  }
  // Is the host still there? Only its own stream says: what it sent, then its end.
  next_ = s;
  WSAAsyncSelect(next_, messageWindow_, 0, 0);  // not read before it is the host
  nextSince_ = GetTickCount64();
  ReadToEnd();
}

void TTcpListenLink::Take(SOCKET s) {
  host_ = s;
  HostArrived();
  ++counters_.hosts;
  HostChanged();  // the last host's half-sent command is not this one's
  BOOL noDelay = TRUE;
  setsockopt(host_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  WSAAsyncSelect(host_, messageWindow_, kSocketMessage, FD_READ | FD_CLOSE);
  // It may have sent, or gone, before it was watched.
  ReadOnce();
}

bool TTcpListenLink::ReadOnce() {
  uint8_t block[kLinkBlockSize];
  const int n = recv(host_, reinterpret_cast<char*>(block), sizeof block, 0);
  if (n > 0) {
    Deliver(block, static_cast<size_t>(n));  // dropped while closed
    return false;
  }
  if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
    Drop();
    return false;
  }
  return true;  // nothing more for now
}

void TTcpListenLink::ReadToEnd() {
  for (int round = 0; host_ != INVALID_SOCKET; ++round) {
    if (ReadOnce()) {
      if (next_ != INVALID_SOCKET) DecideNext();
      return;
    }
    // A host that never stops: the rest comes with its next FD_READ.
    if (round == kLinkPurgeRounds) return;
  }
}

void TTcpListenLink::DecideNext() {
  const ULONGLONG waited = GetTickCount64() - nextSince_;
  if (waited < kLinkNextHostGraceMs) {
    SetTimer(messageWindow_, kNextHostTimer, static_cast<UINT>(kLinkNextHostGraceMs - waited), nullptr);
    return;
  }
  // One host at a time: a second one, while the first is live, is turned away.
  KillTimer(messageWindow_, kNextHostTimer);
  closesocket(next_);
  next_ = INVALID_SOCKET;
  ++counters_.hostsRefused;
  Accept();
}

void TTcpListenLink::Drop() {
  if (host_ == INVALID_SOCKET) return;
  closesocket(host_);
  host_ = INVALID_SOCKET;
  HostGone();
  HostChanged();
  if (next_ != INVALID_SOCKET) {
    KillTimer(messageWindow_, kNextHostTimer);
    const SOCKET s = next_;
    next_ = INVALID_SOCKET;
    Take(s);
  }
  if (host_ == INVALID_SOCKET || next_ == INVALID_SOCKET) Accept();
}

bool TTcpListenLink::Open() {
  if (open_) return true;
  // Bounded, for a host that never stops sending.
  uint8_t discard[kLinkBlockSize];
  for (int round = 0; round < kLinkPurgeRounds && host_ != INVALID_SOCKET; ++round) {
    const int n = recv(host_, reinterpret_cast<char*>(discard), sizeof discard, 0);
    if (n > 0) continue;
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Drop();
    break;
  }
  MarkOpen();
  return true;
}

TReplyWrite TTcpListenLink::WriteReply(uint8_t byte) {
  const char c = static_cast<char>(byte);
  if (send(host_, &c, 1, 0) == 1) return TReplyWrite::Sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? TReplyWrite::NoRoom : TReplyWrite::Failed;
}
