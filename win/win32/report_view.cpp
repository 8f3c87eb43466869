/*
 * Turns calls on the view and events of the command log window into text handed to report_. Status
 * values and the caption are forwarded first and then read back from the form, so their lines
 * carry what the controls hold, not the arguments. Run lines come from EventDone, which compares
 * the logic given to Watch with running_. DescribeLayout stands apart: it reports nothing itself,
 * but queries the windows and returns several lines as one string.
 */
#include "win/win32/report_view.h"

#include <cstdio>

#include "core/lcd_state.h"
#include "win/logic/layout.h"
#include "win/win32/util.h"

// Reports only a difference from running_, so repeated calls during one run add nothing, and a run
// that starts and stops between two calls leaves no line.
void TReportingView::EventDone() {
  if (!logic_ || logic_->Running() == running_) return;
  running_ = logic_->Running();
  report_(running_ ? "run started\n" : "run stopped\n");
}

void TReportingView::SetStatusValues(const char* value1, const char* value2, const char* value3) {
  TForwardingView::SetStatusValues(value1, value2, value3);
  report_("status \"" + form_.ControlText(TControl::LBLStatDat1) + "\" \"" + form_.ControlText(TControl::LBLStatDat2) +
          "\" \"" + form_.ControlText(TControl::LBLStatDat3) + "\"\n");
}

void TReportingView::SetStartCaption(const char* caption) {
  TForwardingView::SetStartCaption(caption);
  std::string line = "button \"" + form_.ControlText(TControl::BtnStart) + "\"";
  // logic_ is null until Watch is called; a caption set before that, or during a run, is reported
  // without the memory.
  if (logic_ && !logic_->Running()) {
    // What the stopped run left in display memory, column by column.
    line += " memory ";
    static const char kHex[] = "0123456789abcdef";
    // Two digits per byte, high half first: 0x4a gives "4a".
    for (uint8_t code : LcdState.displayMemory) {
      line += kHex[code >> 4];
      line += kHex[code & 15];
    }
  }
  report_(line + "\n");
}

void TReportingView::ShowInformation(const char* text) {
  // Reported before it is passed on, so the line is out even if the forwarded call waits for the
  // user. text must not be null, as a std::string is built from it.
  report_("message \"" + std::string(text) + "\"\n");
  TForwardingView::ShowInformation(text);
}

void TReportingView::ShowKeypad(bool shown) {
  TForwardingView::ShowKeypad(shown);
  report_(shown ? "keypad shown\n" : "keypad hidden\n");
}

void TReportingView::SetZoom(int zoom) {
  TForwardingView::SetZoom(zoom);
  report_("zoom " + std::to_string(zoom) + "\n");
}

void TReportingView::Shown(const TCommandLogWindow& window) {
  RECT r;
  GetClientRect(window.Handle(), &r);
  POINT origin{0, 0};
  ClientToScreen(window.Handle(), &origin);
  // A client rectangle starts at 0,0, so right and bottom are its width and height; the screen
  // position comes from origin.
  report_("command log shown client " + std::to_string(origin.x) + "," + std::to_string(origin.y) + " " +
          std::to_string(r.right) + "x" + std::to_string(r.bottom) + "\n");
}

// The edit's whole text each time it changes.
void TReportingView::TextChanged(const TCommandLogWindow& window) {
  report_("command log text begin\n" + window.Text() + "command log text end\n");
}

void TReportingView::Copied(const TCommandLogWindow&, size_t characters) {
  report_("command log copied " + std::to_string(characters) + " characters\n");
}

void TReportingView::PauseChanged(const TCommandLogWindow&, bool paused) {
  report_(paused ? "command log paused\n" : "command log resumed\n");
}

// The sections share the buffers line and text, so each must append its result to out before the
// next one overwrites them.
std::string TReportingView::DescribeLayout() const {
  const HWND window = form_.Handle();
  std::string out;
  char line[256];
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT client;
  GetClientRect(window, &client);
  wchar_t text[128];
  GetWindowTextW(window, text, 128);
  std::snprintf(line, sizeof line, "window \"%s\" client %ld,%ld %ldx%ld\n", Narrow(text).c_str(), origin.x, origin.y,
                client.right, client.bottom);
  out += line;
  std::snprintf(line, sizeof line, "PaintBox 0,0 %dx%d\n", form_.PaintBoxSurface()->width, form_.PaintBoxSurface()->height);
  out += line;
  for (const TControlLayout& c : kControls) {
    HWND control = form_.ControlWindow(c.id);
    if (!control) continue;
    RECT r;
    GetWindowRect(control, &r);
    // Maps both corners from screen to parent coordinates: a control at 110,220 to 190,245 in a
    // parent whose client area starts at 100,200 becomes 10,20 80x25.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    GetWindowTextW(control, text, 128);
    std::snprintf(line, sizeof line, "%s %ld,%ld %ldx%ld %s \"%s\"\n", c.name, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, IsWindowEnabled(control) ? "enabled" : "disabled", Narrow(text).c_str());
    out += line;
  }
  // The order in which the tab key visits the controls, as the system walks it.
  out += "taborder";
  HWND first = form_.ControlWindow(TControl::BtnStart);
  HWND at = first;
  // Ends when the walk is back at the start button; the step limit also ends a walk that never
  // returns there. A window not in kControls adds no name but uses up a step.
  for (int step = 0; step < kControlCount && at; ++step) {
    for (const TControlLayout& c : kControls) {
      if (form_.ControlWindow(c.id) == at) out += std::string(" ") + c.name;
    }
    at = GetNextDlgTabItem(window, at, FALSE);
    if (at == first) break;
  }
  out += "\n";
  for (TCombo combo : {TCombo::Port, TCombo::Baud, TCombo::Cols, TCombo::Rows}) {
    HWND box = form_.Combo(combo);
    out += combo == TCombo::Port ? "items CBPort" : combo == TCombo::Baud ? "items CBBaud" : combo == TCombo::Cols ? "items CBCols" : "items CBRows";
    const int count = form_.ItemCount(combo);
    for (int k = 0; k < count; ++k) {
      // CB_GETLBTEXT takes no buffer size, so the length is checked first: an item of 126
      // characters is listed, one of 127 is left out.
      if (SendMessageW(box, CB_GETLBTEXTLEN, k, 0) >= 127) continue;
      SendMessageW(box, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
      out += ' ';
      out += Narrow(text);
    }
    // The selected index is -1 when nothing is selected.
    std::snprintf(line, sizeof line, " selected %d item height %d\n", static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0)),
                  static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0)));
    out += line;
  }
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, form_.Font());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  GetTextFaceW(dc, 128, text);
  // The old font goes back before the device context is released, so the form's font does not stay
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  std::snprintf(line, sizeof line, "font \"%s\" height %ld\n", Narrow(text).c_str(), tm.tmHeight - tm.tmInternalLeading);
  out += line;
  return out;
}
