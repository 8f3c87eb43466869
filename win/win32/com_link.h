// The serial link of the Windows program: COMn opened as "\\.\COMn", read by a thread of its own
// whose blocks are handed to the GUI thread through a message-only window. The window takes it as a
// TLinkPort; blocks, delivery and the reply rule are links/link_core.h's.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "links/link_core.h"

class TComPortLink : public TLinkCore {
 public:
  explicit TComPortLink(int number);
  ~TComPortLink() override;
  TComPortLink(const TComPortLink&) = delete;
  TComPortLink& operator=(const TComPortLink&) = delete;

  std::string Name() const override;
  void SetLineSpeed(uint32_t baudRate) override { baudRate_ = baudRate; }
  // Exclusive open for reading and writing; the line format must be readable and settable (a
  // port whose device is gone may still open under some systems, but its state cannot be read).
  bool Open() override;
  void Close() override;

 protected:
  bool HasReplyPath() const override { return handle_ != INVALID_HANDLE_VALUE; }
  // The line takes one reply at a time: the next finds room once the last one is written.
  TReplyWrite WriteReply(uint8_t byte) override;
  bool WaitForRoom(int ms) override { return WaitWrite(static_cast<DWORD>(ms)); }

 private:
  static DWORD WINAPI ReaderMain(void* self);
  static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Reader();
  void TakeBlock(DWORD generation, DWORD size);
  bool WaitWrite(DWORD timeoutMs);

  int number_;
  uint32_t baudRate_ = 0;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HWND messageWindow_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE stop_ = nullptr;      // set by Close: the reader ends
  HANDLE consumed_ = nullptr;  // set by the GUI thread when it has handled the reader's block
  DWORD generation_ = 0;       // of the current open; blocks posted by an earlier one are stale
  uint8_t block_[kLinkBlockSize];  // the reader's block, owned by the GUI thread between post and consumed_
  OVERLAPPED write_{};
  uint8_t writeByte_ = 0;
  bool writePending_ = false;
};
