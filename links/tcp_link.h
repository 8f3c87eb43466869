// The TCP listener: one host at a time, loopback unless told otherwise, and optionally a host that
// has sent nothing for a while dropped so an idle client cannot hold the only slot. A connection that
// comes while a host is there waits, unread, until that host's end is seen and all it sent is
// delivered (it is then the next host), or until the host is found still there with nothing more to
// read for kLinkNextHostGraceMs (it is then turned away): the next host's bytes never come before the
// last one's end, however fast it reconnects.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "links/link.h"

struct TTcpOptions {
  int idleDropMs = 0;  // drop a host that sent nothing for this long; 0: never
};

// The grammar of links/listen_address.h with ADDR a numeric address (shown as the system writes it).
// False with a reason in error.
bool ParseListenAddress(const std::string& text, std::string* host, uint16_t* port, std::string* error);

class TTcpLink : public TLink {
 public:
  // warning (may be null) gets a text when the address reaches beyond this machine.
  static std::unique_ptr<TTcpLink> Create(const std::string& address, const TTcpOptions& options, std::string* error,
                                          std::string* warning = nullptr);
  ~TTcpLink() override;

  // "127.0.0.1:5000", "[::1]:5000": the address actually bound.
  const std::string& Address() const { return address_; }
  bool HasHost() const override { return host_ >= 0; }
  int HostFd() const { return host_; }

  std::string Name() const override { return address_; }
  std::vector<int> WatchedFds() const override;
  void Service(int fd) override;
  int TimerMs() const override;
  void OnTimer() override;
  bool Open() override;

 protected:
  int ReplyFd() const override { return host_; }
  void DropIdleHost() override { DropHost(); }

 private:
  using TClock = std::chrono::steady_clock;
  TTcpLink() = default;
  void Accept();
  void TakeHost(int fd);
  // Reads the host; at its end it is dropped and a waiting connection taken.
  void ReadHost();
  void DropHost();
  // The waiting connection, when the host has nothing more to read now and is still there.
  void DecideNext();

  int listener_ = -1;
  int host_ = -1;
  int next_ = -1;  // a connection accepted while host_ was there: not read before host_'s end
  TClock::time_point nextSince_{};
  std::string address_;
};
