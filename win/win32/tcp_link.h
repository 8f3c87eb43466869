// A TCP listener as the Windows program's link (--listen): one host at a time, every socket event
// delivered to the GUI thread through a message-only window. A connection that comes while a host is
// there waits, unread, for that host's end (as links/tcp_link.h has it). The window takes it as a TLinkPort;
// the address grammar, blocks, delivery and the reply rule are links/'s.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "links/link_core.h"

class TTcpListenLink : public TLinkCore {
 public:
  // address: "PORT", "ADDR:PORT" or "[V6ADDR]:PORT" (a numeric address or localhost; 127.0.0.1 when
  // none is given); port 0 picks a free one. Null with a reason in error when it cannot listen.
  static std::unique_ptr<TTcpListenLink> Create(const std::string& address, std::string* error);
  ~TTcpListenLink() override;

  std::string Name() const override { return address_; }
  // What a host sent before the open is discarded, as an open purges a serial driver.
  bool Open() override;

 protected:
  bool HasReplyPath() const override { return host_ != INVALID_SOCKET; }
  TReplyWrite WriteReply(uint8_t byte) override;
  void DropIdleHost() override { Drop(); }

 private:
  TTcpListenLink() = default;
  static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnSocketEvent(SOCKET socket, int event);
  void Accept();
  void Take(SOCKET s);
  // One read; true when there was nothing more for now (the host is still there).
  bool ReadOnce();
  // Reads what the host sent, to its end when it has gone (bounded per call).
  void ReadToEnd();
  void DecideNext();
  void Drop();

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET host_ = INVALID_SOCKET;
  SOCKET next_ = INVALID_SOCKET;  // accepted while host_ was there: not read before host_'s end
  ULONGLONG nextSince_ = 0;
  HWND messageWindow_ = nullptr;
  std::string address_;
};
