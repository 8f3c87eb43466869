/*
 * Builds the program's main window from the layout table and carries everything between Windows
 * and the window logic. Messages arrive in OnMessage, directly or passed on by the group boxes,
 * and clicks, selections and timer ticks go to logic_, while the methods further down let a view
 * change labels, lists, zoom and timer. A paint has the logic bring the surface up to date, which
 * is the memory of a DIB, and then copies it to the window at the current zoom. Create makes the
 * logic last, so handlers that can run without it test logic_ first.
 */
#include "win/win32/form.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "win/logic/keypad_layout.h"
#include "win/logic/layout.h"
#include "win/logic/panel_view.h"
#include "win/logic/texts.h"
#include "win/win32/util.h"

namespace {

constexpr wchar_t kWindowClass[] = L"GlimrForm";
constexpr UINT_PTR kCursorTimerId = 1;
constexpr int kFirstControlId = 100;
constexpr int kFirstKeypadId = 200;  // + the key's offset from 'A'

// The open list's length in items: every item of the choice (the scan lists at most 16 ports).
int DropDownItems(TControl id) {
  switch (id) {
    case TControl::CBBaud: return kLineSpeedCount;
    case TControl::CBCols: return kColumnChoiceCount;
    case TControl::CBRows: return kRowChoiceCount;
    // The other lists, of which only Port has items that vary, open to 16 items and scroll beyond
    // that.
    default: return 16;
  }
}
constexpr const TWindowLayout& L = kWindowLayout;

// The enum's values index controls_ and, with kFirstControlId added, are the controls' Windows
// ids.
int Index(TControl id) { return static_cast<int>(id); }

// Signed client or screen coordinates of a message's point.
int SignedX(LPARAM l) { return static_cast<short>(LOWORD(l)); }
// Without the cast to short, a point above the main monitor, or the -1 that stands for the
// keyboard, would read as 65535 or near it.
int SignedY(LPARAM l) { return static_cast<short>(HIWORD(l)); }

// The clipboard takes the memory, or it is freed.
void PutOnClipboard(HWND owner, UINT format, HGLOBAL memory) {
  // The caller gives the memory away here whatever happens and must not touch it afterwards; it
  // has to be unlocked already.
  if (OpenClipboard(owner)) {
    EmptyClipboard();
    if (!SetClipboardData(format, memory)) GlobalFree(memory);
    CloseClipboard();
  } else {
    GlobalFree(memory);
  }
}

// The surface keeps red in the high byte and a COLORREF in the low one: 0x112233 becomes 0x332211.
COLORREF Colorref(TPixel pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

}  // namespace

TForm1::TForm1() = default;

// The logic goes first, while the controls its view works on still exist. The command log follows
// before its owner window is destroyed, and before font_, which its buttons use.
TForm1::~TForm1() {
  logic_.reset();
  commandLog_.reset();
  if (window_) DestroyWindow(window_);
  if (dibDc_) {
    // A bitmap cannot be deleted while it is selected into a device context, so the former one is
    // put back first.
    SelectObject(dibDc_, dibDcOld_);
    DeleteDC(dibDc_);
  }
  if (dib_) DeleteObject(dib_);
  if (font_) DeleteObject(font_);
  if (faceBrush_) DeleteObject(faceBrush_);
}

// A null logicView makes the form itself the logic's view. On a false return whatever was made so
// far stays in the members for the destructor.
bool TForm1::Create(TSerialLinks candidates, TFormView* logicView) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  faceBrush_ = CreateSolidBrush(Colorref(kFaceColour));
  if (!RegisterTopLevelClass(kWindowClass, &TForm1::WindowProc, faceBrush_)) return false;

  // Neither a sizing border nor a maximise box: the window's size follows from the zoom alone, in
  // SetZoom.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, L.clientWidth, L.clientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  window_ = CreateWindowExW(exStyle, kWindowClass, Wide(kWindowCaption).c_str(), style, L.left, L.top,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
  if (!window_) return false;

  // A negative height asks for the characters' height in pixels; a positive one would mean the
  // whole line cell.
  font_ = CreateFontW(-L.fontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(L.fontName).c_str());
  // Parents come before their controls in the table. The paint box is no window: the form draws it.
  for (const TControlLayout& c : kControls) {
    if (c.kind == TControlKind::PaintBox) continue;
    const int i = Index(c.id);
    HWND parent = c.parent == kNoParent ? window_ : controls_[Index(c.parent)];
    const wchar_t* cls = L"STATIC";
    DWORD s = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (c.tabOrder >= 0 ? WS_TABSTOP : 0) |
              (c.enabled ? 0 : WS_DISABLED);
    DWORD ex = 0;
    int height = c.height;
    switch (c.kind) {
      case TControlKind::Button: cls = L"BUTTON"; s |= BS_PUSHBUTTON; break;
      case TControlKind::GroupBox:
        cls = L"BUTTON";
        // The box itself is no tab stop. WS_CLIPCHILDREN is needed because GroupProc fills the
        // whole client area, which would otherwise paint over the controls inside.
        s = (s & ~WS_TABSTOP) | BS_GROUPBOX | WS_CLIPCHILDREN;
        ex = WS_EX_CONTROLPARENT;  // the tab key goes into the group's controls
        break;
      case TControlKind::Label: s |= SS_NOPREFIX | (c.rightAligned ? SS_RIGHT : SS_LEFT); break;
      case TControlKind::ComboBox:
        cls = L"COMBOBOX";
        // Owner-drawn, so that items and the closed box have the heights of the layout.
        s |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL;
        // Windows takes a combo box's window height as that of the box with its list open: a
        // closed height of 21 and 4 items of 16 would give 21 + 64 + 2 = 87.
        height = c.height + DropDownItems(c.id) * L.itemHeight + 2;  // the open list's extent
        break;
      case TControlKind::PaintBox: break;
    }
    controls_[i] = CreateWindowExW(ex, cls, Wide(c.caption).c_str(), s, c.left, c.top, c.width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance,
                                   nullptr);
    if (!controls_[i]) return false;
    SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (c.kind == TControlKind::GroupBox) {
      // The form's address travels as the subclass data, which is how GroupProc finds the window
      // to pass messages to.
      SetWindowSubclass(controls_[i], &TForm1::GroupProc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
    if (c.kind == TControlKind::ComboBox) {
      // The closed box exactly as high as the layout says. How the selection field's height maps
      // to the box's differs between systems: set it, measure, correct.
      LRESULT field = SendMessageW(controls_[i], CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
      // The first round measures the height as it stands, the later ones correct it: a box 24 high
      // where 21 is wanted takes 3 off the field. After four rounds the last result is accepted.
      for (int round = 0; round < 4; ++round) {
        SendMessageW(controls_[i], CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        RECT r;
        GetWindowRect(controls_[i], &r);
        if (r.bottom - r.top == c.height) break;
        field += c.height - (r.bottom - r.top);
      }
    }
  }
  // The closed Port list shows only the end of a long path or address: its tooltip shows it whole.
  INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&common);
  portTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance,
                             nullptr);
  // Failing to make the tooltip is no failure of the window, which works without it.
  if (portTip_) {
    TOOLINFOW tool{};
    // The shorter structure size is accepted by older and newer common controls alike; older ones
    // refuse the full size, and the tool would not be added.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // uId is a window handle here, and the tooltip watches that window's mouse messages by itself,
    // so the message loop need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[Index(TControl::CBPort)]);
    // The text is asked for through WM_NOTIFY each time it is needed, so it follows the selection.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(portTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The tab key follows the z-order of each parent's controls: put them in the table's tab order.
  for (int order = 0; order < kControlCount; ++order) {
    for (const TControlLayout& c : kControls) {
      if (c.tabOrder != order || !controls_[Index(c.id)]) continue;
      // Each control goes beneath those placed before it: after 0, 1 and 2 have been moved, they
      // stand in that order from the top, which is the order the tab key takes.
      SetWindowPos(controls_[Index(c.id)], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // SetZoom adds its shift to these tops and not to the current positions, so that repeated
  // zooming does not add up.
  for (const TControlLayout& c : kControls) unzoomedTops_[Index(c.id)] = c.top;

  // The keypad (an option): a group in the window's free space, its keys sending as the logic says.
  keypad_ = CreateWindowExW(WS_EX_CONTROLPARENT, L"BUTTON", Wide(kKeypadGroupCaption).c_str(),
                            WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | BS_GROUPBOX, kKeypadGroupRect.left,
                            kKeypadGroupRect.top, kKeypadGroupRect.width, kKeypadGroupRect.height, window_, nullptr,
                            instance, nullptr);
  if (!keypad_) return false;
  keypadTop_ = kKeypadGroupRect.top;
  SendMessageW(keypad_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SetWindowSubclass(keypad_, &TForm1::GroupProc, 0, reinterpret_cast<DWORD_PTR>(this));
  for (uint8_t row = 1; row <= kKeypadRows; ++row) {
    for (uint8_t col = 1; col <= kKeypadColumns; ++col) {
      const TKeypadRect r = KeypadKeyRect(row, col);
      // The key's letter is in its id: 'A' has 200 and 'C' 202, and OnCommand turns it back. The
      // keys are no tab stops.
      HWND key = CreateWindowExW(0, L"BUTTON", Wide(KeypadKeyCaption(row, col)).c_str(),
                                 WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r.left, r.top, r.width, r.height, keypad_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstKeypadId + KeypadMatrixKey(row, col) - 'A')),
                                 instance, nullptr);
      if (key) SendMessageW(key, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
  }
  // The status captions end in blanks that reach under the values: they go beneath them.
  for (TControl id : {TControl::LBLStatus1, TControl::LBLStatus2, TControl::LBLStatus3}) {
    SetWindowPos(controls_[Index(id)], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kPanelSurfaceWidth;
  info.bmiHeader.biHeight = -kPanelSurfaceHeight;  // top-down, as the surface's rows are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib_) return false;
  dibDc_ = CreateCompatibleDC(nullptr);
  dibDcOld_ = SelectObject(dibDc_, dib_);
  // The surface is the DIB's own memory: what the logic draws is at once what BitBlt copies. The
  // pointer is valid only as long as dib_ exists, and dib_ owns the memory.
  paintBox_.pixels = static_cast<TPixel*>(bits);
  paintBox_.width = kPanelSurfaceWidth;
  paintBox_.height = kPanelSurfaceHeight;
  // In bytes. Rows of 32-bit pixels need no padding, so the stride is exactly the width times the
  // pixel size.
  paintBox_.stride = kPanelSurfaceWidth * static_cast<ptrdiff_t>(sizeof(TPixel));
  paintBox_.faceColour = kFaceColour;
  // A new section is all zero, which would show as black wherever nothing has been drawn yet.
  for (int i = 0; i < kPanelSurfaceWidth * kPanelSurfaceHeight; ++i) paintBox_.pixels[i] = kFaceColour;

  // The cursor timer runs from creation; the logic keeps its ticks off the surface until bound.
  SetCursorTimerEnabled(true);
  // Made last, when the controls, the surface and the timer that its view works on are all there.
  logic_ = std::make_unique<TWindowLogic>(logicView ? *logicView : *this, std::move(candidates));
  return true;
}

void TForm1::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

// Takes the same way through WM_COMMAND as a mouse click, and returns only after the logic has
// dealt with it.
void TForm1::PressStart() {
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kFirstControlId + Index(TControl::BtnStart), BN_CLICKED),
               reinterpret_cast<LPARAM>(controls_[Index(TControl::BtnStart)]));
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = static_cast<TForm1*>(CreatedFor(window, message, lParam));
  // window_ is null until CreateWindowExW has returned and again from WM_DESTROY on; messages at
  // those times get the default handling.
  if (!form || !form->window_) return DefWindowProcW(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

// Group boxes own their controls, as the layout says; what the controls tell their parent goes on
// to the window.
LRESULT CALLBACK TForm1::GroupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  switch (message) {
    // These go to a control's direct parent. If they stopped at the group box, a selection in one
    // of its lists would never reach the logic, and its owner-drawn lists would get neither height
    // nor text.
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      return SendMessageW(reinterpret_cast<TForm1*>(data)->window_, message, wParam, lParam);
    // Fills the inside with the form's colour; the 1 tells Windows that nothing is left to erase.
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, reinterpret_cast<TForm1*>(data)->faceBrush_);
      return 1;
    }
    default:
      return DefSubclassProc(window, message, wParam, lParam);
  }
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam) - kFirstControlId, HIWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kCursorTimerId && logic_) {
        logic_->CursorTimerTimer();
      }
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, Colorref(kFaceColour));
      SetBkMode(dc, TRANSPARENT);
      if (!IsWindowEnabled(reinterpret_cast<HWND>(lParam))) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      // Windows paints the control's background with the returned brush but does not free it, so
      // one brush serves all calls.
      return reinterpret_cast<LRESULT>(faceBrush_);
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == portTip_ && header->code == TTN_GETDISPINFOW) {
        // The tooltip reads the text through the pointer after this returns, so it must lie in a
        // member and not in a local string.
        portTipText_ = PortText();
        reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = portTipText_.data();
        return 0;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    }
    case WM_CONTEXTMENU: {
      POINT p{SignedX(lParam), SignedY(lParam)};
      HWND port = controls_[Index(TControl::CBPort)];
      // The list, or its group box passing the message on, on behalf of the list under the mouse.
      RECT portRect;
      GetWindowRect(port, &portRect);
      // A disabled window gets no mouse input, which goes to its parent instead. Testing the point
      // as well keeps the menu working while SetChoicesEnabled has the list switched off.
      if (reinterpret_cast<HWND>(wParam) == port || PtInRect(&portRect, p)) {
        // Both coordinates are -1 when the menu was called from the keyboard; it then opens just
        // below the list's left end.
        if (p.x == -1 && p.y == -1) {
          RECT r;
          GetWindowRect(port, &r);
          p = {r.left + 4, r.bottom};
        }
        ShowPortMenu(p.x, p.y);
        return 0;
      }
      // On the panel: its menu (from the keyboard at the panel's corner).
      if (p.x == -1 && p.y == -1) {
        // Already in client coordinates, unlike the mouse's point, which is converted in the other
        // branch.
        p = {8, 8};
      } else {
        ScreenToClient(window_, &p);
      }
      const TZoomedWindow w = ZoomedWindow(zoom_);
      // The paint box starts at the client area's origin, so its zoomed size alone bounds it.
      if (logic_ && p.x >= 0 && p.y >= 0 && p.x < w.paintBoxWidth && p.y < w.paintBoxHeight) {
        // TrackPopupMenu takes screen coordinates, so the tested point is turned back.
        ClientToScreen(window_, &p);
        ShowPanelMenu(p.x, p.y);
        return 0;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Asked for while the combo box is still being created, so its entry in controls_ is not set
      // yet and cannot be used here.
      if (item->CtlType == ODT_COMBOBOX) item->itemHeight = L.itemHeight;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_COMBOBOX) DrawComboItem(*item);
      return TRUE;
    }
    case WM_CLOSE:
      // Before DestroyWindow, so that the logic can still reach the controls while it closes.
      if (logic_) logic_->FormClose();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kCursorTimerId);
      // From here on InvalidatePaintBox, SetCursorTimerEnabled and ScreenRoom do nothing with the
      // window, and the destructor does not destroy it again.
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// The id comes with kFirstControlId already taken off, so the keypad's range starts at 200 - 100 =
// 100. Key 'C', id 202, arrives as 102 and becomes 'A' + 102 - 100 = 'C'.
void TForm1::OnCommand(int id, int code) {
  if (logic_ && id >= kFirstKeypadId - kFirstControlId && id < kFirstKeypadId - kFirstControlId + kKeypadRows * kKeypadColumns) {
    if (code == BN_CLICKED) logic_->KeypadKeyPress(static_cast<uint8_t>('A' + id - (kFirstKeypadId - kFirstControlId)));
    return;
  }
  // Ids below kFirstControlId arrive here as negative numbers and must not index controls_.
  if (!logic_ || id < 0 || id >= kControlCount) return;
  const TControl control = static_cast<TControl>(id);
  if (control == TControl::BtnStart && code == BN_CLICKED) {
    logic_->BtnStartClick();
    return;
  }
  // Windows sends this for the user's choice but not for CB_SETCURSEL, so a selection made through
  // SelectItem does not come back to the logic.
  if (code != CBN_SELCHANGE) return;
  const int index = static_cast<int>(SendMessageW(controls_[id], CB_GETCURSEL, 0, 0));
  switch (control) {
    case TControl::CBPort: logic_->CBPortChange(index); break;
    case TControl::CBBaud: logic_->CBBaudChange(index); break;
    case TControl::CBCols: logic_->CBColsChange(index); break;
    case TControl::CBRows: logic_->CBRowsChange(index); break;
    default: break;
  }
}

void TForm1::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  // The surface pixels under the paint, whole blocks at a zoom.
  const int z = zoom_;
  // Rounded outwards to whole surface pixels: at zoom 2, client columns 3 to 7 give 3 / 2 = 1 and
  // (7 + 1) / 2 = 4, thus surface columns 1 up to but not including 4, drawn at 2 to 8.
  TSurfaceRect area{ps.rcPaint.left / z, ps.rcPaint.top / z, (ps.rcPaint.right + z - 1) / z,
                    (ps.rcPaint.bottom + z - 1) / z};
  // The part to paint may reach past the panel into the rest of the form, where the surface has no
  // pixels.
  if (area.right > kPanelSurfaceWidth) area.right = kPanelSurfaceWidth;
  if (area.bottom > kPanelSurfaceHeight) area.bottom = kPanelSurfaceHeight;
  if (logic_ && !area.Empty()) {
    // Must come before the copy: the logic brings this part of the surface up to date, and
    // BlitSurface only reads it.
    logic_->PaintBoxPaintEvent(area);
    BlitSurface(dc, area);
  }
  // Runs even if nothing was drawn. BeginPaint has marked the area as painted; without the pair
  // Windows would keep sending WM_PAINT.
  EndPaint(window_, &ps);
}

void TForm1::BlitSurface(HDC dc, const TSurfaceRect& area) {
  if (area.Empty()) return;
  const int z = zoom_;
  // At zoom 1 and undimmed the DIB can be copied as it is, with no buffer in between.
  if (z == 1 && !logic_->GlassDimmed()) {
    BitBlt(dc, area.left, area.top, area.Width(), area.Height(), dibDc_, area.left, area.top, SRCCOPY);
    return;
  }
  // The view beyond the plain picture: a copy of the area, the glass darkened if asked, each
  // pixel stretched to a z x z block (no smoothing: COLORONCOLOR keeps whole pixels).
  std::vector<TPixel> shown(static_cast<size_t>(area.Width()) * area.Height());
  for (int y = 0; y < area.Height(); ++y) {
    // Rows lie a full surface width apart in the source but only the area's width apart in the
    // copy, hence the different factors.
    const TPixel* row = paintBox_.pixels + static_cast<ptrdiff_t>(area.top + y) * kPanelSurfaceWidth + area.left;
    std::copy(row, row + area.Width(), shown.begin() + static_cast<ptrdiff_t>(y) * area.Width());
  }
  // Darkens the copy only. Done on the surface itself, each further paint of the same pixels would
  // darken them again.
  if (logic_->GlassDimmed()) {
    DarkenGlass(shown.data(), area.Width(), area.Height(), area.Width() * static_cast<ptrdiff_t>(sizeof(TPixel)));
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = area.Width();
  // Negative for top-down rows, as they were copied.
  info.bmiHeader.biHeight = -area.Height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, area.left * z, area.top * z, area.Width() * z, area.Height() * z, 0, 0, area.Width(),
                area.Height(), shown.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// The area is in surface pixels and grows to whole blocks. The background is not erased, since the
// paint covers the area completely and erasing would only flicker.
void TForm1::InvalidatePaintBox(const TSurfaceRect& area) {
  if (!window_) return;
  const RECT r{area.left * zoom_, area.top * zoom_, area.right * zoom_, area.bottom * zoom_};
  InvalidateRect(window_, &r, FALSE);
}

void TForm1::ShowKeypad(bool shown) {
  // SW_SHOWNA shows the group without activating it.
  ShowWindow(keypad_, shown ? SW_SHOWNA : SW_HIDE);
}

void TForm1::SetZoom(int zoom) {
  // Set before anything is moved or repainted, because Paint and InvalidatePaintBox scale by it.
  zoom_ = zoom;
  const TZoomedWindow w = ZoomedWindow(zoom);
  for (const TControlLayout& c : kControls) {
    HWND control = controls_[Index(c.id)];
    // Controls inside a group box move along with it, so only the form's direct children are
    // shifted. The paint box has no window and is skipped.
    if (!control || c.parent != kNoParent) continue;
    SetWindowPos(control, nullptr, c.left, unzoomedTops_[Index(c.id)] + w.shiftDown, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(keypad_, nullptr, kKeypadGroupRect.left, keypadTop_ + w.shiftDown, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT frame{0, 0, w.clientWidth, w.clientHeight};
  AdjustWindowRectEx(&frame, GetWindowLongW(window_, GWL_STYLE), FALSE, GetWindowLongW(window_, GWL_EXSTYLE));
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A zoom that fits the screen but runs past its edge from where the window stands: moved back onto it.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT outer;
  if (GetWindowRect(window_, &outer) && GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    // Works on the outer rectangle after the resize above, against the monitor's work area, which
    // leaves out the taskbar.
    const TWindowPlace at = PlaceOnScreen({outer.left, outer.top}, outer.right - outer.left, outer.bottom - outer.top,
                                          {work.left, work.top, work.right, work.bottom});
    if (at.left != outer.left || at.top != outer.top) {
      SetWindowPos(window_, nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // With erasing, since the controls have left their old places and nothing else would clear them.
  InvalidateRect(window_, nullptr, TRUE);
}

// Gives the largest client area that fits the monitor the window is on. An empty rectangle grows
// to just the frame: with a frame of 6 x 29, a work area of 1920 x 1040 leaves 1914 x 1011.
// Without a window or monitor data the result is a default value.
TScreenRoom TForm1::ScreenRoom() const {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!window_ || !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) return {};
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, GetWindowLongW(window_, GWL_STYLE), FALSE, GetWindowLongW(window_, GWL_EXSTYLE));
  return {(monitor.rcWork.right - monitor.rcWork.left) - (frame.right - frame.left),
          (monitor.rcWork.bottom - monitor.rcWork.top) - (frame.bottom - frame.top)};
}

void TForm1::ShowCommandLog() {
  if (!commandLogLines_) return;
  // Made on first use and then kept, since closing the log window only hides it.
  if (!commandLog_) {
    auto window = std::make_unique<TCommandLogWindow>(*commandLogLines_);
    // Set before Create, whose first Refresh may already have lines to report.
    window->SetWatcher(commandLogWatcher_);
    // A failed window is dropped and commandLog_ stays null, so the next call tries again.
    if (!window->Create(window_, font_)) return;
    commandLog_ = std::move(window);
  }
  commandLog_->Show();
}

// Looks at the message before it is dispatched, because key presses go to the control with the
// focus and would not reach OnMessage. True means that the key has been used up.
bool TForm1::TakeShortcut(const MSG& message) {
  // The high bit of the key state says that Ctrl is held down.
  if (message.message != WM_KEYDOWN || !logic_ || !(GetKeyState(VK_CONTROL) & 0x8000)) return false;
  if (message.wParam == VK_OEM_PLUS || message.wParam == VK_ADD) {
    logic_->PanelMenuCommand(TPanelCommand::ZoomIn);
    return true;
  }
  if (message.wParam == VK_OEM_MINUS || message.wParam == VK_SUBTRACT) {
    logic_->PanelMenuCommand(TPanelCommand::ZoomOut);
    return true;
  }
  return false;
}

void TForm1::ShowPanelMenu(int x, int y) {
  HMENU menu = CreatePopupMenu();
  // A copy held for as long as the menu is open. The menu runs its own message loop in which the
  // logic goes on working, yet the chosen index still fits this list.
  const std::vector<TPanelMenuItem> items = logic_->PanelMenu();
  // TrackPopupMenu returns 0 when nothing is chosen, so the items' ids must not start at 0.
  constexpr UINT kFirstItem = 1000;
  for (size_t i = 0; i < items.size(); ++i) {
    const TPanelMenuItem& item = items[i];
    if (item.separatorBefore && i > 0) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    std::string text = item.text;
    // The tab puts the shortcut into the menu's right-hand column.
    if (*item.shortcut) text += std::string("\t") + item.shortcut;
    const UINT flags = MF_STRING | (item.enabled ? 0 : MF_GRAYED) | (item.checked ? MF_CHECKED : 0);
    AppendMenuW(menu, flags, kFirstItem + i, Wide(text).c_str());
  }
  // TPM_RETURNCMD gives the choice back as the result, so no WM_COMMAND with an id from 1000 up
  // goes through OnCommand.
  const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr);
  DestroyMenu(menu);
  if (chosen >= kFirstItem && chosen < kFirstItem + items.size()) {
    logic_->PanelMenuCommand(items[chosen - kFirstItem].command);
  }
}

std::wstring TForm1::PortText() const {
  HWND port = controls_[Index(TControl::CBPort)];
  const LRESULT index = SendMessageW(port, CB_GETCURSEL, 0, 0);
  // With nothing selected there is no item to ask, and the error value is carried on to the test
  // below, which returns an empty text.
  const LRESULT length = index == CB_ERR ? CB_ERR : SendMessageW(port, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(port, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The Port list's context menu: the shown port's whole path or address to the clipboard, as text.
void TForm1::ShowPortMenu(int x, int y) {
  // Read before the menu opens, so what is copied is the port shown at that moment even if the
  // selection changes meanwhile.
  const std::wstring text = PortText();
  HMENU menu = CreatePopupMenu();
  constexpr UINT kCopyPort = 1;
  AppendMenuW(menu, MF_STRING | (text.empty() ? MF_GRAYED : 0), kCopyPort, Wide(kCopyPortItem).c_str());
  const UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr);
  DestroyMenu(menu);
  if (chosen != kCopyPort || text.empty()) return;
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return;
  // bytes counts the closing zero, by which readers of CF_UNICODETEXT find the end.
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  PutOnClipboard(window_, CF_UNICODETEXT, memory);
}

void TForm1::CopyPicture(const TRgbImage& picture) {
  // A bottom-up 32-bit DIB, the form every program takes from the clipboard.
  const size_t bits = static_cast<size_t>(picture.width) * picture.height * 4;
  // CF_DIB wants the header and the pixels in one block, the pixels right behind the header.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + bits);
  if (!memory) return;
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof *header;
  header->biWidth = picture.width;
  // A positive height means that the bottom row comes first.
  header->biHeight = picture.height;
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;
  auto* out = reinterpret_cast<uint32_t*>(header + 1);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Turns the rows over: in a picture 32 high, row 0 goes to row 31. 32-bit rows need no
      // padding.
      out[static_cast<size_t>(picture.height - 1 - y) * picture.width + x] = picture.At(x, y);
    }
  }
  GlobalUnlock(memory);
  PutOnClipboard(window_, CF_DIB, memory);
}

// Returns an empty string when the user cancels or the dialog fails; callers must take that as no
// path.
std::string TForm1::AskSavePath(const std::string& suggestedName) {
  wchar_t path[MAX_PATH] = L"";
  const std::wstring suggested = Wide(suggestedName);
  // The array starts as all zeros, so a name shorter than MAX_PATH is still terminated after the
  // copy. A longer one is left out, and the dialog opens with an empty name.
  if (suggested.size() < MAX_PATH) suggested.copy(path, suggested.size());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  // Pairs of caption and pattern, ended by two zeros: the one written here and the literal's own.
  dialog.lpstrFilter = L"PNG images (*.png)\0*.png\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrDefExt = L"png";
  // OFN_NOCHANGEDIR keeps the dialog from changing the current directory, on which relative paths
  // elsewhere in the process would depend.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return {};
  return Narrow(path);
}

void TForm1::DrawComboItem(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // The id is -1 for the closed box with nothing selected; then only the background and the focus
  // frame are drawn.
  if (item.itemID != static_cast<UINT>(-1)) {
    wchar_t text[128] = L"";
    // CB_GETLBTEXT copies without a limit, so the length is checked first: up to 126 characters
    // and the zero go into the 128 places.
    if (SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0) < 127) {
      SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text));
    }
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT r = item.rcItem;
    r.left += 2;
    DrawTextW(item.hDC, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

HWND TForm1::Combo(TCombo combo) const {
  switch (combo) {
    case TCombo::Port: return controls_[Index(TControl::CBPort)];
    case TCombo::Baud: return controls_[Index(TControl::CBBaud)];
    case TCombo::Cols: return controls_[Index(TControl::CBCols)];
    case TCombo::Rows: return controls_[Index(TControl::CBRows)];
  }
  return nullptr;
}

std::string TForm1::ControlText(TControl id) const {
  wchar_t text[128];
  // Cuts the text to 127 characters and the zero.
  GetWindowTextW(Control(id), text, 128);
  return Narrow(text);
}

// Fits the label to its text. With growLeft the right edge stays at L.valueRightEdge and the left
// one moves, so values line up on the right; otherwise the left edge stays.
void TForm1::SetLabelText(HWND label, const char* text, bool growLeft) {
  const std::wstring w = Wide(text);
  HDC dc = GetDC(label);
  // A fresh device context has the system font, so the form's must be selected for the width to be
  // right. The former one goes back before the context is released.
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT r;
  GetWindowRect(label, &r);
  // GetWindowRect gives screen coordinates, but SetWindowPos places a child relative to its
  // parent.
  MapWindowPoints(HWND_DESKTOP, GetParent(label), reinterpret_cast<POINT*>(&r), 2);
  // With a right edge of 200, a value 30 wide starts at 170; an empty one keeps a width of 3 and
  // starts at 197.
  const int width = growLeft && w.empty() ? 3 : size.cx;
  const int left = growLeft ? L.valueRightEdge - width : r.left;
  // Sized first and without copying the old pixels, which would land at the new left edge.
  SetWindowPos(label, nullptr, left, r.top, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  SetWindowTextW(label, w.c_str());
  InvalidateRect(label, nullptr, TRUE);
}

void TForm1::SetStatusCaptions(const char* status1, const char* status2, const char* status3) {
  SetLabelText(Control(TControl::LBLStatus1), status1, false);
  SetLabelText(Control(TControl::LBLStatus2), status2, false);
  SetLabelText(Control(TControl::LBLStatus3), status3, false);
}

void TForm1::SetStatusValues(const char* value1, const char* value2, const char* value3) {
  SetLabelText(Control(TControl::LBLStatDat1), value1, true);
  SetLabelText(Control(TControl::LBLStatDat2), value2, true);
  SetLabelText(Control(TControl::LBLStatDat3), value3, true);
}

void TForm1::SetStatusCaptionsEnabled(bool enabled) {
  for (TControl id : {TControl::LBLStatus1, TControl::LBLStatus2, TControl::LBLStatus3}) {
    EnableWindow(Control(id), enabled);
  }
}

void TForm1::AddItem(TCombo combo, const std::string& text) {
  // The combo boxes have CBS_HASSTRINGS and copy the text, so the temporary string need only last
  // for the call.
  SendMessageW(Combo(combo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

int TForm1::ItemCount(TCombo combo) const { return static_cast<int>(SendMessageW(Combo(combo), CB_GETCOUNT, 0, 0)); }

void TForm1::SelectItem(TCombo combo, int index) { SendMessageW(Combo(combo), CB_SETCURSEL, index, 0); }

void TForm1::SetChoicesEnabled(bool enabled) {
  for (TCombo combo : {TCombo::Port, TCombo::Baud, TCombo::Cols, TCombo::Rows}) EnableWindow(Combo(combo), enabled);
}

void TForm1::SetStartCaption(const char* caption) {
  SetWindowTextW(Control(TControl::BtnStart), Wide(caption).c_str());
}

void TForm1::SetCursorTimerEnabled(bool enabled) {
  if (!window_) return;
  if (enabled) {
    // Setting a timer that already runs replaces it and starts its interval anew, so repeated
    // enabling leaves a single timer.
    SetTimer(window_, kCursorTimerId, kCursorIntervalMs, nullptr);
  } else {
    KillTimer(window_, kCursorTimerId);
  }
}

void TForm1::ShowInformation(const char* text) {
  // Before the window shows (no port found) the box has no owner.
  HWND owner = window_ && IsWindowVisible(window_) ? window_ : nullptr;
  // Returns only when the user has closed the box. Messages are still dispatched meanwhile, so
  // timer ticks and paints can reach the form during this call.
  MessageBoxW(owner, Wide(text).c_str(), Wide(kApplicationTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}
