// The three kinds of port behind TSerialLink, each a link of links/ behind TLinkPort: a serial device
// (QSerialPort, read on its readyRead), and the toolkit-free virtual port and TCP listener, watched
// by socket notifiers in the GUI thread.
#pragma once
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <map>
#include <memory>

#include "links/pty_link.h"
#include "links/tcp_link.h"
#include "win/logic/link_port.h"

class QSocketNotifier;
class QTimer;

// A serial device as a link: QSerialPort's queue is the line's, its readyRead the event source.
// Where the device has modem lines (a UART, a USB adapter), the host's DTR (our DSR) or carrier
// going off is its end, as glimrd takes it; a device without them (a pseudo-terminal pair) tells
// nothing, and --idle-drop is what marks a host gone there.
class TDeviceLine : public QObject, public TLinkCore {
  Q_OBJECT
 public:
  TDeviceLine(const QString& path, const QString& name, int idleDropMs = 0);
  std::string Name() const override { return name_.toStdString(); }
  void SetLineSpeed(uint32_t baudRate) override { baudRate_ = baudRate; }
  bool Open() override;
  void Close() override;
  // Why the last Open failed, in the system's words.
  QString OpenError() const { return openError_; }

 protected:
  bool HasReplyPath() const override { return port_.isOpen(); }
  TReplyWrite WriteReply(uint8_t byte) override;

 private:
  void ReadAvailable();
  void OnError(QSerialPort::SerialPortError error);
  void ScheduleIdleDrop();
  // The host lines' changes since the last look; true (and the host's end reported) when one went off.
  void LookAtLines();

  QString path_;
  QString name_;
  QSerialPort port_;
  QTimer* idleTimer_;
  QTimer* linesTimer_;
  bool counted_ = false;      // the driver counts line changes (none is missed between looks)
  uint32_t lineCounts_ = 0;   // DSR and DCD changes counted so far
  int linesOn_ = 0;           // TIOCM_DSR | TIOCM_CAR as last seen
  uint32_t baudRate_ = 0;
  QString openError_;
};

class TDevicePortLink : public TLinkPort {
 public:
  // name: the port's item text (the path unless given); idleDropMs: --idle-drop.
  explicit TDevicePortLink(const QString& path, const QString& name = QString(), int idleDropMs = 0);
  uint64_t RepliesDropped() const { return Counters().repliesDropped; }
  QString OpenError() const { return static_cast<const TDeviceLine&>(Link()).OpenError(); }
};

// Watches a TLink's fds with socket notifiers and runs its timer, in the GUI thread.
class TLinkWatch : public QObject {
  Q_OBJECT
 public:
  explicit TLinkWatch(TLink& link, QObject* parent = nullptr);
  // Brings the notifiers in line with the link's fds and its timer with its wish.
  void Sync();

 private:
  void Activated(int fd);

  TLink& link_;
  std::map<int, QSocketNotifier*> notifiers_;
  QTimer* timer_;
};

// A port over one of links/' fd links, watched while it lives.
class TWatchedLink : public QObject, public TLinkPort {
  Q_OBJECT
 public:
  bool Open(uint32_t baudRate) override;

 protected:
  explicit TWatchedLink(std::unique_ptr<TLink> link);

 private:
  TWatchedLink(TLink& watched, std::unique_ptr<TLink>&& link);
  TLinkWatch* watch_;
};

class TVirtualPortLink : public TWatchedLink {
  Q_OBJECT
 public:
  // Makes the pseudo-terminal, and a symlink to its slave at linkPath unless that is empty.
  // Null with a message in error when that fails.
  static std::unique_ptr<TVirtualPortLink> Create(const QString& linkPath, QString* error);
  QString SlavePath() const { return QString::fromStdString(Name()); }

 private:
  using TWatchedLink::TWatchedLink;
};

class TTcpListenerLink : public TWatchedLink {
  Q_OBJECT
 public:
  // address: "PORT", "ADDR:PORT" or "[ADDR]:PORT" (127.0.0.1 when no address is given); port 0
  // picks a free one. warning (may be null) is set when the address reaches beyond this machine.
  static std::unique_ptr<TTcpListenerLink> Create(const QString& address, QString* error, QString* warning = nullptr,
                                                  const TTcpOptions& options = {});
  QString Address() const { return QString::fromStdString(Name()); }

 private:
  using TWatchedLink::TWatchedLink;
};
