// The far end of each kind of port, played by a test: it makes the port the window is offered and
// writes and reads what a host on the line would.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "win/logic/window_logic.h"

enum class TLinkKind { Device, Virtual, Tcp };
const char* LinkKindName(TLinkKind kind);

class THost {
 public:
  // Appends the port for this host to candidates.
  static std::unique_ptr<THost> Make(TLinkKind kind, TSerialLinks* candidates);
  virtual ~THost() = default;
  virtual void Connect() = 0;  // the host opens its end (a device's line is up from the start)
  virtual void HangUp() = 0;   // the host goes away
  virtual bool Connected() const = 0;
  int Fd() const { return fd_; }
  void Write(const QByteArray& bytes);
  // What the host has received within waitMs (returns as soon as count bytes are there).
  QByteArray Read(int count, int waitMs);

 protected:
  int fd_ = -1;
};

// A pseudo-terminal pair made by the test: the test writes on the master as a host would, the
// window opens the slave as a serial device.
class TTestPty {
 public:
  TTestPty();
  ~TTestPty();
  QString SlavePath() const { return slavePath_; }
  int Master() const { return master_; }
  void Write(const QByteArray& bytes);
  QByteArray Read(int count, int waitMs);
  void Close();

 private:
  int master_ = -1;
  QString slavePath_;
};

// Runs the event loop for ms milliseconds.
void Pump(int ms);
// Runs the event loop for ms milliseconds without polling it.
void Idle(int ms);
// Process CPU time (user + system) in milliseconds.
double CpuMs();

// Counts the socket-notifier activations the event loop delivers, to any object, while it exists:
// a link that spins on a dead line shows as thousands of them.
class TActivationCount : public QObject {
 public:
  TActivationCount();
  ~TActivationCount() override;
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int count_ = 0;
};
