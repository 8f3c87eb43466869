// glimr-relay: joins a virtual port or a TCP listener (the links library's, as glimrw offers them) to
// DOSBox's nullmodem, which connects to it as a client in its non-transparent mode. A host that comes
// and goes then shows on glimrd's modem lines as on a null-modem cable: the host's presence goes to
// DOSBox as the peer's DTR and RTS (FF 03 while a host is there, FF 00 when it has gone), which DOSBox
// shows as DSR and CTS; data bytes FF are doubled both ways, as that mode has them.
//
//   glimr-relay --dosbox PORT (--pty LINK | --listen [ADDR:]PORT)
//
// Prints the host side's address ("virtual port: /dev/pts/N", "listening: 127.0.0.1:N") on standard
// output, then relays until DOSBox goes or a signal ends it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "links/pty_link.h"
#include "links/tcp_link.h"

namespace {

constexpr uint8_t kEscape = 0xFF;          // FF FF: a data byte FF; FF xx: the peer's modem lines
constexpr uint8_t kLinesUp = 0x03;         // DTR and RTS on: DOSBox raises DSR and CTS
constexpr uint8_t kLinesDown = 0x00;
constexpr size_t kDosboxRoom = 64 * 1024;  // bytes waiting for DOSBox before the host is read no more
constexpr int kLongestWaitMs = 200;

volatile sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: glimr-relay --dosbox PORT (--pty LINK | --listen [ADDR:]PORT)\n");
  return 2;
}

int ListenForDosbox(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never beyond this machine
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What DOSBox sends: data, with FF FF for a data byte FF and FF xx for its own DTR and RTS (dropped).
class TDosboxReader {
 public:
  template <typename TByte>
  void Take(const uint8_t* data, size_t size, TByte&& byte) {
    for (size_t i = 0; i < size; ++i) {
      if (escaped_) {
        escaped_ = false;
        if (data[i] == kEscape) byte(kEscape);
      } else if (data[i] == kEscape) {
        escaped_ = true;
      } else {
        byte(data[i]);
      }
    }
  }

 private:
  bool escaped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  int dosboxPort = -1;
  std::string ptyLink, listen;
  bool pty = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--dosbox") {
      uint64_t n = 0;
      if (!ParseWholeNumber(value, 65535, n) || n < 1) return Usage();
      dosboxPort = static_cast<int>(n);
    } else if (name == "--pty") {
      pty = true;
      ptyLink = value;
    } else if (name == "--listen") {
      listen = value;
    } else {
      return Usage();
    }
  }
  if (argc % 2 != 1 || dosboxPort < 0 || pty == !listen.empty()) return Usage();

  struct sigaction action {};
  action.sa_handler = OnSignal;  // no SA_RESTART: poll() returns at once
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const int listener = ListenForDosbox(dosboxPort);
  if (listener < 0) {
    std::fprintf(stderr, "glimr-relay: cannot listen on 127.0.0.1:%d for DOSBox: %s\n", dosboxPort, std::strerror(errno));
    return 2;
  }
  std::string error, warning;
  std::unique_ptr<TLink> host;
  std::string announcement;
  if (pty) {
    auto link = TPtyLink::Create(ptyLink, &error);
    if (link) announcement = "virtual port: " + link->SlavePath();
    host = std::move(link);
  } else {
    auto link = TTcpLink::Create(listen, TTcpOptions{}, &error, &warning);
    if (link) announcement = "listening: " + link->Address();
    host = std::move(link);
  }
  if (!host || !host->Open()) {
    std::fprintf(stderr, "glimr-relay: %s\n", error.empty() ? "cannot start the link" : error.c_str());
    return 2;
  }
  if (!warning.empty()) std::fprintf(stderr, "glimr-relay: warning: %s\n", warning.c_str());
  std::printf("%s\n", announcement.c_str());
  std::fflush(stdout);

  auto present = [&] { return host->HasHost(); };
  // Escaped bytes and line changes, in the order they happened: a host's bytes go after the line-down
  // of the one before and after its own line-up.
  std::string toDosbox;
  int dosbox = -1;
  bool shownUp = false;  // what DOSBox was last told of the lines
  auto lines = [&](bool up) {
    toDosbox += static_cast<char>(kEscape);
    toDosbox += static_cast<char>(up ? kLinesUp : kLinesDown);
    shownUp = up;
  };
  host->SetReceive([&](const uint8_t* data, uint32_t size) {
    if (!shownUp) lines(true);
    for (uint32_t i = 0; i < size; ++i) {
      toDosbox += static_cast<char>(data[i]);
      if (data[i] == kEscape) toDosbox += static_cast<char>(kEscape);
    }
  });
  // Called after the old host's last bytes were delivered and before the next one's first: the drop
  // goes between them, and a host already back shows as a drop and a rise, so glimrd sees the change.
  host->SetHostChange([&] {
    if (dosbox < 0) return;
    if (shownUp) lines(false);
    if (present()) lines(true);
  });

  TDosboxReader reader;
  while (!Stop) {
    std::vector<pollfd> polls;
    if (dosbox < 0) {
      polls.push_back({listener, POLLIN, 0});
    } else {
      polls.push_back({dosbox, static_cast<short>(POLLIN | (toDosbox.empty() ? 0 : POLLOUT)), 0});
    }
    // The host is read only while DOSBox takes what it sent: a fast host waits, as on a real line.
    const bool readHost = dosbox >= 0 && toDosbox.size() < kDosboxRoom;
    if (readHost)
      for (int fd : host->WatchedFds()) polls.push_back({fd, POLLIN, 0});
    int timeout = kLongestWaitMs;
    const int timer = host->TimerMs();
    if (timer >= 0 && timer < timeout) timeout = timer;
    if (poll(polls.data(), polls.size(), timeout) < 0 && errno != EINTR) break;

    if (dosbox < 0 && (polls[0].revents & POLLIN)) {
      dosbox = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (dosbox >= 0) {
        const int on = 1;
        setsockopt(dosbox, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        lines(present());
      }
      continue;
    }
    if (dosbox >= 0 && (polls[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t block[4096];
      const ssize_t n = read(dosbox, block, sizeof block);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;  // DOSBox has ended
      // Replies go to the host that is there; none is kept for the next one.
      if (n > 0) reader.Take(block, static_cast<size_t>(n), [&](uint8_t b) { if (present()) host->SendByte(b); });
    }
    if (dosbox >= 0 && (polls[0].revents & POLLOUT) && !toDosbox.empty()) {
      const ssize_t n = write(dosbox, toDosbox.data(), toDosbox.size());
      if (n > 0) toDosbox.erase(0, static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    for (size_t i = 1; i < polls.size(); ++i)
      if (polls[i].revents) host->Service(polls[i].fd);
    if (host->TimerMs() == 0) host->OnTimer();
    if (dosbox >= 0 && present() != shownUp) lines(present());
  }
  if (dosbox >= 0) close(dosbox);
  close(listener);
  host->Close();
  return 0;
}
