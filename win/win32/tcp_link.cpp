/*
 * Runs a one-client TCP server inside the GUI thread's message loop. Winsock posts accept, read
 * and close events to a message-only window, whose procedure hands them to the link object;
 * received bytes go on to Deliver and replies leave through SendByte. The connection and the open
 * state are independent: a host may connect while the link is closed, and its bytes are then read
 * and thrown away. Winsock must be started before Create, and the creating thread must pump
 * messages for events to arrive.
 */
#include "win/win32/tcp_link.h"

#include <ws2tcpip.h>

#include <cstdlib>

#include "win/win32/util.h"

namespace {

constexpr UINT kSocketMessage = WM_APP + 2;
constexpr wchar_t kMessageClass[] = L"GlimrTcpLink";

bool ParseAddress(const std::string& text, in_addr* address, unsigned* port) {
  std::string host = "127.0.0.1";
  std::string portText = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (host == "localhost") host = "127.0.0.1";
  }
  // At most five digits, so strtoul cannot overflow; a value such as 70000 still gets through here
  // and is stopped by the range check below.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *port = static_cast<unsigned>(std::strtoul(portText.c_str(), nullptr, 10));
  return *port <= 65535 && inet_pton(AF_INET, host.c_str(), address) == 1;
}

}  // namespace

std::unique_ptr<TTcpListenLink> TTcpListenLink::Create(const std::string& address, std::string* error) {
  in_addr host{};
  unsigned port = 0;
  if (!ParseAddress(address, &host, &port)) {
    *error = "bad listen address " + address + ": expected [ADDR:]PORT";
    return nullptr;
  }
  std::unique_ptr<TTcpListenLink> link(new TTcpListenLink);
  // The window keeps a raw pointer to the link, so the link must stay at this heap address until
  // its destructor destroys the window. The early returns below rely on that destructor to release
  // the window and the socket.
  link->messageWindow_ = MakeMessageWindow(kMessageClass, &TTcpListenLink::MessageProc, link.get());
  if (!link->messageWindow_) {
    *error = "cannot make the listener's message window";
    return nullptr;
  }
  link->listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = host;
  a.sin_port = htons(static_cast<u_short>(port));
  // Exclusive: a second program cannot take over the port while this one listens.
  BOOL exclusive = TRUE;
  setsockopt(link->listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  if (link->listener_ == INVALID_SOCKET || bind(link->listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(link->listener_, 4) != 0 ||
      WSAAsyncSelect(link->listener_, link->messageWindow_, kSocketMessage, FD_ACCEPT) != 0) {
    *error = address + ": cannot listen (error " + std::to_string(WSAGetLastError()) + ")";
    return nullptr;
  }
  // Asks for the address actually bound: with port 0 the system has picked the number, and Name
  // must show the real one.
  sockaddr_in bound{};
  int size = sizeof bound;
  getsockname(link->listener_, reinterpret_cast<sockaddr*>(&bound), &size);
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
  link->address_ = std::string(text) + ":" + std::to_string(ntohs(bound.sin_port));
  return link;
}

TTcpListenLink::~TTcpListenLink() {
  Drop();
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (messageWindow_) DestroyWindow(messageWindow_);
}

std::string TTcpListenLink::Name() const { return address_; }

LRESULT CALLBACK TTcpListenLink::MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSocketMessage) {
    auto* link = MessageWindowOwner<TTcpListenLink>(window);
    if (link) link->OnSocketEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Handles events of both sockets, since they share one window message; the socket handle tells
// them apart.
void TTcpListenLink::OnSocketEvent(SOCKET socket, int event) {
  if (socket == listener_ && event == FD_ACCEPT) {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    if (host_ != INVALID_SOCKET) {
      // One host at a time: a second one is turned away at once.
      closesocket(s);
      return;
    }
    host_ = s;
    // A stall belongs to one connection, so the new host gets its own wait for room.
    stalled_ = false;
    HostChanged();  // the last host's half-sent command is not this one's
    BOOL noDelay = TRUE;
    setsockopt(host_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    // An accepted socket inherits the listener's event selection, which is only FD_ACCEPT; without
    // this call no read or close would be reported. It stays non-blocking, which ReadOnce, Open
    // and SendByte depend on.
    WSAAsyncSelect(host_, messageWindow_, kSocketMessage, FD_READ | FD_CLOSE);
    return;
  }
  if (socket != host_ || host_ == INVALID_SOCKET) return;  // a message about a socket already dropped
  if (event == FD_READ) {
    // One read per event: Winsock posts FD_READ again while data remain, so the window's other
    // events keep flowing under a continuous stream.
    ReadOnce();
  } else if (event == FD_CLOSE) {
    Drop();
  }
}

// Reads even while the link is closed, because Winsock posts no further FD_READ until recv has
// been called. Zero bytes means the host closed its side; would-block only means there is nothing
// to read now.
void TTcpListenLink::ReadOnce() {
  uint8_t block[kInBufSize];
  const int n = recv(host_, reinterpret_cast<char*>(block), sizeof block, 0);
  if (n > 0) {
    if (open_) Deliver(block, static_cast<size_t>(n));
    return;
  }
  if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Drop();
}

void TTcpListenLink::Drop() {
  if (host_ == INVALID_SOCKET) return;
  closesocket(host_);
  host_ = INVALID_SOCKET;
  HostChanged();
}

bool TTcpListenLink::Open(uint32_t /*baudRate*/) {
  if (open_) return true;
  // Bounded, for a host that never stops sending.
  uint8_t discard[kInBufSize];
  // Ends at the first would-block, when the backlog is empty, or after 64 blocks. Having no host
  // is no failure: the link opens and waits for one.
  for (int round = 0; round < 64 && host_ != INVALID_SOCKET; ++round) {
    const int n = recv(host_, reinterpret_cast<char*>(discard), sizeof discard, 0);
    if (n > 0) continue;
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) Drop();
    break;
  }
  open_ = true;
  return true;
}

void TTcpListenLink::SendByte(uint8_t byte) {
  if (!open_ || host_ == INVALID_SOCKET) return;
  const char c = static_cast<char>(byte);
  if (send(host_, &c, 1, 0) == 1) {
    stalled_ = false;
    return;
  }
  // Only a full send buffer is worth waiting for. The first such byte may block the GUI thread for
  // up to kOutputTimeoutMs; if that fails, later bytes are counted as dropped without waiting
  // until a send succeeds.
  if (WSAGetLastError() == WSAEWOULDBLOCK && !stalled_) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(host_, &writable);
    timeval timeout{0, kOutputTimeoutMs * 1000};
    if (select(0, nullptr, &writable, nullptr, &timeout) == 1 && send(host_, &c, 1, 0) == 1) return;
    stalled_ = true;
  }
  ++droppedReplies_;
}
