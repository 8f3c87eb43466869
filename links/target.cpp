/*
 * Turns a target's text into a file descriptor and moves bytes through it. OpenTarget judges the
 * text alone and goes either to Connect, which tries each resolved address, or to OpenPath, which
 * checks what the path is before setting up a terminal. Both hand back a non-blocking descriptor
 * that the caller owns and closes. The read and write helpers rely on that mode: they try the call
 * first and use poll only when it would block.
 */
#include "links/target.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/decimal.h"
#include "files/quote.h"
#include "links/link.h"

namespace {

using TClock = std::chrono::steady_clock;

// PORT as every --listen reads it: a whole number, 0 to 65535.
bool WholePort(const std::string& port) {
  uint64_t n = 0;
  return ParseWholeNumber(port, 65535, n);
}

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Part milliseconds are cut
// off, so 0.9 ms left counts as 0.
int LeftMs(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int OpenPath(const std::string& path, const TTargetOptions& options, std::string* error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *error = EscapedText(path) + ": " + std::strerror(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = EscapedText(path) + " is a directory";
    return -1;
  }
  // O_NONBLOCK: a FIFO nobody reads, or a modem line waiting for carrier, must not hold the open.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = EscapedText(path) + ": " + std::strerror(errno);
    return -1;
  }
  // Only a terminal has line settings to change, so with allowFile anything else goes back to the
  // caller as opened.
  if (!isatty(fd)) {
    if (options.allowFile) return fd;
    close(fd);
    const char* kind = S_ISREG(st.st_mode) ? "a regular file" : S_ISFIFO(st.st_mode) ? "a FIFO" : "a device but not a terminal";
    *error = EscapedText(path) + " is " + kind + ", not a serial line (give --file to write into it anyway)";
    return -1;
  }
  termios line{};
  if (tcgetattr(fd, &line) == 0) {
    cfmakeraw(&line);
    // One stop bit, no parity and no RTS/CTS handshake. CLOCAL then makes the line ignore carrier,
    // and CREAD turns the receiver on.
    line.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&line, B19200);
    cfsetospeed(&line, B19200);
    tcsetattr(fd, TCSANOW, &line);
  }
  return fd;
}

int Connect(const std::string& target, const TTargetOptions& options, std::string* error) {
  std::string host;
  std::string port;
  if (!SplitHostPort(target, &host, &port)) {
    *error = EscapedText(target) + ": expected HOST:PORT or [ADDR]:PORT";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    *error = EscapedText(target) + ": " + (status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status));
    return -1;
  }
  // One deadline covers all the addresses of a name. With 5000 ms, a first address that uses 4000
  // leaves 1000 for the second.
  const auto deadline = TClock::now() + std::chrono::milliseconds(options.timeoutMs);
  int fd = -1;
  std::string last = "no address";
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    int result = connect(fd, a->ai_addr, a->ai_addrlen);
    // A non-blocking connect usually reports EINPROGRESS; one that succeeds at once skips the
    // wait.
    if (result != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, LeftMs(deadline));
      int soError = 0;
      socklen_t len = sizeof soError;
      if (ready == 0) {
        errno = ETIMEDOUT;
      } else if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0) {
        // Writable means finished, not connected: SO_ERROR holds the outcome, and goes into errno
        // so that the failure branch below reads every cause from one place.
        errno = soError;
        result = soError == 0 ? 0 : -1;
      }
    }
    if (result != 0) {
      // Taken before close, which may change errno. The last address's reason is the one reported.
      last = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) *error = EscapedText(target) + ": " + last;
  return fd;
}

}  // namespace

// For "[::1]:5000" the "]:" is found at 4, so the host is the three characters from 1 and the port
// starts at 6. The outputs may already be written when a bad port makes this return false.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port) {
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    *host = text.substr(1, close - 1);
    *port = text.substr(close + 2);
    return !host->empty() && WholePort(*port);
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  // An unbracketed IPv6 address is ambiguous: ask for the brackets.
  if (text.find(':') != colon) return false;
  *host = text.substr(0, colon);
  *port = text.substr(colon + 1);
  return WholePort(*port);
}

// A slash rules out a peer unless the text starts with a bracket, so "dir/a:1" is a path, and so
// is a bare "ttyS0" without a colon.
bool IsTcpTarget(const std::string& target) {
  if (target.empty() || target[0] == '/' || target[0] == '.') return false;
  if (target[0] == '[') return true;
  return target.find(':') != std::string::npos && target.find('/') == std::string::npos;
}

int OpenTarget(const std::string& target, const TTargetOptions& options, std::string* error) {
  return IsTcpTarget(target) ? Connect(target, options, error) : OpenPath(target, options, error);
}

// The timeout starts afresh at each wait, so a slow line that keeps taking bytes can run far
// longer in total. On failure, part of the data may already be sent.
bool WriteAll(int fd, const void* data, size_t size, int timeoutMs, std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // program. Terminals and files answer ENOTSOCK and get a plain write.
    ssize_t n = send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, timeoutMs);
      if (ready == 0) {
        *error = "the line took nothing for " + std::to_string(timeoutMs) + " ms";
        return false;
      }
      if (ready < 0 && errno != EINTR) {
        *error = std::strerror(errno);
        return false;
      }
      continue;
    }
    *error = n == 0 ? "the line took nothing" : std::strerror(errno);
    return false;
  }
  return true;
}

// Reads before looking at the clock, so bytes already waiting are returned even with a timeout of
// 0.
ssize_t ReadWithin(int fd, void* data, size_t size, int timeoutMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n > 0) return n;
    // End of line becomes -1, which keeps 0 free to mean a timeout.
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const int left = LeftMs(deadline);
    if (left == 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) < 0 && errno != EINTR) return -1;
  }
}

bool DiscardWaiting(int fd, size_t maxBytes) {
  uint8_t block[kLinkBlockSize];
  while (maxBytes > 0) {
    const ssize_t n = read(fd, block, sizeof block < maxBytes ? sizeof block : maxBytes);
    if (n > 0) {
      maxBytes -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing left to read is the good end; end of line and real errors both give false. Reaching
    // maxBytes gives true below, though more may be waiting.
    return !(n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK));
  }
  return true;
}
