// A TCP listener as the Windows program's link (--listen): one host at a time, every socket event
// delivered to the GUI thread through a message-only window.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "win/logic/window_logic.h"

class TTcpListenLink : public TSerialLink {
 public:
  // address: "PORT" or "ADDR:PORT" (an IPv4 address or localhost; 127.0.0.1 when none is given);
  // port 0 picks a free one. Null with a reason in error when it cannot listen.
  static std::unique_ptr<TTcpListenLink> Create(const std::string& address, std::string* error);
  ~TTcpListenLink() override;
  TTcpListenLink(const TTcpListenLink&) = delete;
  TTcpListenLink& operator=(const TTcpListenLink&) = delete;

  std::string Name() const override;
  // What a host sent before the open is discarded, as an open purges a serial driver.
  bool Open(uint32_t baudRate) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  // Waits for room at most once per stall; while the host reads nothing a reply is dropped at once.
  void SendByte(uint8_t byte) override;
  uint32_t DroppedReplies() const { return droppedReplies_; }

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
  bool open_ = false;
  bool stalled_ = false;  // the last wait for room gave up: no more waits until a send goes through
  uint32_t droppedReplies_ = 0;
};
