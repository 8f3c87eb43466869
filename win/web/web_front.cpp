// glimrw's web front-end: the window logic's view (TFormView) and links (TSerialLink) over the page's
// JavaScript (page.js), which owns the controls, Web Serial and the file being played (file_line.h plays it).
// Everything the window is and does comes from win/logic; this file only carries calls across to the page
// and back.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/extended.h"
#include "core/intake.h"
#include "core/lcd_state.h"
#include "replay/dump.h"
#include "win/logic/keypad_layout.h"
#include "links/link_core.h"
#include "win/logic/layout.h"
#include "win/logic/link_port.h"
#include "win/logic/options.h"
#include "win/logic/panel_view.h"
#include "win/logic/session_log.h"
#include "win/logic/texts.h"
#include "win/logic/window_logic.h"
#include "win/web/file_line.h"
#include "win/web/web_page.h"

// The page's side: each of these calls a method of Module.view (page.js).
EM_JS(void, PageStatusCaptions, (const char* a, const char* b, const char* c),
      { Module.view.statusCaptions(UTF8ToString(a), UTF8ToString(b), UTF8ToString(c)); });
EM_JS(void, PageStatusValues, (const char* a, const char* b, const char* c),
      { Module.view.statusValues(UTF8ToString(a), UTF8ToString(b), UTF8ToString(c)); });
EM_JS(void, PageStatusCaptionsEnabled, (int on), { Module.view.statusCaptionsEnabled(!!on); });
EM_JS(void, PageAddItem, (int combo, const char* text), { Module.view.addItem(combo, UTF8ToString(text)); });
EM_JS(void, PageSelectItem, (int combo, int index), { Module.view.selectItem(combo, index); });
EM_JS(void, PageChoicesEnabled, (int on), { Module.view.choicesEnabled(!!on); });
EM_JS(void, PageStartCaption, (const char* text), { Module.view.startCaption(UTF8ToString(text)); });
EM_JS(void, PageCursorTimer, (int on), { Module.view.cursorTimer(!!on); });
EM_JS(void, PageInformation, (const char* text), { Module.view.information(UTF8ToString(text)); });
EM_JS(void, PageInvalidate, (int l, int t, int r, int b), { Module.view.invalidate(l, t, r, b); });
EM_JS(void, PageShowKeypad, (int on), { Module.view.showKeypad(!!on); });
EM_JS(void, PageZoom, (int zoom), { Module.view.zoom(zoom); });
EM_JS(void, PageShowCommandLog, (), { Module.view.showCommandLog(); });
EM_JS(int, PageSerialAvailable, (), { return Module.view.serialAvailable() ? 1 : 0; });
EM_JS(int, PageSerialOpen, (unsigned baud), { return Module.view.serialOpen(baud) ? 1 : 0; });
EM_JS(void, PageSerialClose, (), { Module.view.serialClose(); });
EM_JS(int, PageFileReady, (), { return Module.view.fileReady() ? 1 : 0; });
EM_JS(void, PageSerialSend, (int byte), { Module.view.serialSend(byte); });
EM_JS(void, PageLines, (const char* text), { Module.view.lines(UTF8ToString(text)); });
EM_JS(int, PageRoomWidth, (), { return Module.view.roomWidth(); });

namespace {

constexpr int kComboCount = 4;

class TWebView final : public TFormView {
 public:
  TWebView() : surface_(kFaceColour) {}
  void SetStatusCaptions(const char* a, const char* b, const char* c) override { PageStatusCaptions(a, b, c); }
  void SetStatusValues(const char* a, const char* b, const char* c) override { PageStatusValues(a, b, c); }
  void SetStatusCaptionsEnabled(bool enabled) override { PageStatusCaptionsEnabled(enabled); }
  void AddItem(TCombo combo, const std::string& text) override {
    ++items_[static_cast<int>(combo)];
    PageAddItem(static_cast<int>(combo), text.c_str());
  }
  int ItemCount(TCombo combo) const override { return items_[static_cast<int>(combo)]; }
  void SelectItem(TCombo combo, int index) override { PageSelectItem(static_cast<int>(combo), index); }
  void SetChoicesEnabled(bool enabled) override { PageChoicesEnabled(enabled); }
  void SetStartCaption(const char* caption) override { PageStartCaption(caption); }
  void SetCursorTimerEnabled(bool enabled) override { PageCursorTimer(enabled); }
  void ShowInformation(const char* text) override { PageInformation(text); }
  TPaintBox* PaintBoxSurface() override { return &surface_.Box(); }
  void InvalidatePaintBox(const TSurfaceRect& a) override { PageInvalidate(a.left, a.top, a.right, a.bottom); }
  void ShowKeypad(bool shown) override { PageShowKeypad(shown); }
  void SetZoom(int zoom) override { PageZoom(zoom); }
  // The page's width is the browser's screen: a zoom is clamped to it (the page scrolls down, not across).
  TScreenRoom ScreenRoom() const override { return {PageRoomWidth(), 1 << 20}; }
  void CopyPicture(const TRgbImage& picture) override { PagePicture(picture, nullptr); }
  // The browser saves downloads where its user said: the suggested name is the file's name.
  std::string AskSavePath(const std::string& suggestedName) override { return suggestedName; }
  void ShowCommandLog() override { PageShowCommandLog(); }

  TPanelSurface& Surface() { return surface_; }

 private:
  TPanelSurface surface_;
  int items_[kComboCount] = {};
};

// The port the page's "Serial port..." button chose (Web Serial), a line of links/ with the reply rule
// every link has. Opening is the browser's and takes its time: Open starts it and the page reports a port
// that could not be opened as lost.
class TWebSerialLine final : public TLinkCore {
 public:
  std::string Name() const override { return "Web Serial"; }
  void SetLineSpeed(uint32_t baudRate) override { baud_ = baudRate; }
  bool Open() override {
    // Discovery's probe: listed wherever the browser has Web Serial; the port itself is asked for later.
    if (!probed_) return probed_ = PageSerialAvailable() != 0;
    if (PageSerialOpen(baud_) == 0) return false;
    MarkOpen();
    return true;
  }
  void Close() override {
    if (IsOpen()) PageSerialClose();
    TLinkCore::Close();
  }
  void Receive(const uint8_t* data, size_t size) { Deliver(data, size); }

 protected:
  // The page queues a reply and writes the event's replies at once: there is always room.
  bool HasReplyPath() const override { return IsOpen(); }
  TReplyWrite WriteReply(uint8_t byte) override {
    PageSerialSend(byte);
    return TReplyWrite::Sent;
  }

 private:
  bool probed_ = false;
  uint32_t baud_ = kDefaultLineSpeed;
};

struct TWeb {
  TWebView view;
  TWebSerialLine* serial = nullptr;
  TFileLine* file = nullptr;
  TSerialLink* serialPort = nullptr;  // the window's ports over them
  TSerialLink* filePort = nullptr;
  std::unique_ptr<TWindowLogic> logic;
  std::unique_ptr<TSessionLog> session;
  std::string lines;  // the decoded lines since the page last took them, each ended by a line feed
  bool quiet = false;  // a timeline move: only the line at the point is kept
  std::string text;   // returned strings live here until the next call
  std::vector<uint8_t> rgba;
};
TWeb* Web = nullptr;

// The session log's times: the page's clock while live, the recording's own while a file plays.
TSessionLog::TClock::time_point SessionClock() {
  const bool fromFile = Web && Web->logic && Web->logic->Port() == Web->filePort;
  const double ms = fromFile ? static_cast<double>(TFileLine::ClockMs()) : emscripten_get_now();
  return TSessionLog::TClock::time_point(std::chrono::milliseconds(static_cast<int64_t>(ms)));
}

// What the event added to the session's lines goes to the page at once; the log keeps nothing between
// events, so the page's memory holds the Command log's lines and the module's memory stays small (and the
// same from one checkpoint of the timeline to the next).
// While the page moves along the timeline only the line at the point matters: the last line that is no
// warning, with the warnings after it, kept until the page takes it.
void TakeLines() {
  TCommandLog& log = Web->session->Log();
  const auto& lines = log.Lines();
  if (lines.empty()) return;
  size_t from = 0;
  if (Web->quiet) {
    from = lines.size() - 1;
    while (from > 0 && lines[from].find(" warning: ") != std::string::npos) --from;
    Web->lines.clear();
  }
  std::string text;
  std::string& to = Web->quiet ? Web->lines : text;
  for (size_t i = from; i < lines.size(); ++i) {
    to += lines[i];
    to += '\n';
  }
  log.Clear();
  if (!Web->quiet) PageLines(text.c_str());
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + '"';
}

}  // namespace

extern "C" {

// args: the window's command-line options, one per line ("--size=16x2"). 0, or 2 with glimr_text() the reason.
EMSCRIPTEN_KEEPALIVE int glimr_create(const char* args) {
  Web = new TWeb;
  // Made now and never again, so that the timeline's checkpoints can leave these pixels out.
  Web->rgba.resize(static_cast<size_t>(kPanelSurfaceWidth) * kPanelSurfaceHeight * 4);
  std::vector<std::string> words{"glimrw"};
  for (const char* p = args; *p;) {
    const char* end = std::strchr(p, '\n');
    if (!end) end = p + std::strlen(p);
    if (end > p) words.emplace_back(p, end);
    p = *end ? end + 1 : end;
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  TWindowOptions options;
  std::string error;
  InitModule();
  const bool parsed = ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error);
  TSerialLinks links;
  auto serial = std::make_unique<TWebSerialLine>();
  auto file = std::make_unique<TFileLine>([] { return PageFileReady() != 0; });
  Web->serial = serial.get();
  Web->file = file.get();
  file->SetBlockDone(TakeLines);
  links.push_back(std::make_unique<TLinkPort>(std::move(serial)));
  Web->serialPort = links.back().get();
  links.push_back(std::make_unique<TLinkPort>(std::move(file)));
  Web->filePort = links.back().get();
  Web->logic = std::make_unique<TWindowLogic>(Web->view, std::move(links));
  Web->session = std::make_unique<TSessionLog>([](const std::string& report) { PageInformation(report.c_str()); });
  Web->session->SetClock(SessionClock);
  Web->logic->SetSessionObserver(Web->session.get());
  if (parsed) {
    Web->logic->SetExtendedOptions(options.extended, options.outputs, options.keypad);
    Web->logic->SetViewOptions(options);
  }
  Web->logic->FormCreate();
  if (!parsed) {
    Web->text = error;
    return 2;
  }
  Web->text.clear();
  for (const std::string& warning : WindowOptionWarnings(options)) Web->text += warning + '\n';
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* glimr_text() { return Web->text.c_str(); }

// The window's layout, texts and the keypad's, as JSON for the page to build its controls from.
EMSCRIPTEN_KEEPALIVE const char* glimr_layout() {
  std::string j = "{\"caption\":" + JsonText(kWindowCaption) + ",\"version\":" + JsonText(kVersionText) +
                  ",\"width\":" + std::to_string(kWindowLayout.clientWidth) +
                  ",\"height\":" + std::to_string(kWindowLayout.clientHeight) +
                  ",\"valueRightEdge\":" + std::to_string(kWindowLayout.valueRightEdge) +
                  ",\"fontPixelHeight\":" + std::to_string(kWindowLayout.fontPixelHeight) +
                  ",\"surface\":[" + std::to_string(kPanelSurfaceWidth) + "," + std::to_string(kPanelSurfaceHeight) +
                  "],\"commandLogLines\":" + std::to_string(kCommandLogLines) +
                  ",\"commandLog\":[" + JsonText(kCommandLogCaption) + "," + JsonText(kCommandLogPause) + "," +
                  JsonText(kCommandLogClear) + "," + JsonText(kCommandLogCopy) + "],\"openError\":" +
                  JsonText(kOpenErrorText) + ",\"controls\":[";
  for (int i = 0; i < kControlCount; ++i) {
    const TControlLayout& c = kControls[i];
    j += std::string(i ? "," : "") + "{\"name\":" + JsonText(c.name) + ",\"kind\":" +
         std::to_string(static_cast<int>(c.kind)) + ",\"parent\":" + std::to_string(static_cast<int>(c.parent)) +
         ",\"rect\":[" + std::to_string(c.left) + "," + std::to_string(c.top) + "," + std::to_string(c.width) + "," +
         std::to_string(c.height) + "],\"caption\":" + JsonText(c.caption) + ",\"tab\":" +
         std::to_string(c.tabOrder) + ",\"enabled\":" + (c.enabled ? "true" : "false") + "}";
  }
  j += "],\"focus\":[";
  for (int i = 0; i < kFocusCount; ++i) j += (i ? "," : "") + std::to_string(static_cast<int>(kFocusOrder[i]));
  j += "],\"zoomed\":[";
  for (int z = kMinZoom; z <= kMaxZoom; ++z) {
    const TZoomedWindow w = ZoomedWindow(z);
    j += std::string(z > kMinZoom ? "," : "") + "[" + std::to_string(w.clientWidth) + "," +
         std::to_string(w.clientHeight) + "," + std::to_string(w.shiftDown) + "]";
  }
  const TKeypadRect g = kKeypadGroupRect;
  j += "],\"keypad\":{\"caption\":" + JsonText(kKeypadGroupCaption) + ",\"rect\":[" + std::to_string(g.left) + "," +
       std::to_string(g.top) + "," + std::to_string(g.width) + "," + std::to_string(g.height) + "],\"keys\":[";
  for (uint8_t r = 1; r <= kKeypadRows; ++r)
    for (uint8_t c = 1; c <= kKeypadColumns; ++c) {
      const TKeypadRect k = KeypadKeyRect(r, c);
      j += std::string(r + c > 2 ? "," : "") + "{\"key\":" + std::to_string(KeypadMatrixKey(r, c)) + ",\"caption\":" +
           JsonText(KeypadKeyCaption(r, c)) + ",\"rect\":[" + std::to_string(k.left) + "," + std::to_string(k.top) +
           "," + std::to_string(k.width) + "," + std::to_string(k.height) + "]}";
    }
  j += "],\"arrows\":[" + std::to_string(kKeyLeft) + "," + std::to_string(kKeyRight) + "," + std::to_string(kKeyUp) +
       "," + std::to_string(kKeyDown) + "," + std::to_string(kKeyEnter) + "," + std::to_string(kKeyEscape) + "]}}";
  static std::string layout;
  layout = j;
  return layout.c_str();
}

// The panel's context menu as it is now, as JSON.
EMSCRIPTEN_KEEPALIVE const char* glimr_menu() {
  std::string j = "[";
  bool first = true;
  for (const TPanelMenuItem& item : Web->logic->PanelMenu()) {
    j += std::string(first ? "" : ",") + "{\"command\":" + std::to_string(static_cast<int>(item.command)) +
         ",\"text\":" + JsonText(item.text) + ",\"name\":" + JsonText(item.name) +
         ",\"enabled\":" + (item.enabled ? "true" : "false") + ",\"checkable\":" + (item.checkable ? "true" : "false") +
         ",\"checked\":" + (item.checked ? "true" : "false") + ",\"shortcut\":" + JsonText(item.shortcut) +
         ",\"separatorBefore\":" + (item.separatorBefore ? "true" : "false") + "}";
    first = false;
  }
  Web->text = j + "]";
  return Web->text.c_str();
}

EMSCRIPTEN_KEEPALIVE void glimr_menu_command(int command) {
  Web->logic->PanelMenuCommand(static_cast<TPanelCommand>(command));
  TakeLines();
}

EMSCRIPTEN_KEEPALIVE void glimr_start_click() {
  if (!Web->logic->Running() && Web->logic->Port() == Web->filePort) TFileLine::ResetClock();
  Web->logic->BtnStartClick();
  TakeLines();
}

EMSCRIPTEN_KEEPALIVE uint32_t glimr_baud() { return Web->logic->BaudRate(); }
EMSCRIPTEN_KEEPALIVE int glimr_running() { return Web->logic->Running(); }

// A choice made on the page: the list shows it and the logic takes it (a running logic ignores it).
EMSCRIPTEN_KEEPALIVE void glimr_choose(int combo, int index, int show) {
  if (show) Web->view.SelectItem(static_cast<TCombo>(combo), index);
  switch (static_cast<TCombo>(combo)) {
    case TCombo::Port: Web->logic->CBPortChange(index); break;
    case TCombo::Baud: Web->logic->CBBaudChange(index); break;
    case TCombo::Cols: Web->logic->CBColsChange(index); break;
    case TCombo::Rows: Web->logic->CBRowsChange(index); break;
  }
}

// Which item of the list the logic holds: the port that the next Start opens (0 Web Serial, 1 the file).
EMSCRIPTEN_KEEPALIVE int glimr_port_is_file() { return Web->logic->Port() == Web->filePort; }

EMSCRIPTEN_KEEPALIVE void glimr_cursor_timer() { Web->logic->CursorTimerTimer(); }

EMSCRIPTEN_KEEPALIVE void glimr_keypad_key(int key) {
  Web->logic->KeypadKeyPress(static_cast<uint8_t>(key));
}

// The page is about to show the area: the logic's paint when the logic asked for it (fromLogic), then the
// area as RGBA bytes (the glass darkened when the backlight view asks) in a whole panel's rows at glimr_rgba().
EMSCRIPTEN_KEEPALIVE uint8_t* glimr_paint(int l, int t, int r, int b, int fromLogic) {
  if (fromLogic) Web->logic->PaintBoxPaintEvent({l, t, r, b});
  const TPaintBox& box = Web->view.Surface().Box();
  std::vector<TPixel> row(static_cast<size_t>(std::max(0, r - l)));
  const bool dimmed = Web->logic->GlassDimmed();
  for (int y = t; y < b; ++y) {
    const TPixel* from = reinterpret_cast<const TPixel*>(reinterpret_cast<const uint8_t*>(box.pixels) + y * box.stride);
    std::copy(from + l, from + r, row.begin());
    if (dimmed) DarkenGlass(row.data(), r - l, 1, 0);
    uint8_t* to = &Web->rgba[(static_cast<size_t>(y) * kPanelSurfaceWidth + l) * 4];
    for (TPixel p : row) {
      *to++ = static_cast<uint8_t>(p >> 16);
      *to++ = static_cast<uint8_t>(p >> 8);
      *to++ = static_cast<uint8_t>(p);
      *to++ = 0xFF;
    }
  }
  return Web->rgba.data();
}
EMSCRIPTEN_KEEPALIVE uint8_t* glimr_rgba() { return Web->rgba.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t glimr_rgba_size() { return static_cast<uint32_t>(Web->rgba.size()); }

EMSCRIPTEN_KEEPALIVE void glimr_set_quiet(int quiet) { Web->quiet = quiet != 0; }

// The line at the point of the last quiet move (each line ended by a line feed); then forgotten.
EMSCRIPTEN_KEEPALIVE const char* glimr_take_lines() {
  Web->text.swap(Web->lines);
  Web->lines.clear();
  return Web->text.c_str();
}

// The visible rows as glimr-replay --text prints them.
EMSCRIPTEN_KEEPALIVE const char* glimr_panel_text() {
  Web->text.clear();
  for (uint8_t r = 1; r <= LcdState.rows; ++r) {
    for (uint8_t c = 1; c <= LcdState.columns; ++c)
      Web->text += ReplayTextChar(LcdState.displayMemory[MemoryIndex(c, r)]);
    Web->text += '\n';
  }
  return Web->text.c_str();
}

// The bytes of a command not yet complete, as hex ("FE 47 01"), empty between commands.
EMSCRIPTEN_KEEPALIVE const char* glimr_pending() {
  static const char kHex[] = "0123456789ABCDEF";
  Web->text.clear();
  const TRxPending& p = Web->logic->RxPending();
  for (uint8_t i = 0; i < p.count; ++i) {
    if (i) Web->text += ' ';
    Web->text += kHex[p.bytes[i] >> 4];
    Web->text += kHex[p.bytes[i] & 15];
  }
  return Web->text.c_str();
}

EMSCRIPTEN_KEEPALIVE void glimr_show_status() { Web->logic->ShowStatusValues(); }

// The panel's area on the surface (left, top, right, bottom: what = 0..3), for the geometry running or
// chosen: an embedded page shows only that.
EMSCRIPTEN_KEEPALIVE int glimr_panel_area(int what) {
  const TGeometry g = Web->logic->Running() ? TGeometry{LcdState.columns, LcdState.rows} : Web->logic->Geometry();
  const TSurfaceRect a = PanelArea(g.columns, g.rows);
  const int sides[] = {a.left, a.top, a.right, a.bottom};
  return sides[std::clamp(what, 0, 3)];
}

// --- Web Serial ---
EMSCRIPTEN_KEEPALIVE uint8_t* glimr_buffer(uint32_t size) {
  static std::vector<uint8_t> buffer;
  buffer.resize(size);
  return buffer.data();
}
EMSCRIPTEN_KEEPALIVE void glimr_serial_receive(const uint8_t* data, uint32_t size) {
  Web->serial->Receive(data, size);
  TakeLines();
}
// The port went away (or never opened): said, and the run stops as the Stop button stops it.
EMSCRIPTEN_KEEPALIVE void glimr_serial_lost(const char* why) {
  if (Web->logic->Running() && Web->logic->Port() == Web->serialPort) {
    Web->view.ShowInformation(why);
    Web->logic->BtnStartClick();
  }
  TakeLines();
}

// --- The file ---
// name: the file under the page's file device folder. 1 a recording, 0 a raw stream, -1 an error (glimr_text).
EMSCRIPTEN_KEEPALIVE int glimr_file_choose(const char* name, int raw) {
  std::string error;
  if (!Web->file->Choose(name, raw != 0, error)) {
    Web->text = error;
    return -1;
  }
  return Web->file->IsRecording() ? 1 : 0;
}
// The recording's header: columns, rows, baud, extended, outputs, type code.
EMSCRIPTEN_KEEPALIVE int glimr_file_header(int what) {
  const TRecordingHeader& h = Web->file->Header();
  switch (what) {
    case 0: return h.columns;
    case 1: return h.rows;
    case 2: return static_cast<int>(h.baud);
    case 3: return h.extended;
    case 5: return h.typeCode;
    default: return h.outputs;
  }
}
// The command set a recording names, as its Start takes it (keypad as it is shown).
EMSCRIPTEN_KEEPALIVE void glimr_set_extended(int extended, int outputs) {
  Web->logic->SetExtendedOptions(extended != 0, static_cast<uint8_t>(outputs), Web->logic->KeypadShown());
}
// The type code a recording names, as its Start takes it (glimrw's --type-code).
EMSCRIPTEN_KEEPALIVE void glimr_set_type_code(int typeCode) { Web->logic->SetTypeCode(static_cast<uint8_t>(typeCode)); }
// True while the file is open: a Start whose open failed runs without it until Stop, as the window does.
EMSCRIPTEN_KEEPALIVE int glimr_file_is_open() { return Web->file->IsOpen(); }
EMSCRIPTEN_KEEPALIVE double glimr_file_next_time() { return Web->file->NextTime(); }
// Up to limit bytes of the blocks due by untilMs; the count (0: nothing due, or the end: glimr_file_ended).
EMSCRIPTEN_KEEPALIVE int glimr_file_advance(uint32_t limit, double untilMs) {
  const uint32_t n = Web->file->Advance(limit, untilMs);
  TakeLines();
  return static_cast<int>(n);
}
// 0 while there is more, 1 at the end, 2 ended with an error (glimr_file_error).
EMSCRIPTEN_KEEPALIVE int glimr_file_ended() {
  if (!Web->file->Ended()) return 0;
  return Web->file->Error().empty() ? 1 : 2;
}
// Forward over one unit of the stream (a command, or a run of text up to the next command: at most limit
// bytes), as the module frames it.
EMSCRIPTEN_KEEPALIVE double glimr_file_step(uint32_t limit) {
  Web->file->StepUnit(limit, Web->logic->RxPending(), ExtendedState.commandSet);
  TakeLines();
  return static_cast<double>(Web->file->Offset());
}
// Forward up to target: where the last unit began.
EMSCRIPTEN_KEEPALIVE double glimr_file_last_unit_start(double target) {
  const uint64_t start = Web->file->LastUnitStart(static_cast<uint64_t>(target), Web->logic->RxPending(),
                                                  ExtendedState.commandSet);
  TakeLines();
  return static_cast<double>(start);
}
EMSCRIPTEN_KEEPALIVE const char* glimr_file_error() { return Web->file->Error().c_str(); }
EMSCRIPTEN_KEEPALIVE int glimr_file_peek() { return Web->file->Peek(); }
EMSCRIPTEN_KEEPALIVE double glimr_file_offset() { return static_cast<double>(Web->file->Offset()); }
EMSCRIPTEN_KEEPALIVE double glimr_file_block_start() { return static_cast<double>(Web->file->BlockStart()); }
EMSCRIPTEN_KEEPALIVE double glimr_file_block_end() { return static_cast<double>(Web->file->BlockEnd()); }

// The end of what the module's memory holds: a checkpoint of the timeline is the memory up to here, less
// the panel's pixels and the page's copy of them (glimr_restored draws them again from the module's state).
EMSCRIPTEN_KEEPALIVE uint32_t glimr_memory_top() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sbrk(0))); }
// Where the allocator's memory begins (below: the program's data and the stack).
extern "C" unsigned char __heap_base;
EMSCRIPTEN_KEEPALIVE uint32_t glimr_heap_base() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&__heap_base)); }
EMSCRIPTEN_KEEPALIVE uint8_t* glimr_surface_pixels() {
  return reinterpret_cast<uint8_t*>(Web->view.Surface().Box().pixels);
}
EMSCRIPTEN_KEEPALIVE uint32_t glimr_surface_size() {
  const TPaintBox& box = Web->view.Surface().Box();
  return static_cast<uint32_t>(box.stride * box.height);
}
// A checkpoint was put back: the panel is drawn again from the state it restored.
// The surface's note of what was drawn stays as the checkpoint had it: the memory is then the memory the
// module had at that position (the page shows the whole panel anyway).
EMSCRIPTEN_KEEPALIVE void glimr_restored() {
  TPaintBox& box = Web->view.Surface().Box();
  const TSurfaceRect dirty = box.dirty;
  Web->logic->PaintBoxPaint();
  box.dirty = dirty;
  Web->view.InvalidatePaintBox({0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight});
}

}  // extern "C"

// For the page's figures (tests/web/bench.mjs): bytes through the intake with the panel drawing, as
// bench_panel runs its intake benchmark natively, after a Start; the milliseconds taken.
extern "C" EMSCRIPTEN_KEEPALIVE double glimr_bench_intake(const uint8_t* data, uint32_t size, int rounds) {
  TRxPending pending{};
  const double start = emscripten_get_now();
  for (int r = 0; r < rounds; ++r)
    for (uint32_t i = 0; i < size; ++i) IntakeByte(pending, data[i]);
  return emscripten_get_now() - start;
}
