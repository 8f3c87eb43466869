#include "win/qt/serial_links.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

using TClock = std::chrono::steady_clock;

int RemainingMs(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

QString ErrnoText(const char* what) { return QString("%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno))); }

}  // namespace

// ---- serial device ----

TDevicePortLink::TDevicePortLink(const QString& path, const QString& name)
    : path_(path), name_(name.isEmpty() ? path : name) {
  port_.setPortName(path_);
  port_.setReadBufferSize(0);
  connect(&port_, &QSerialPort::readyRead, this, &TDevicePortLink::ReadAvailable);
  connect(&port_, &QSerialPort::errorOccurred, this, &TDevicePortLink::OnError);
}

std::string TDevicePortLink::Name() const { return name_.toStdString(); }

bool TDevicePortLink::Open(uint32_t baudRate) {
  if (port_.isOpen()) return true;
  port_.setBaudRate(static_cast<qint32>(baudRate));
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    port_.clearError();
    return false;
  }
  // A pseudo-terminal has no modem lines: these fail there and are of no consequence. On a UART
  // the driver raises RTS at open, so it is dropped explicitly.
  if (!port_.setDataTerminalReady(true)) port_.clearError();
  if (!port_.setRequestToSend(false)) port_.clearError();
  port_.clear(QSerialPort::AllDirections);
  port_.clearError();
  return true;
}

void TDevicePortLink::Close() {
  if (port_.isOpen()) port_.close();
}

bool TDevicePortLink::IsOpen() const { return port_.isOpen(); }

void TDevicePortLink::SendByte(uint8_t byte) {
  if (!port_.isOpen()) return;
  if (port_.bytesToWrite() >= kInBufSize) {
    port_.waitForBytesWritten(kOutputTimeoutMs);
    if (!port_.isOpen() || port_.bytesToWrite() >= kInBufSize) return;
  }
  const char c = static_cast<char>(byte);
  port_.write(&c, 1);
  port_.flush();
}

void TDevicePortLink::ReadAvailable() {
  // A reply send that waits may let the port announce more data: the loop below takes it.
  if (Delivering()) return;
  uint8_t block[kInBufSize];
  while (port_.isOpen() && port_.bytesAvailable() > 0) {
    const qint64 n = port_.read(reinterpret_cast<char*>(block), sizeof block);
    if (n <= 0) break;
    Deliver(block, static_cast<size_t>(n));
  }
}

void TDevicePortLink::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError) return;
  // The device went away (adapter unplugged, the far end of a pty closed): the port would report
  // it again at once for as long as it stays open.
  if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen()) {
    port_.close();
  }
  port_.clearError();
}

// ---- virtual port ----

std::unique_ptr<TVirtualPortLink> TVirtualPortLink::Create(const QString& linkPath, QString* error) {
  std::unique_ptr<TVirtualPortLink> link(new TVirtualPortLink);
  link->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (link->master_ < 0) {
    *error = ErrnoText("posix_openpt");
    return nullptr;
  }
  char name[PATH_MAX];
  if (grantpt(link->master_) != 0 || ptsname_r(link->master_, name, sizeof name) != 0) {
    *error = ErrnoText("pseudo-terminal");
    return nullptr;
  }
  // The line is the owner's alone; grantpt leaves it writable by the tty group. Done while the
  // slave is still locked, so nobody else can open it in between.
  if (chmod(name, S_IRUSR | S_IWUSR) != 0) {
    *error = ErrnoText(name);
    return nullptr;
  }
  if (unlockpt(link->master_) != 0) {
    *error = ErrnoText("pseudo-terminal");
    return nullptr;
  }
  link->slavePath_ = QString::fromLocal8Bit(name);
  link->slaveKeep_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (link->slaveKeep_ < 0) {
    *error = ErrnoText(name);
    return nullptr;
  }

  for (int fd : {link->slaveKeep_, link->master_}) {
    termios raw{};
    if (tcgetattr(fd, &raw) != 0) continue;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, B19200);
    cfsetospeed(&raw, B19200);
    tcsetattr(fd, TCSANOW, &raw);
  }
  fcntl(link->master_, F_SETFL, fcntl(link->master_, F_GETFL) | O_NONBLOCK);

  if (!linkPath.isEmpty()) {
    const QByteArray linkName = linkPath.toLocal8Bit();
    struct stat st {};
    if (lstat(linkName.constData(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        *error = QString("%1 exists and is not a symbolic link").arg(linkPath);
        return nullptr;
      }
      // Only a link left by an earlier run is replaced: one that leads nowhere or to a
      // pseudo-terminal. A link to anything else is somebody's and stays.
      char target[PATH_MAX];
      const ssize_t n = readlink(linkName.constData(), target, sizeof target - 1);
      const QString targetPath = n >= 0 ? QString::fromLocal8Bit(target, static_cast<qsizetype>(n)) : QString();
      struct stat to {};
      const bool dangling = stat(linkName.constData(), &to) != 0 && errno == ENOENT;
      if (!dangling && !targetPath.startsWith("/dev/pts/")) {
        *error = QString("%1 is a symbolic link to %2, not to a pseudo-terminal: not replaced").arg(linkPath, targetPath);
        return nullptr;
      }
      unlink(linkName.constData());
    }
    if (symlink(name, linkName.constData()) != 0) {
      *error = ErrnoText(linkName.constData());
      return nullptr;
    }
    link->linkPath_ = linkPath;
  }

  link->notifier_ = new QSocketNotifier(link->master_, QSocketNotifier::Read, link.get());
  connect(link->notifier_, &QSocketNotifier::activated, link.get(), &TVirtualPortLink::ReadAvailable);
  return link;
}

TVirtualPortLink::~TVirtualPortLink() {
  delete notifier_;
  if (!linkPath_.isEmpty()) {
    const QByteArray linkName = linkPath_.toLocal8Bit();
    char target[PATH_MAX];
    const ssize_t n = readlink(linkName.constData(), target, sizeof target - 1);
    if (n >= 0) {
      target[n] = '\0';
      if (slavePath_ == QString::fromLocal8Bit(target)) unlink(linkName.constData());
    }
  }
  if (slaveKeep_ >= 0) close(slaveKeep_);
  if (master_ >= 0) close(master_);
}

std::string TVirtualPortLink::Name() const { return slavePath_.toStdString(); }

void TVirtualPortLink::Discard() {
  tcflush(master_, TCIOFLUSH);
  tcflush(slaveKeep_, TCIOFLUSH);
  uint8_t block[kInBufSize];
  while (read(master_, block, sizeof block) > 0) {
  }
}

bool TVirtualPortLink::Open(uint32_t /*baudRate: a pseudo-terminal has no line speed*/) {
  if (open_) return true;
  Discard();
  open_ = true;
  notifier_->setEnabled(true);
  return true;
}

// While closed the host's bytes are still read and dropped, as a line without flow control
// would lose them, so a host is never held up by a stopped window.
void TVirtualPortLink::Close() { open_ = false; }

bool TVirtualPortLink::IsOpen() const { return open_; }

void TVirtualPortLink::SendByte(uint8_t byte) {
  if (!open_) return;
  const auto deadline = TClock::now() + std::chrono::milliseconds(kOutputTimeoutMs);
  for (;;) {
    const ssize_t n = write(master_, &byte, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
    const int left = RemainingMs(deadline);
    if (left == 0) return;
    pollfd p{master_, POLLOUT, 0};
    if (poll(&p, 1, left) <= 0) return;
  }
}

void TVirtualPortLink::ReadAvailable() {
  uint8_t block[kInBufSize];
  // A bounded number of reads per notification keeps the window's other events flowing under a
  // continuous stream; the notifier fires again for the rest.
  for (int round = 0; round < 16; ++round) {
    const ssize_t n = read(master_, block, sizeof block);
    if (n > 0) {
      if (open_) Deliver(block, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The line is down (cannot happen while slaveKeep_ is open): stop watching rather than spin.
    notifier_->setEnabled(false);
    return;
  }
}

// ---- loopback TCP listener ----

std::unique_ptr<TTcpListenerLink> TTcpListenerLink::Create(const QString& address, QString* error) {
  QString host = "127.0.0.1";
  QString portText = address;
  const int colon = address.lastIndexOf(':');
  if (colon >= 0) {
    host = address.left(colon);
    portText = address.mid(colon + 1);
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    if (host == "localhost") host = "127.0.0.1";
  }
  bool ok = false;
  const uint port = portText.toUInt(&ok);
  QHostAddress hostAddress;
  if (!ok || port > 65535 || !hostAddress.setAddress(host)) {
    *error = QString("bad listen address %1: expected [ADDR:]PORT").arg(address);
    return nullptr;
  }
  std::unique_ptr<TTcpListenerLink> link(new TTcpListenerLink);
  link->server_ = new QTcpServer(link.get());
  if (!link->server_->listen(hostAddress, static_cast<quint16>(port))) {
    *error = QString("%1: %2").arg(address, link->server_->errorString());
    return nullptr;
  }
  connect(link->server_, &QTcpServer::newConnection, link.get(), &TTcpListenerLink::Accept);
  return link;
}

TTcpListenerLink::~TTcpListenerLink() {
  if (host_) host_->abort();
}

QString TTcpListenerLink::Address() const {
  const QHostAddress a = server_->serverAddress();
  const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? "[" + a.toString() + "]" : a.toString();
  return QString("%1:%2").arg(host).arg(server_->serverPort());
}

std::string TTcpListenerLink::Name() const { return Address().toStdString(); }

namespace {

// The toolkit learns of a closed connection only when it next reads from it; a host that hangs
// up and connects again at once must not find its old connection still counted as active.
bool PeerGone(const QTcpSocket* socket) {
  char c;
  const ssize_t n = recv(static_cast<int>(socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

void TTcpListenerLink::Accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (host_ && PeerGone(host_)) Drop();
    if (host_) {
      // One host at a time: a second one is turned away at once.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    host_ = socket;
    host_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(host_, &QTcpSocket::readyRead, this, &TTcpListenerLink::ReadAvailable);
    connect(host_, &QTcpSocket::disconnected, this, &TTcpListenerLink::Drop);
    ReadAvailable();
  }
}

void TTcpListenerLink::ReadAvailable() {
  if (Delivering()) return;
  uint8_t block[kInBufSize];
  while (host_ && host_->isOpen() && host_->bytesAvailable() > 0) {
    const qint64 n = host_->read(reinterpret_cast<char*>(block), sizeof block);
    if (n <= 0) break;
    if (open_) Deliver(block, static_cast<size_t>(n));
  }
}

void TTcpListenerLink::Drop() {
  if (!host_) return;
  ReadAvailable();
  if (!host_) return;
  host_->disconnect(this);
  host_->deleteLater();
  host_ = nullptr;
}

bool TTcpListenerLink::Open(uint32_t /*baudRate*/) {
  if (open_) return true;
  // What a host sent before the open is discarded, as an open purges a serial driver: while still
  // closed, take the connections that wait to be accepted and read everything the host has sent,
  // both what the toolkit holds and what is still in the socket. Reads while closed drop the bytes.
  server_->waitForNewConnection(0);
  Accept();
  // Bounded, for a host that never stops sending.
  for (int round = 0; round < 64 && host_ && host_->waitForReadyRead(0); ++round) {
  }
  ReadAvailable();
  open_ = true;
  return true;
}

void TTcpListenerLink::Close() { open_ = false; }

bool TTcpListenerLink::IsOpen() const { return open_; }

void TTcpListenerLink::SendByte(uint8_t byte) {
  if (!open_ || !host_) return;
  if (host_->bytesToWrite() >= kInBufSize) {
    host_->waitForBytesWritten(kOutputTimeoutMs);
    if (!host_ || host_->bytesToWrite() >= kInBufSize) return;
  }
  const char c = static_cast<char>(byte);
  host_->write(&c, 1);
  host_->flush();
}
