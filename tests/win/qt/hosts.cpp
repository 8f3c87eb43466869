/*
 * Plays the host at the far end of three kinds of port and lets tests run and measure the Qt event
 * loop. THost::Make puts a link among the window's candidates and returns the host holding the
 * other end; bytes then pass through fd_ by way of WriteAll and ReadSome. Host and window share
 * one thread, so both functions pump events while the descriptor has nothing to offer, which gives
 * the window its turn. The descriptors are non-blocking for that reason, and a QCoreApplication
 * must exist first.
 */
#include "tests/win/qt/hosts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "win/qt/serial_links.h"

namespace {

// A full buffer gives EAGAIN; pumping lets the reader in this same process drain it, so a write
// larger than the buffer still completes. There is no time limit: the call ends when the last byte
// is accepted or a real error throws.
void WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error("host write failed");
    } else {
      Pump(1);
    }
  }
}

// The result may be shorter than count when time runs out, or longer, since one read takes up to
// 4096 bytes. End of file and errors count as nothing yet, so a closed line reads as silence.
QByteArray ReadSome(int fd, int count, int waitMs) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (got.size() < count && clock.elapsed() < waitMs) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, n);
      continue;
    }
    Pump(2);
  }
  return got;
}

class TDeviceHost : public THost {
 public:
  explicit TDeviceHost(TSerialLinks* candidates) {
    candidates->push_back(std::make_unique<TDevicePortLink>(pty_.SlavePath()));
    // Borrowed from pty_, which closes it; HangUp therefore closes through pty_ and only forgets
    // the number here.
    fd_ = pty_.Master();
  }
  void Connect() override {}
  void HangUp() override {
    pty_.Close();
    fd_ = -1;
  }
  bool Connected() const override { return fd_ >= 0; }

 private:
  TTestPty pty_;
};

class TVirtualHost : public THost {
 public:
  explicit TVirtualHost(TSerialLinks* candidates) {
    QString error;
    auto link = TVirtualPortLink::Create(QString(), &error);
    if (!link) throw std::runtime_error(error.toStdString());
    path_ = link->SlavePath().toLocal8Bit();
    candidates->push_back(std::move(link));
    Connect();
  }
  // THost's destructor does not close fd_, so it is done here; after an earlier HangUp fd_ is -1
  // and nothing happens.
  ~TVirtualHost() override { HangUp(); }
  void Connect() override {
    if (fd_ < 0) fd_ = open(path_.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  void HangUp() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Connected() const override { return fd_ >= 0; }

 private:
  QByteArray path_;
};

class TTcpHost : public THost {
 public:
  explicit TTcpHost(TSerialLinks* candidates) {
    QString error;
    auto link = TTcpListenerLink::Create("127.0.0.1:0", &error);
    if (!link) throw std::runtime_error(error.toStdString());
    port_ = static_cast<uint16_t>(link->Address().section(':', -1).toUInt());
    candidates->push_back(std::move(link));
    Connect();
  }
  ~TTcpHost() override { HangUp(); }
  void Connect() override {
    if (fd_ >= 0) return;
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) throw std::runtime_error("connect failed");
    // Set only after connect, which may thus wait for the handshake; the kernel completes that for
    // a listening socket before the window accepts.
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  void HangUp() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Connected() const override { return fd_ >= 0; }

 private:
  uint16_t port_ = 0;
};

}  // namespace

const char* LinkKindName(TLinkKind kind) {
  switch (kind) {
    case TLinkKind::Device: return "device";
    case TLinkKind::Virtual: return "virtual";
    case TLinkKind::Tcp: return "tcp";
  }
  return "?";
}

std::unique_ptr<THost> THost::Make(TLinkKind kind, TSerialLinks* candidates) {
  switch (kind) {
    case TLinkKind::Device: return std::make_unique<TDeviceHost>(candidates);
    case TLinkKind::Virtual: return std::make_unique<TVirtualHost>(candidates);
    case TLinkKind::Tcp: return std::make_unique<TTcpHost>(candidates);
  }
  return nullptr;
}

void THost::Write(const QByteArray& bytes) { WriteAll(fd_, bytes); }

QByteArray THost::Read(int count, int waitMs) { return ReadSome(fd_, count, waitMs); }

TTestPty::TTestPty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
  char name[PATH_MAX];
  ptsname_r(master_, name, sizeof name);
  slavePath_ = QString::fromLocal8Bit(name);
  termios raw{};
  tcgetattr(master_, &raw);
  // Raw mode turns off echo and the special handling of control bytes, so binary data passes
  // unchanged.
  cfmakeraw(&raw);
  tcsetattr(master_, TCSANOW, &raw);
  fcntl(master_, F_SETFL, O_NONBLOCK);
}

TTestPty::~TTestPty() { Close(); }

void TTestPty::Close() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void TTestPty::Write(const QByteArray& bytes) { WriteAll(master_, bytes); }

QByteArray TTestPty::Read(int count, int waitMs) { return ReadSome(master_, count, waitMs); }

void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  // One pass is made even for 0 ms. processEvents returns early when nothing is pending, so the
  // short sleep keeps the wait from using a full CPU core.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    if (clock.elapsed() < ms) QThread::usleep(200);
  } while (clock.elapsed() < ms);
}

void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

TActivationCount::TActivationCount() { QCoreApplication::instance()->installEventFilter(this); }

TActivationCount::~TActivationCount() { QCoreApplication::instance()->removeEventFilter(this); }

// Installed on the application object, the filter sees events before their receivers do; returning
// false lets them go on.
bool TActivationCount::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::SockAct) ++count_;
  return false;
}
