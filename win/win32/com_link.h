// The serial link of the Windows program: COMn opened as "\\.\COMn", read by a thread of its own
// whose blocks are handed to the GUI thread through a message-only window.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "win/logic/window_logic.h"

class TComPortLink : public TSerialLink {
 public:
  explicit TComPortLink(int number);
  ~TComPortLink() override;
  TComPortLink(const TComPortLink&) = delete;
  TComPortLink& operator=(const TComPortLink&) = delete;

  std::string Name() const override;
  // Exclusive open for reading and writing; the line format must be readable and settable (a
  // port whose device is gone may still open under some systems, but its state cannot be read).
  bool Open(uint32_t baudRate) override;
  void Close() override;
  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
  // Waits for the line at most once per stall (up to kOutputTimeoutMs); while it stays stalled a
  // reply is dropped at once and counted.
  void SendByte(uint8_t byte) override;
  uint32_t DroppedReplies() const { return droppedReplies_; }

 private:
  static DWORD WINAPI ReaderMain(void* self);
  static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Reader();
  void TakeBlock(DWORD generation, DWORD size);
  bool WaitWrite(DWORD timeoutMs);

  int number_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HWND messageWindow_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE stop_ = nullptr;      // set by Close: the reader ends
  HANDLE consumed_ = nullptr;  // set by the GUI thread when it has handled the reader's block
  DWORD generation_ = 0;       // of the current open; blocks posted by an earlier one are stale
  uint8_t block_[kInBufSize];  // the reader's block, owned by the GUI thread between post and consumed_
  OVERLAPPED write_{};
  uint8_t writeByte_ = 0;
  bool writePending_ = false;
  bool stalled_ = false;  // the last wait for the line gave up: no more waits until a write completes
  uint32_t droppedReplies_ = 0;
};
