#include "win/qt/serial_links.h"

#include <QSocketNotifier>
#include <QTimer>
#include <set>

// ---- serial device ----

namespace {

// What the port may hold of the host's bytes before it stops reading the device: the kernel's
// queue keeps the rest, so a flood never grows the program.
constexpr qint64 kDeviceReadBuffer = 4 * kInBufSize;
constexpr int kDeviceReadsPerEvent = 8;

}  // namespace

TDevicePortLink::TDevicePortLink(const QString& path, const QString& name)
    : path_(path), name_(name.isEmpty() ? path : name) {
  port_.setPortName(path_);
  port_.setReadBufferSize(kDeviceReadBuffer);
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
  return true;
}

void TDevicePortLink::Close() {
  if (port_.isOpen()) port_.close();
}

bool TDevicePortLink::IsOpen() const { return port_.isOpen(); }

// The port writes its queue in the background as the line takes it. A full queue means the line
// does not drain (a host that never reads on a pty, a stopped line): the reply is dropped at once
// rather than held for, since more input waits behind it.
void TDevicePortLink::SendByte(uint8_t byte) {
  if (!port_.isOpen() || port_.bytesToWrite() >= kInBufSize) {
    ++repliesDropped_;
    return;
  }
  const char c = static_cast<char>(byte);
  port_.write(&c, 1);
}

void TDevicePortLink::ReadAvailable() {
  if (Delivering()) return;
  uint8_t block[kInBufSize];
  // Bounded, so the window's other events get their turn; the port announces the rest again.
  for (int round = 0; round < kDeviceReadsPerEvent && port_.isOpen() && port_.bytesAvailable() > 0; ++round) {
    const qint64 n = port_.read(reinterpret_cast<char*>(block), sizeof block);
    if (n <= 0) break;
    Deliver(block, static_cast<size_t>(n));
  }
  if (port_.isOpen() && port_.bytesAvailable() > 0) QTimer::singleShot(0, this, &TDevicePortLink::ReadAvailable);
}

void TDevicePortLink::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError) return;
  if (!port_.isOpen()) openError_ = port_.errorString();
  // The device went away (adapter unplugged, the far end of a pty closed): the port would report
  // it again at once for as long as it stays open.
  if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen()) {
    port_.close();
  }
  port_.clearError();
}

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

TWatchedLink::TWatchedLink(std::unique_ptr<TLink> link) : link_(std::move(link)), watch_(new TLinkWatch(*link_, this)) {
  link_->SetReceive([this](const uint8_t* data, uint32_t size) { Deliver(data, size); });
  link_->SetHostChange([this] { HostChanged(); });
}

bool TWatchedLink::Open(uint32_t /*baudRate: neither a pty nor a socket has a line speed*/) {
  const bool opened = link_->Open();
  watch_->Sync();
  return opened;
}

void TWatchedLink::Close() { link_->Close(); }

bool TWatchedLink::IsOpen() const { return link_->IsOpen(); }

void TWatchedLink::SendByte(uint8_t byte) { link_->SendByte(byte); }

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

std::string TVirtualPortLink::Name() const { return static_cast<const TPtyLink&>(Core()).SlavePath(); }

QString TVirtualPortLink::SlavePath() const { return QString::fromStdString(Name()); }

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

std::string TTcpListenerLink::Name() const { return static_cast<const TTcpLink&>(Core()).Address(); }

QString TTcpListenerLink::Address() const { return QString::fromStdString(Name()); }
