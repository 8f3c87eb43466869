/*
 * Shows a command log in a read-only edit that is brought up to date by a timer rather than by the
 * log itself. Each tick runs Refresh, which asks the follower what has changed since the last
 * call, appends the new lines in one piece and cuts the oldest from the top. Pause and Clear act
 * on the log, and the edit follows through Refresh; Copy reads the log and not the edit. Create
 * must have succeeded before the other methods are used, since they work on its controls.
 */
#include "win/win32/command_log.h"

#include "win/logic/texts.h"
#include "win/win32/util.h"

namespace {

constexpr wchar_t kWindowClass[] = L"GlimrCommandLog";
constexpr UINT_PTR kRefreshTimerId = 1;
// The lines are shown a few times a second, not per block: a flood must not hold the window up.
constexpr UINT kRefreshMs = 200;
constexpr int kPauseId = 1, kClearId = 2, kCopyId = 3;
constexpr int kClientWidth = 760, kClientHeight = 420;
constexpr int kMargin = 8, kButtonWidth = 75, kButtonHeight = 23;

// An edit control separates lines by CR LF; the log and Text() use LF.
std::wstring WithCrLf(const std::string& text) {
  std::string out;
  // Allows for one added CR per 32 characters; a text of shorter lines merely grows the string
  // again.
  out.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return Wide(out);
}

}  // namespace

TCommandLogWindow::TCommandLogWindow(TCommandLog& log) : log_(log) {}

// DestroyWindow sends WM_DESTROY before it returns, which sets window_ to null, and the edit goes
// with its parent, so the font is no longer in use when it is deleted. If the owner was destroyed
// first, window_ is null already.
TCommandLogWindow::~TCommandLogWindow() {
  if (window_) DestroyWindow(window_);
  if (fixedFont_) DeleteObject(fixedFont_);
}

// On a false return after the window was made, window_ stays set and the destructor takes it down
// with whatever controls exist.
bool TCommandLogWindow::Create(HWND owner, HFONT buttonFont) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterTopLevelClass(kWindowClass, &TCommandLogWindow::WindowProc,
                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1))) {
    return false;
  }

  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  // CreateWindowExW wants the outer size. The frame grows to negative left and top values, so with
  // borders of 8 the width is 768 - (-8) = 776.
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  window_ = CreateWindowExW(0, kWindowClass, Wide(kCommandLogCaption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, instance, this);
  if (!window_) return false;
  edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                              ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                          0, 0, 0, 0, window_, nullptr, instance, nullptr);
  // For a child window the menu parameter carries the control's id, which comes back in the low
  // word of WM_COMMAND. Size and place are left at zero for Layout.
  auto button = [&](const char* caption, int id, DWORD kind) {
    HWND b = CreateWindowExW(0, L"BUTTON", Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, 0, 0, 0,
                             0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (b) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont), FALSE);
    return b;
  };
  // Pause is a toggle, pressed while paused, as the other front-end's checkable button.
  pause_ = button(kCommandLogPause, kPauseId, BS_AUTOCHECKBOX | BS_PUSHLIKE);
  clear_ = button(kCommandLogClear, kClearId, BS_PUSHBUTTON);
  copy_ = button(kCommandLogCopy, kCopyId, BS_PUSHBUTTON);
  if (!edit_ || !pause_ || !clear_ || !copy_) return false;
  // Without this a multi-line edit stops at 32 K characters, far short of 10,000 lines.
  SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
  fixedFont_ = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
  Layout(kClientWidth, kClientHeight);
  // The timer also runs while the window is hidden, so the edit never falls far behind the log.
  SetTimer(window_, kRefreshTimerId, kRefreshMs, nullptr);
  Refresh();
  return true;
}

void TCommandLogWindow::Show() {
  Refresh();
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  if (watcher_) watcher_->Shown(*this);
}

// Places the controls from the bottom up. At 760 x 420 the buttons' top is 420 - 8 - 23 = 389, the
// edit is 381 high, and the buttons start at 8, 87 and 166.
void TCommandLogWindow::Layout(int width, int height) {
  const int buttonsTop = height - kMargin - kButtonHeight;
  // A minimised window reports a height of 0, which would make the edit's height negative; it is
  // held at 0.
  MoveWindow(edit_, 0, 0, width, buttonsTop - kMargin > 0 ? buttonsTop - kMargin : 0, TRUE);
  int left = kMargin;
  for (HWND b : {pause_, clear_, copy_}) {
    MoveWindow(b, left, buttonsTop, kButtonWidth, kButtonHeight, TRUE);
    left += kButtonWidth + kMargin / 2;
  }
}

void TCommandLogWindow::Refresh() {
  const TCommandLogUpdate update = follower_.Take(log_);
  if (!update.changed) return;
  const auto& lines = log_.Lines();
  std::string text;
  // Joined into one text, so that the edit is changed, trimmed and scrolled once per refresh and
  // not once per line.
  for (size_t i = update.from; i < lines.size(); ++i) text += lines[i] + '\n';
  // After a reset the old text no longer leads up to update.from, so it is removed before the new
  // lines go in.
  if (update.reset) SetWindowTextW(edit_, L"");
  if (!text.empty()) Append(WithCrLf(text));
  if (watcher_) watcher_->TextChanged(*this);
}

void TCommandLogWindow::Append(const std::wstring& text) {
  LRESULT end = GetWindowTextLengthW(edit_);
  SendMessageW(edit_, EM_SETSEL, end, end);
  // With an empty selection at the end this inserts there. FALSE keeps the change out of the
  // edit's undo buffer.
  SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  // Every line ends in CR LF, so the edit counts one empty line after the last.
  const LRESULT lines = SendMessageW(edit_, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT kept = static_cast<LRESULT>(kCommandLogLines);
  if (lines > kept) {
    const LRESULT cut = SendMessageW(edit_, EM_LINEINDEX, lines - kept, 0);
    SendMessageW(edit_, EM_SETSEL, 0, cut);
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  }
  // The cut has shortened the text, so the end is measured again.
  end = GetWindowTextLengthW(edit_);
  SendMessageW(edit_, EM_SETSEL, end, end);
  SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

std::string TCommandLogWindow::Text() const {
  const int length = GetWindowTextLengthW(edit_);
  // One more character for the zero that GetWindowTextW writes; the resize below drops it.
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(edit_, wide.data(), length + 1);
  wide.resize(static_cast<size_t>(length));
  std::string text;
  for (char c : Narrow(wide.c_str())) {
    if (c != '\r') text += c;
  }
  return text;
}

void TCommandLogWindow::Copy() {
  const std::wstring text = WithCrLf(log_.Text());
  // Fails while another program holds the clipboard; then nothing is copied and the watcher is not
  // told.
  if (!OpenClipboard(window_)) return;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = GlobalLock(memory)) {
      CopyMemory(p, text.c_str(), bytes);
      GlobalUnlock(memory);
      // Once SetClipboardData succeeds the system owns the memory, and freeing it here would
      // destroy the clipboard's text. Only a refused block is still ours.
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
  if (watcher_) watcher_->Copied(*this, text.size());
}

LRESULT CALLBACK TCommandLogWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<TCommandLogWindow*>(CreatedFor(window, message, lParam));
  // window_ is set when CreateWindowExW returns and cleared in WM_DESTROY, so messages sent during
  // creation or after destruction get the default handling.
  if (!self || !self->window_) return DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT TCommandLogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kRefreshTimerId) Refresh();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      switch (LOWORD(wParam)) {
        case kPauseId: {
          // An auto check box has already changed its state when the click is reported, so this
          // reads the new state.
          const bool paused = SendMessageW(pause_, BM_GETCHECK, 0, 0) == BST_CHECKED;
          log_.SetPaused(paused);
          if (watcher_) watcher_->PauseChanged(*this, paused);
          // Shows what is due at once instead of at the next tick.
          if (!paused) Refresh();
          break;
        }
        case kClearId:
          log_.Clear();
          Refresh();
          break;
        case kCopyId: Copy(); break;
      }
      return 0;
    case WM_CLOSE:
      // Closing only hides it: the lines stay, and the menu shows it again.
      ShowWindow(window_, SW_HIDE);
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kRefreshTimerId);
      // Keeps the destructor from destroying the window a second time.
      window_ = nullptr;
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}
