/*
 * Converts text between UTF-8 and wide characters, registers window classes, ties windows to their
 * owners and keeps a link's idle timer. The owner pointer lives in the window's user data, stored
 * there by MakeMessageWindow or CreatedFor.
 */
#include "win/win32/util.h"

#include "links/link_core.h"

std::wstring Wide(const std::string& text) {
  // Length -1 counts the terminator too: "abc" gives n = 4 and a string of 3. Failure (0) and
  // empty text (1) both give an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, w.data(), n);
  return w;
}

std::string Narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
  return s;
}

HWND MakeMessageWindow(const wchar_t* className, WNDPROC proc, void* owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!GetClassInfoW(instance, className, &wc)) {
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc)) return nullptr;
  }
  HWND window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  // Stored only once the window exists, so messages sent during creation find a null owner.
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

void* CreatedFor(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool RegisterTopLevelClass(const wchar_t* className, WNDPROC proc, HBRUSH background) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // An already registered class counts as success and keeps its first procedure and background.
  if (GetClassInfoExW(instance, className, &wc)) return true;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, L"IDI_ICON1");
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = className;
  return RegisterClassExW(&wc) != 0;
}

void ScheduleIdleDrop(HWND window, const TLinkCore& link) {
  const int due = link.IdleDropDueMs();
  if (due < 0) {
    KillTimer(window, kIdleDropTimer);
  } else {
    // Setting the same timer id again replaces the running timer, so each call restarts it with
    // the time now left; a drop due at once (0) waits 1 ms.
    SetTimer(window, kIdleDropTimer, static_cast<UINT>(due > 0 ? due : 1), nullptr);
  }
}
