// The three kinds of port behind TSerialLink: a serial device (QSerialPort), a virtual port (a
// pseudo-terminal this program owns, whose slave a host opens) and a loopback TCP listener.
#pragma once
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <memory>

#include "win/logic/window_logic.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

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

 private:
  void ReadAvailable();
  void OnError(QSerialPort::SerialPortError error);

  QString path_;
  QString name_;
  QSerialPort port_;
};

class TVirtualPortLink : public QObject, public TSerialLink {
  Q_OBJECT
 public:
  // Makes the pseudo-terminal, and a symlink to its slave at linkPath unless that is empty.
  // Null with a message in error when that fails.
  static std::unique_ptr<TVirtualPortLink> Create(const QString& linkPath, QString* error);
  ~TVirtualPortLink() override;
  std::string Name() const override;
  QString SlavePath() const { return slavePath_; }
  bool Open(uint32_t baudRate) override;
  void Close() override;
  bool IsOpen() const override;
  void SendByte(uint8_t byte) override;

 private:
  TVirtualPortLink() = default;
  void ReadAvailable();
  void Discard();

  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the line up while no host has the slave open
  QString slavePath_;
  QString linkPath_;
  QSocketNotifier* notifier_ = nullptr;
  bool open_ = false;
};

class TTcpListenerLink : public QObject, public TSerialLink {
  Q_OBJECT
 public:
  // address: "PORT" or "ADDR:PORT" (127.0.0.1 when no address is given); port 0 picks a free one.
  static std::unique_ptr<TTcpListenerLink> Create(const QString& address, QString* error);
  ~TTcpListenerLink() override;
  std::string Name() const override;
  QString Address() const;
  bool Open(uint32_t baudRate) override;
  void Close() override;
  bool IsOpen() const override;
  void SendByte(uint8_t byte) override;

 private:
  TTcpListenerLink() = default;
  void Accept();
  void ReadAvailable();
  void Drop();

  QTcpServer* server_ = nullptr;
  QTcpSocket* host_ = nullptr;
  bool open_ = false;
};
