#include "win/win32/com_link.h"

#include <cwchar>

#include "win/logic/window_logic.h"
#include "win/win32/util.h"

namespace {

constexpr UINT kBlockMessage = WM_APP + 1;
constexpr UINT kLineDropMessage = WM_APP + 3;  // DSR or DCD went off: the host has gone
constexpr DWORD kHostLines = MS_DSR_ON | MS_RLSD_ON;
constexpr wchar_t kMessageClass[] = L"GlimrComLink";
// A read returns 1 ms after the last byte of a burst, or after 50 ms without any (so the reader
// looks at its stop event that often even if cancelling were not honoured).
constexpr DWORD kReadIntervalMs = 1;
constexpr DWORD kReadIdleMs = 50;

}  // namespace

TComPortLink::TComPortLink(int number) : number_(number) {
  messageWindow_ = MakeMessageWindow(kMessageClass, &TComPortLink::MessageProc, this);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  consumed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  write_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TComPortLink::~TComPortLink() {
  Close();
  if (messageWindow_) DestroyWindow(messageWindow_);
  CloseHandle(stop_);
  CloseHandle(consumed_);
  CloseHandle(write_.hEvent);
}

std::string TComPortLink::Name() const { return ComPortName(number_); }

bool TComPortLink::Open() {
  if (IsOpen()) return true;
  if (!messageWindow_ || !stop_ || !consumed_ || !write_.hEvent) return false;
  wchar_t device[24];
  std::swprintf(device, 24, L"\\\\.\\COM%d", number_);
  HANDLE h = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  bool ok = GetCommState(h, &dcb);
  if (ok) {
    dcb.BaudRate = baudRate_;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    ok = SetCommState(h, &dcb);
  }
  if (!ok) {
    CloseHandle(h);
    return false;
  }
  // Queue sizes are a request the driver may round; a line without modem lines (a pseudo-terminal)
  // refuses DTR and RTS, which is no error.
  SetupComm(h, kLinkBlockSize, kLinkBlockSize);
  EscapeCommFunction(h, SETDTR);
  EscapeCommFunction(h, CLRRTS);
  PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = kReadIntervalMs;
  timeouts.ReadTotalTimeoutConstant = kReadIdleMs;
  timeouts.WriteTotalTimeoutConstant = kLinkReplyWaitMs;
  SetCommTimeouts(h, &timeouts);

  handle_ = h;
  ++generation_;
  ResetEvent(stop_);
  ResetEvent(consumed_);
  writePending_ = false;
  thread_ = CreateThread(nullptr, 0, &TComPortLink::ReaderMain, this, 0, nullptr);
  if (!thread_) {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return false;
  }
  MarkOpen();
  return true;
}

void TComPortLink::Close() {
  TLinkCore::Close();
  if (handle_ == INVALID_HANDLE_VALUE) return;
  SetEvent(stop_);
  CancelIoEx(handle_, nullptr);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  if (writePending_) {
    DWORD n = 0;
    GetOverlappedResult(handle_, &write_, &n, TRUE);
    writePending_ = false;
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  // A block posted before the close is no longer delivered.
  ++generation_;
}

DWORD WINAPI TComPortLink::ReaderMain(void* self) {
  static_cast<TComPortLink*>(self)->Reader();
  return 0;
}

void TComPortLink::Reader() {
  OVERLAPPED read{};
  read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!read.hEvent) return;
  const DWORD generation = generation_;
  DWORD seenLines = 0;  // the host lines seen on
  for (;;) {
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) break;
    ResetEvent(read.hEvent);
    DWORD n = 0;
    if (!ReadFile(handle_, block_, kLinkBlockSize, &n, &read)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) break;  // the device went away: nothing more arrives
      HANDLE events[2] = {read.hEvent, stop_};
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(handle_, &read);
        GetOverlappedResult(handle_, &read, &n, TRUE);
        break;
      }
      if (!GetOverlappedResult(handle_, &read, &n, FALSE) && GetLastError() != ERROR_TIMEOUT) break;
    }
    if (n > 0) {
      // The GUI thread owns block_ until it sets consumed_: the driver's queue holds what comes
      // meanwhile, so the host is paced by the window rather than buffered without limit.
      PostMessageW(messageWindow_, kBlockMessage, generation, n);
      HANDLE events[2] = {consumed_, stop_};
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    }
    // After each read (at least every kReadIdleMs): a host's DTR (our DSR) or carrier going off is its
    // end, as glimrd takes it, reported after the bytes it sent before. A line without modem lines (a
    // pseudo-terminal under Wine) refuses the query: nothing changes there (--idle-drop is the way).
    DWORD status = 0;
    if (GetCommModemStatus(handle_, &status)) {
      const DWORD on = status & kHostLines;
      if (seenLines & ~on) PostMessageW(messageWindow_, kLineDropMessage, generation, 0);
      seenLines = on;
    }
  }
  CloseHandle(read.hEvent);
}

LRESULT CALLBACK TComPortLink::MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kBlockMessage || message == kLineDropMessage || (message == WM_TIMER && wParam == kIdleDropTimer)) {
    auto* link = MessageWindowOwner<TComPortLink>(window);
    if (!link) return 0;
    if (message == kBlockMessage) {
      link->TakeBlock(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
    } else if (message == kLineDropMessage) {
      if (link->IsOpen() && static_cast<DWORD>(wParam) == link->generation_) {
        link->HostGone();
        link->HostChanged();
      }
    } else {
      link->CheckIdleDrop();
    }
    ScheduleIdleDrop(window, *link);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TComPortLink::TakeBlock(DWORD generation, DWORD size) {
  if (!IsOpen() || generation != generation_) return;
  Deliver(block_, size);
  SetEvent(consumed_);
}

bool TComPortLink::WaitWrite(DWORD timeoutMs) {
  if (!writePending_) return true;
  if (WaitForSingleObject(write_.hEvent, timeoutMs) != WAIT_OBJECT_0) return false;
  DWORD n = 0;
  GetOverlappedResult(handle_, &write_, &n, FALSE);
  writePending_ = false;
  return true;
}

TReplyWrite TComPortLink::WriteReply(uint8_t byte) {
  if (!WaitWrite(0)) return TReplyWrite::NoRoom;  // the line still holds the last reply
  writeByte_ = byte;
  ResetEvent(write_.hEvent);
  DWORD n = 0;
  if (WriteFile(handle_, &writeByte_, 1, &n, &write_)) return TReplyWrite::Sent;
  if (GetLastError() != ERROR_IO_PENDING) return TReplyWrite::Failed;
  writePending_ = true;
  return TReplyWrite::Sent;
}
