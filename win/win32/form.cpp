#include "win/win32/form.h"

#include <commctrl.h>

#include <cstdio>

#include "core/lcd_state.h"
#include "win/logic/layout.h"

namespace {

constexpr wchar_t kWindowClass[] = L"GlimrForm";
constexpr UINT_PTR kCursorTimerId = 1;
constexpr int kFirstControlId = 100;

enum TKind { kButton, kGroup, kLabel, kCombo };

// One control of the window: parent -1 is the window itself, else the index of its group box. The
// order is the creation order, hence the tab order within each parent.
struct TControlSpec {
  const char* name;
  TKind kind;
  int parent;
  int left, top, width, height;
  const char* caption;
};

enum TControl {
  BtnStart, GroupConfig, LBLPort, CBPort, LBLBaud, CBBaud, LBLCols, CBCols, LBLRows, CBRows,
  GroupStatus, LBLStatus1, LBLStatus2, LBLStatus3, LBLStatDat1, LBLStatDat2, LBLStatDat3, kControlCount
};

const TControlSpec kControls[kControlCount] = {
    {"BtnStart", kButton, -1, 8, 332, 75, 25, "Start"},
    {"GroupConfig", kGroup, -1, 16, 128, 185, 185, "Configuration"},
    {"LBLPort", kLabel, GroupConfig, 16, 30, 27, 16, "Port:"},
    {"CBPort", kCombo, GroupConfig, 96, 24, 73, 24, ""},
    {"LBLBaud", kLabel, GroupConfig, 16, 68, 71, 16, "Port Speed:"},
    {"CBBaud", kCombo, GroupConfig, 96, 65, 73, 24, ""},
    {"LBLCols", kLabel, GroupConfig, 16, 108, 55, 16, "Columns:"},
    {"CBCols", kCombo, GroupConfig, 96, 105, 73, 24, ""},
    {"LBLRows", kLabel, GroupConfig, 16, 148, 37, 16, "Rows:"},
    {"CBRows", kCombo, GroupConfig, 96, 145, 73, 24, ""},
    {"GroupStatus", kGroup, -1, 368, 132, 121, 101, "Status"},
    {"LBLStatus1", kLabel, GroupStatus, 16, 24, 33, 16, ""},
    {"LBLStatus2", kLabel, GroupStatus, 16, 48, 33, 16, ""},
    {"LBLStatus3", kLabel, GroupStatus, 16, 72, 33, 16, ""},
    {"LBLStatDat1", kLabel, GroupStatus, 102, 24, 3, 16, ""},
    {"LBLStatDat2", kLabel, GroupStatus, 102, 48, 3, 16, ""},
    {"LBLStatDat3", kLabel, GroupStatus, 102, 72, 3, 16, ""},
};

constexpr int kClientWidth = 504;
constexpr int kClientHeight = 371;
constexpr int kWindowLeft = 43;
constexpr int kWindowTop = 51;
constexpr int kFontHeight = 13;
constexpr int kItemHeight = 16;
constexpr int kValueRightEdge = 105;
constexpr int kDropDownItems = 16;
constexpr const char* kCaption = "Glimr - Beta2";
constexpr const char* kFontName = "MS Sans Serif";

std::wstring Wide(const char* text) {
  std::wstring w;
  for (const char* p = text; *p; ++p) w.push_back(static_cast<unsigned char>(*p));
  return w;
}

std::string Narrow(const wchar_t* text) {
  std::string s;
  for (const wchar_t* p = text; *p; ++p) s.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
  return s;
}

COLORREF Colorref(TPixel pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

}  // namespace

TForm1::TForm1() = default;

TForm1::~TForm1() {
  logic_.reset();
  if (window_) DestroyWindow(window_);
  if (dibDc_) {
    SelectObject(dibDc_, dibDcOld_);
    DeleteDC(dibDc_);
  }
  if (dib_) DeleteObject(dib_);
  if (font_) DeleteObject(font_);
  if (faceBrush_) DeleteObject(faceBrush_);
}

bool TForm1::Create(TSerialLinks candidates) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  faceBrush_ = CreateSolidBrush(Colorref(kFaceColour));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TForm1::WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, L"IDI_ICON1");
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = faceBrush_;
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) return false;

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  window_ = CreateWindowExW(exStyle, kWindowClass, Wide(kCaption).c_str(), style, kWindowLeft, kWindowTop,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
  if (!window_) return false;

  font_ = CreateFontW(-kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Wide(kFontName).c_str());
  for (int i = 0; i < kControlCount; ++i) {
    const TControlSpec& c = kControls[i];
    HWND parent = c.parent < 0 ? window_ : controls_[c.parent];
    const wchar_t* cls = L"STATIC";
    DWORD s = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    int height = c.height;
    switch (c.kind) {
      case kButton: cls = L"BUTTON"; s |= BS_PUSHBUTTON | WS_TABSTOP; break;
      case kGroup: cls = L"BUTTON"; s |= BS_GROUPBOX | WS_CLIPCHILDREN; ex = WS_EX_CONTROLPARENT; break;
      case kLabel: s |= SS_NOPREFIX | (i >= LBLStatDat1 ? SS_RIGHT : SS_LEFT); break;
      case kCombo:
        cls = L"COMBOBOX";
        // Owner-drawn, so that items and the closed box have the heights of the layout.
        s |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
        height = c.height + kDropDownItems * kItemHeight + 2;  // the open list's extent
        break;
    }
    controls_[i] = CreateWindowExW(ex, cls, Wide(c.caption).c_str(), s, c.left, c.top, c.width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance,
                                   nullptr);
    if (!controls_[i]) return false;
    SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (c.kind == kGroup) SetWindowSubclass(controls_[i], &TForm1::GroupProc, 0, reinterpret_cast<DWORD_PTR>(this));
    if (c.kind == kCombo) {
      // The closed box exactly as high as the layout says. How the selection field's height maps
      // to the box's differs between systems: set it, measure, correct.
      LRESULT field = SendMessageW(controls_[i], CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
      for (int round = 0; round < 4; ++round) {
        SendMessageW(controls_[i], CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        RECT r;
        GetWindowRect(controls_[i], &r);
        if (r.bottom - r.top == c.height) break;
        field += c.height - (r.bottom - r.top);
      }
    }
  }
  // The captions end in blanks that reach under the values: they go beneath them.
  for (int i : {LBLStatus1, LBLStatus2, LBLStatus3}) {
    EnableWindow(controls_[i], FALSE);
    SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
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
  paintBox_.pixels = static_cast<TPixel*>(bits);
  paintBox_.width = kPanelSurfaceWidth;
  paintBox_.height = kPanelSurfaceHeight;
  paintBox_.stride = kPanelSurfaceWidth * static_cast<ptrdiff_t>(sizeof(TPixel));
  paintBox_.faceColour = kFaceColour;
  for (int i = 0; i < kPanelSurfaceWidth * kPanelSurfaceHeight; ++i) paintBox_.pixels[i] = kFaceColour;

  // The cursor timer runs from creation; the logic keeps its ticks off the surface until bound.
  SetCursorTimerEnabled(true);
  logic_ = std::make_unique<TWindowLogic>(*this, std::move(candidates));
  return true;
}

void TForm1::Show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void TForm1::PressStart() {
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kFirstControlId + BtnStart, BN_CLICKED),
               reinterpret_cast<LPARAM>(controls_[BtnStart]));
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form || !form->window_) return DefWindowProcW(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

// Group boxes own their controls, as the layout says; what the controls tell their parent goes on
// to the window.
LRESULT CALLBACK TForm1::GroupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      return SendMessageW(reinterpret_cast<TForm1*>(data)->window_, message, wParam, lParam);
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
      return reinterpret_cast<LRESULT>(faceBrush_);
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_COMBOBOX) item->itemHeight = kItemHeight;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_COMBOBOX) DrawComboItem(*item);
      return TRUE;
    }
    case WM_CLOSE:
      if (logic_) logic_->FormClose();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kCursorTimerId);
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void TForm1::OnCommand(int id, int code) {
  if (!logic_) return;
  if (id == BtnStart && code == BN_CLICKED) {
    logic_->BtnStartClick();
    return;
  }
  if (code != CBN_SELCHANGE) return;
  const int index = static_cast<int>(SendMessageW(controls_[id < 0 || id >= kControlCount ? 0 : id], CB_GETCURSEL, 0, 0));
  switch (id) {
    case CBPort: logic_->CBPortChange(index); break;
    case CBBaud: logic_->CBBaudChange(index); break;
    case CBCols: logic_->CBColsChange(index); break;
    case CBRows: logic_->CBRowsChange(index); break;
    default: break;
  }
}

void TForm1::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  const TSurfaceRect area{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
  if (logic_ && area.left < kPanelSurfaceWidth && area.top < kPanelSurfaceHeight) logic_->PaintBoxPaintEvent(area);
  BlitSurface(dc, area);
  EndPaint(window_, &ps);
}

void TForm1::BlitSurface(HDC dc, const TSurfaceRect& area) {
  const int left = area.left < 0 ? 0 : area.left;
  const int top = area.top < 0 ? 0 : area.top;
  int right = area.right > kPanelSurfaceWidth ? kPanelSurfaceWidth : area.right;
  if (right > kClientWidth) right = kClientWidth;
  const int bottom = area.bottom > kPanelSurfaceHeight ? kPanelSurfaceHeight : area.bottom;
  if (right <= left || bottom <= top) return;
  BitBlt(dc, left, top, right - left, bottom - top, dibDc_, left, top, SRCCOPY);
}

void TForm1::InvalidatePaintBox(const TSurfaceRect& area) {
  if (!window_) return;
  const RECT r{area.left, area.top, area.right, area.bottom};
  InvalidateRect(window_, &r, FALSE);
}

void TForm1::DrawComboItem(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (item.itemID != static_cast<UINT>(-1)) {
    wchar_t text[128] = L"";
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
    case TCombo::Port: return controls_[CBPort];
    case TCombo::Baud: return controls_[CBBaud];
    case TCombo::Cols: return controls_[CBCols];
    case TCombo::Rows: return controls_[CBRows];
  }
  return nullptr;
}

void TForm1::SetLabelText(HWND label, const char* text, bool growLeft) {
  const std::wstring w = Wide(text);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT r;
  GetWindowRect(label, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(label), reinterpret_cast<POINT*>(&r), 2);
  const int width = growLeft && w.empty() ? 3 : size.cx;
  const int left = growLeft ? kValueRightEdge - width : r.left;
  // Sized first and without copying the old pixels, which would land at the new left edge.
  SetWindowPos(label, nullptr, left, r.top, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  SetWindowTextW(label, w.c_str());
  InvalidateRect(label, nullptr, TRUE);
}

void TForm1::SetStatusCaptions(const char* status1, const char* status2, const char* status3) {
  SetLabelText(controls_[LBLStatus1], status1, false);
  SetLabelText(controls_[LBLStatus2], status2, false);
  SetLabelText(controls_[LBLStatus3], status3, false);
}

void TForm1::SetStatusValues(const char* value1, const char* value2, const char* value3) {
  SetLabelText(controls_[LBLStatDat1], value1, true);
  SetLabelText(controls_[LBLStatDat2], value2, true);
  SetLabelText(controls_[LBLStatDat3], value3, true);
  if (report_) {
    wchar_t text[3][64];
    for (int i = 0; i < 3; ++i) GetWindowTextW(controls_[LBLStatDat1 + i], text[i], 64);
    report_("status \"" + Narrow(text[0]) + "\" \"" + Narrow(text[1]) + "\" \"" + Narrow(text[2]) + "\"\n");
  }
}

void TForm1::SetStatusCaptionsEnabled(bool enabled) {
  for (int i : {LBLStatus1, LBLStatus2, LBLStatus3}) EnableWindow(controls_[i], enabled);
}

void TForm1::AddItem(TCombo combo, const std::string& text) {
  SendMessageW(Combo(combo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text.c_str()).c_str()));
}

int TForm1::ItemCount(TCombo combo) const { return static_cast<int>(SendMessageW(Combo(combo), CB_GETCOUNT, 0, 0)); }

void TForm1::SelectItem(TCombo combo, int index) { SendMessageW(Combo(combo), CB_SETCURSEL, index, 0); }

void TForm1::SetChoicesEnabled(bool enabled) {
  for (int i : {CBPort, CBBaud, CBCols, CBRows}) EnableWindow(controls_[i], enabled);
}

void TForm1::SetStartCaption(const char* caption) {
  SetWindowTextW(controls_[BtnStart], Wide(caption).c_str());
  if (!report_) return;
  wchar_t text[64];
  GetWindowTextW(controls_[BtnStart], text, 64);
  std::string line = "button \"" + Narrow(text) + "\"";
  if (!logic_->Running()) {
    // What the stopped run left in display memory, column by column.
    line += " memory ";
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t code : LcdState.displayMemory) {
      line += kHex[code >> 4];
      line += kHex[code & 15];
    }
  }
  report_(line + "\n");
}

void TForm1::SetCursorTimerEnabled(bool enabled) {
  if (!window_) return;
  if (enabled) {
    SetTimer(window_, kCursorTimerId, kCursorIntervalMs, nullptr);
  } else {
    KillTimer(window_, kCursorTimerId);
  }
}

void TForm1::ShowInformation(const char* text) {
  if (report_) report_("message \"" + std::string(text) + "\"\n");
  // Before the window shows (no port found) the box has no owner.
  HWND owner = window_ && IsWindowVisible(window_) ? window_ : nullptr;
  MessageBoxW(owner, Wide(text).c_str(), L"Glimr", MB_OK | MB_ICONINFORMATION);
}

std::string TForm1::DescribeLayout() const {
  std::string out;
  char line[256];
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  RECT client;
  GetClientRect(window_, &client);
  wchar_t text[128];
  GetWindowTextW(window_, text, 128);
  std::snprintf(line, sizeof line, "window \"%s\" client %ld,%ld %ldx%ld\n", Narrow(text).c_str(), origin.x, origin.y,
                client.right, client.bottom);
  out += line;
  std::snprintf(line, sizeof line, "PaintBox 0,0 %dx%d\n", paintBox_.width, paintBox_.height);
  out += line;
  for (int i = 0; i < kControlCount; ++i) {
    RECT r;
    GetWindowRect(controls_[i], &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(controls_[i]), reinterpret_cast<POINT*>(&r), 2);
    GetWindowTextW(controls_[i], text, 128);
    std::snprintf(line, sizeof line, "%s %ld,%ld %ldx%ld %s \"%s\"\n", kControls[i].name, r.left, r.top,
                  r.right - r.left, r.bottom - r.top, IsWindowEnabled(controls_[i]) ? "enabled" : "disabled",
                  Narrow(text).c_str());
    out += line;
  }
  for (TCombo combo : {TCombo::Port, TCombo::Baud, TCombo::Cols, TCombo::Rows}) {
    HWND box = Combo(combo);
    out += combo == TCombo::Port ? "items CBPort" : combo == TCombo::Baud ? "items CBBaud" : combo == TCombo::Cols ? "items CBCols" : "items CBRows";
    const int count = ItemCount(combo);
    for (int k = 0; k < count; ++k) {
      if (SendMessageW(box, CB_GETLBTEXTLEN, k, 0) >= 127) continue;
      SendMessageW(box, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
      out += ' ';
      out += Narrow(text);
    }
    std::snprintf(line, sizeof line, " selected %d item height %d\n", static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)),
                  static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0)));
    out += line;
  }
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  GetTextFaceW(dc, 128, text);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  std::snprintf(line, sizeof line, "font \"%s\" height %ld\n", Narrow(text).c_str(), tm.tmHeight - tm.tmInternalLeading);
  out += line;
  return out;
}
