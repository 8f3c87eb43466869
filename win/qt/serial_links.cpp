#include "win/qt/serial_links.h"

#include <QSocketNotifier>
#include <QTimer>
#include <set>

#ifndef Q_OS_WIN
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

// ---- serial device ----

namespace {

// What the port may hold of the host's bytes before it stops reading the device: the kernel's
// queue keeps the rest, so a flood never grows the program.
constexpr qint64 kDeviceReadBuffer = 4 * kLinkBlockSize;
// How often the modem lines are looked at, where the device has them.
constexpr int kLinesLookMs = 20;

}  // namespace

TDeviceLine::TDeviceLine(const QString& path, const QString& name, int idleDropMs)
    : path_(path), name_(name.isEmpty() ? path : name), idleTimer_(new QTimer(this)), linesTimer_(new QTimer(this)) {
  port_.setPortName(path_);
  port_.setReadBufferSize(kDeviceReadBuffer);
  SetIdleDropMs(idleDropMs);
  idleTimer_->setSingleShot(true);
  connect(idleTimer_, &QTimer::timeout, this, [this] {
    CheckIdleDrop();
    ScheduleIdleDrop();
  });
  linesTimer_->setInterval(kLinesLookMs);
  connect(linesTimer_, &QTimer::timeout, this, &TDeviceLine::LookAtLines);
  connect(&port_, &QSerialPort::readyRead, this, &TDeviceLine::ReadAvailable);
  connect(&port_, &QSerialPort::errorOccurred, this, &TDeviceLine::OnError);
}

void TDeviceLine::ScheduleIdleDrop() {
  const int due = IdleDropDueMs();
  if (due < 0) {
    idleTimer_->stop();
  } else {
    idleTimer_->start(due);
  }
}

// Modem lines are the system's: read through the port's handle, so that a device without them (where
// the query fails) costs one failed call at the open and nothing after.
void TDeviceLine::LookAtLines() {
#ifndef Q_OS_WIN
  const int fd = static_cast<int>(port_.handle());
  int on = 0;
  if (!port_.isOpen() || ioctl(fd, TIOCMGET, &on) != 0) {
    linesTimer_->stop();
    return;
  }
  on &= TIOCM_DSR | TIOCM_CAR;
  bool dropped = (linesOn_ & ~on) != 0;
  serial_icounter_struct counts{};
  if (counted_ && ioctl(fd, TIOCGICOUNT, &counts) == 0) {
    const uint32_t now = static_cast<uint32_t>(counts.dsr + counts.dcd);
    // Off and on again between two looks: two changes, the lines as they were.
    if (now - lineCounts_ >= 2) dropped = true;
    lineCounts_ = now;
  }
  linesOn_ = on;
  if (!dropped) return;
  // What the host sent before its end is its own.
  ReadAvailable();
  HostGone();
  HostChanged();
  ScheduleIdleDrop();
#endif
}

bool TDeviceLine::Open() {
  if (port_.isOpen()) return true;
  port_.setBaudRate(static_cast<qint32>(baudRate_));
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  openError_.clear();
  if (!port_.open(QIODevice::ReadWrite)) {
    // The error handler may have taken the port's error already.
    if (openError_.isEmpty()) openError_ = port_.errorString();
    port_.clearError();
    return false;
  }
  // A pseudo-terminal has no modem lines: these fail there and are of no consequence. On a UART
  // the driver raises RTS at open, so it is dropped explicitly.
  if (!port_.setDataTerminalReady(true)) port_.clearError();
  if (!port_.setRequestToSend(false)) port_.clearError();
  port_.clear(QSerialPort::AllDirections);
  port_.clearError();
  MarkOpen();
#ifndef Q_OS_WIN
  const int fd = static_cast<int>(port_.handle());
  serial_icounter_struct counts{};
  counted_ = ioctl(fd, TIOCGICOUNT, &counts) == 0;
  lineCounts_ = static_cast<uint32_t>(counts.dsr + counts.dcd);
  linesOn_ = 0;
  if (ioctl(fd, TIOCMGET, &linesOn_) == 0) {
    linesOn_ &= TIOCM_DSR | TIOCM_CAR;
    linesTimer_->start();
  }
#endif
  return true;
}

void TDeviceLine::Close() {
  linesTimer_->stop();
  idleTimer_->stop();
  if (port_.isOpen()) port_.close();
  TLinkCore::Close();
}

// The port writes its queue in the background as the line takes it. A full queue means the line
// does not drain (a host that never reads on a pty, a stopped line): there is no room, and no wait
// for it, since more input waits behind the reply.
TReplyWrite TDeviceLine::WriteReply(uint8_t byte) {
  if (port_.bytesToWrite() >= kLinkBlockSize) return TReplyWrite::NoRoom;
  const char c = static_cast<char>(byte);
  return port_.write(&c, 1) == 1 ? TReplyWrite::Sent : TReplyWrite::Failed;
}

void TDeviceLine::ReadAvailable() {
  if (Delivering()) return;
  uint8_t block[kLinkBlockSize];
  // Bounded, so the window's other events get their turn; the port announces the rest again.
  for (int round = 0; round < kLinkReadsPerEvent && port_.isOpen() && port_.bytesAvailable() > 0; ++round) {
    const qint64 n = port_.read(reinterpret_cast<char*>(block), sizeof block);
    if (n <= 0) break;
    Deliver(block, static_cast<size_t>(n));
  }
  if (port_.isOpen() && port_.bytesAvailable() > 0) QTimer::singleShot(0, this, &TDeviceLine::ReadAvailable);
  ScheduleIdleDrop();
}

void TDeviceLine::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError) return;
  if (!port_.isOpen()) openError_ = port_.errorString();
  // The device went away (adapter unplugged, the far end of a pty closed): the port would report
  // it again at once for as long as it stays open.
  if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen()) Close();
  port_.clearError();
}

TDevicePortLink::TDevicePortLink(const QString& path, const QString& name, int idleDropMs)
    : TLinkPort(std::make_unique<TDeviceLine>(path, name, idleDropMs)) {}

// ---- notifiers over a toolkit-free link ----

TLinkWatch::TLinkWatch(TLink& link, QObject* parent) : QObject(parent), link_(link), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] {
    link_.OnTimer();
    Sync();
  });
  Sync();
}

void TLinkWatch::Sync() {
  const std::vector<int> fds = link_.WatchedFds();
  const std::set<int> wanted(fds.begin(), fds.end());
  for (auto it = notifiers_.begin(); it != notifiers_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    // The fd is closed already; the notifier may be the one whose signal runs now.
    it->second->setEnabled(false);
    it->second->deleteLater();
    it = notifiers_.erase(it);
  }
  for (int fd : wanted) {
    if (notifiers_.count(fd)) continue;
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(n, &QSocketNotifier::activated, this, [this, fd] { Activated(fd); });
    notifiers_[fd] = n;
  }
  const int ms = link_.TimerMs();
  if (ms < 0) {
    timer_->stop();
  } else {
    timer_->start(ms);
  }
}

void TLinkWatch::Activated(int fd) {
  link_.Service(fd);
  Sync();
}

TWatchedLink::TWatchedLink(std::unique_ptr<TLink> link) : TWatchedLink(*link, std::move(link)) {}

TWatchedLink::TWatchedLink(TLink& watched, std::unique_ptr<TLink>&& link)
    : TLinkPort(std::move(link)), watch_(new TLinkWatch(watched, this)) {}

bool TWatchedLink::Open(uint32_t baudRate) {
  const bool opened = TLinkPort::Open(baudRate);
  watch_->Sync();
  return opened;
}

// ---- virtual port ----

std::unique_ptr<TVirtualPortLink> TVirtualPortLink::Create(const QString& linkPath, QString* error) {
  std::string why;
  auto pty = TPtyLink::Create(linkPath.toStdString(), &why);
  if (!pty) {
    *error = QString::fromStdString(why);
    return nullptr;
  }
  return std::unique_ptr<TVirtualPortLink>(new TVirtualPortLink(std::move(pty)));
}

// ---- TCP listener ----

std::unique_ptr<TTcpListenerLink> TTcpListenerLink::Create(const QString& address, QString* error, QString* warning,
                                                           const TTcpOptions& options) {
  std::string why;
  std::string beyond;
  auto tcp = TTcpLink::Create(address.toStdString(), options, &why, &beyond);
  if (!tcp) {
    *error = QString::fromStdString(why);
    return nullptr;
  }
  if (warning) *warning = QString::fromStdString(beyond);
  return std::unique_ptr<TTcpListenerLink>(new TTcpListenerLink(std::move(tcp)));
}
