// Small Win32 helpers of the Windows front-end: UTF-8 text to and from the system's wide text, and
// the message-only windows through which the links hand their events to the GUI thread.
#pragma once
#include <windows.h>

#include <string>

std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text);

// Registers (once) a class of top-level windows with the program's icon and the arrow cursor.
bool RegisterTopLevelClass(const wchar_t* className, WNDPROC proc, HBRUSH background);

// The object a window was made for (CreateWindowEx's last argument), kept in the window's user data from
// WM_NCCREATE on; null before that. For the window procedures of classes whose windows belong to an object.
void* CreatedFor(HWND window, UINT message, LPARAM lParam);

// A message-only window of the class (registered at the first call) whose user data is owner.
HWND MakeMessageWindow(const wchar_t* className, WNDPROC proc, void* owner);
// A link's --idle-drop on its message window: the timer runs link.CheckIdleDrop when the drop is due.
// Called after each event of the link, and from the timer's WM_TIMER (wParam kIdleDropTimer).
constexpr UINT_PTR kIdleDropTimer = 1;
class TLinkCore;
void ScheduleIdleDrop(HWND window, const TLinkCore& link);

template <class T>
T* MessageWindowOwner(HWND window) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
