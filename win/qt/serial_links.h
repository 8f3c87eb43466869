// The three kinds of port behind TSerialLink: a serial device (QSerialPort), and the toolkit-free
// virtual port and TCP listener of links/, watched by socket notifiers in the GUI thread.
#pragma once
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <map>
#include <memory>

#include "links/pty_link.h"
#include "links/tcp_link.h"
#include "win/logic/window_logic.h"

class QSocketNotifier;
class QTimer;

class TDevicePortLink : public QObject, public TSerialLink {
  Q_OBJECT
 public:
  // name: the port's item text (the path unless given).
  explicit TDevicePortLink(const QString& path, const QString& name = QString());
  std::string Name() const override;
  bool Open(uint32_t baudRate) override;
  void Close() override;
  bool IsOpen() const override;
  void SendByte(uint8_t byte) override;
  uint64_t RepliesDropped() const { return repliesDropped_; }
  // Why the last Open failed, in the system's words.
  QString OpenError() const { return openError_; }

 private:
  void ReadAvailable();
  void OnError(QSerialPort::SerialPortError error);

  QString path_;
  QString name_;
  QSerialPort port_;
  uint64_t repliesDropped_ = 0;
  QString openError_;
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

// A TSerialLink over one of links/' links.
class TWatchedLink : public QObject, public TSerialLink {
  Q_OBJECT
 public:
  bool Open(uint32_t baudRate) override;
  void Close() override;
  bool IsOpen() const override;
  void SendByte(uint8_t byte) override;
  const TLinkCounters& Counters() const { return link_->Counters(); }

 protected:
  explicit TWatchedLink(std::unique_ptr<TLink> link);
  TLink& Core() const { return *link_; }

 private:
  std::unique_ptr<TLink> link_;
  TLinkWatch* watch_;
};

class TVirtualPortLink : public TWatchedLink {
  Q_OBJECT
 public:
  // Makes the pseudo-terminal, and a symlink to its slave at linkPath unless that is empty.
  // Null with a message in error when that fails.
  static std::unique_ptr<TVirtualPortLink> Create(const QString& linkPath, QString* error);
  std::string Name() const override;
  QString SlavePath() const;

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
  std::string Name() const override;
  QString Address() const;

 private:
  using TWatchedLink::TWatchedLink;
};
