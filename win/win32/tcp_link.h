// A TCP listener as the Windows program's link (--listen): one host at a time, every socket event
// delivered to the GUI thread through a message-only window. The window takes it as a TLinkPort;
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

 private:
  TTcpListenLink() = default;
  static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnSocketEvent(SOCKET socket, int event);
  void ReadOnce();
  void Drop();

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET host_ = INVALID_SOCKET;
  HWND messageWindow_ = nullptr;
  std::string address_;
};
