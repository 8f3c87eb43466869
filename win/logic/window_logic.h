// glimrw's window logic without any toolkit: the states, Start and Stop, port discovery, the
// choices, the labels and what a received block does. A toolkit layer supplies the widgets
// (TFormView) and the serial links (TSerialLink) and forwards its events to TWindowLogic.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/choices.h"
#include "core/intake.h"
#include "links/link_core.h"
#include "raster/canvas/canvas.h"
#include "win/logic/options.h"
#include "win/logic/panel_view.h"
#include "win/logic/texts.h"

constexpr uint32_t kProbeBaudRate = 9600;     // the line speed of a discovery probe
constexpr int kCursorIntervalMs = 500;

// One serial port as the window sees it: open, close, send one byte, and received blocks
// delivered in the GUI thread between the window's other events.
class TSerialLink {
 public:
  using TReceiveData = std::function<void(const uint8_t* dataPtr, uint32_t dataSize)>;

  virtual ~TSerialLink() = default;
  // The text of the port's item in the port list.
  virtual std::string Name() const = 0;
  // 8N1 at baudRate, no flow control, DTR raised, RTS not; what waited in either direction is
  // discarded. False when the port could not be opened exclusively; it is then left closed.
  virtual bool Open(uint32_t baudRate) = 0;
  // No block is delivered after Close; closing a closed port does nothing.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Queues one byte, by the links' reply rule (links/link_core.h): at most one wait per stall.
  virtual void SendByte(uint8_t byte) = 0;

  void SetReceiveData(TReceiveData receiveData) { receiveData_ = std::move(receiveData); }
  // Called when a host went away or a new one came (a pty closed or reopened, a TCP connection):
  // half a command of the old host must not eat the new host's first bytes.
  void SetHostChanged(std::function<void()> hostChanged) { hostChanged_ = std::move(hostChanged); }

 protected:
  // Hands bytes to the receiver in blocks of at most kLinkBlockSize.
  void Deliver(const uint8_t* data, size_t size);
  // Hands one block that a link of links/ has cut already (at most kLinkBlockSize) to the receiver.
  void DeliverBlock(const uint8_t* block, uint32_t size);
  void HostChanged() {
    if (hostChanged_) hostChanged_();
  }

 private:
  TReceiveData receiveData_;
  std::function<void()> hostChanged_;
};

using TSerialLinks = std::vector<std::unique_ptr<TSerialLink>>;

enum class TCombo { Port, Baud, Cols, Rows };

// What the logic needs of the window's controls.
class TFormView {
 public:
  virtual ~TFormView() = default;
  virtual void SetStatusCaptions(const char* status1, const char* status2, const char* status3) = 0;
  virtual void SetStatusValues(const char* value1, const char* value2, const char* value3) = 0;
  virtual void SetStatusCaptionsEnabled(bool enabled) = 0;
  virtual void AddItem(TCombo combo, const std::string& text) = 0;
  virtual int ItemCount(TCombo combo) const = 0;
  virtual void SelectItem(TCombo combo, int index) = 0;
  virtual void SetChoicesEnabled(bool enabled) = 0;
  virtual void SetStartCaption(const char* caption) = 0;
  virtual void SetCursorTimerEnabled(bool enabled) = 0;
  // A modal information box with a single OK button; returns when the user has closed it.
  virtual void ShowInformation(const char* text) = 0;
  // The pixels the panel is drawn into; the front-end owns them and shows them in the paint box.
  virtual TPaintBox* PaintBoxSurface() = 0;
  // The area of the surface is to be shown again at the paint box's next paint (never painted
  // from inside this call).
  virtual void InvalidatePaintBox(const TSurfaceRect& area) = 0;
  // Shows or hides the keypad group (an option); a front-end without a keypad ignores it.
  virtual void ShowKeypad(bool /*shown*/) {}
  // Lays the window out for a zoom (ZoomedWindow) and shows every panel pixel as a zoom x zoom block.
  virtual void SetZoom(int /*zoom*/) {}
  // The room for the client area on the screen the window is on (FittingZoom); unknown by default.
  virtual TScreenRoom ScreenRoom() const { return {}; }
  // Puts the picture on the clipboard.
  virtual void CopyPicture(const TRgbImage& /*picture*/) {}
  // A save dialog for a PNG file; the chosen path, or empty when the user cancelled.
  virtual std::string AskSavePath(const std::string& /*suggestedName*/) { return {}; }
  // Opens (or raises) the Command log window of the session's decoded lines.
  virtual void ShowCommandLog() {}
};

// "COM" and the decimal digits of n ("COM7", "COM16").
std::string ComPortName(int n);


// Sees the session as the window handles it (the trace, the recording, the Command log): Start with the
// geometry and speed, each received block before it is handled, each byte with the intake's result, the
// end of each block, and Stop. Optional; nothing else changes with it.
class TSessionObserver {
 public:
  virtual ~TSessionObserver() = default;
  virtual void Started(uint8_t columns, uint8_t rows, uint32_t baudRate) = 0;
  virtual void BlockArrived(const uint8_t* data, uint32_t size) = 0;
  virtual void ByteHandled(uint8_t byte, const TIntakeResult& result) = 0;
  virtual void BlockDone() = 0;
  virtual void Stopped() = 0;
  // A new host while running: what the last one left half-sent has been dropped.
  virtual void HostChanged() {}
  // A keypad key while running: sent to the host, or held for its poll (lost when the held keys were full).
  virtual void KeyPressed(uint8_t /*key*/, bool /*sent*/, bool /*lost*/) {}
};

class TWindowLogic {
 public:
  // candidates: the ports that discovery tries, in list order.
  TWindowLogic(TFormView& view, TSerialLinks candidates);
  ~TWindowLogic();

  // False when no port was found: the message has been shown and the program is to end.
  bool FormCreate();
  void FormClose();
  void BtnStartClick();
  void PaintBoxPaint();
  // The front-end's paint of the area, before it copies the area from the surface: an area that
  // the logic did not invalidate itself was uncovered, and PaintBoxPaint draws the panel again.
  void PaintBoxPaintEvent(const TSurfaceRect& area);
  void CursorTimerTimer();
  void CBPortChange(int index);
  void CBBaudChange(int index);
  void CBColsChange(int index);
  void CBRowsChange(int index);
  void ComDrv32ReceiveData(const uint8_t* dataPtr, uint32_t dataSize);
  void ShowStatusValues();

  // Options beyond the plain window, all off by default, from the command line before FormCreate:
  // the extended command set (outputs 2..8 number the outputs) and the keypad.
  void SetExtendedOptions(bool extended, uint8_t outputs, bool keypad);
  // The context menu's "Extended commands" check item: enabled only while stopped, since a run
  // takes the command set at Start.
  bool ExtendedCommands() const { return extended_; }
  bool ExtendedCommandsEnabled() const { return !running_; }
  void ExtendedCommandsClick();
  // The "Keypad" check item: shows or hides the keypad at any time.
  bool KeypadShown() const { return keypadShown_; }
  void KeypadClick();
  // A key of the shown keypad, from its button or from the keyboard while the panel has the focus
  // (the arrow keys, Enter and Esc are the six default keys): goes to the host while running, at once
  // or when the host polls, as the host set the keypad up.
  void KeypadKeyPress(uint8_t key);
  // The observer of every run from the next Start on (null: none); it must outlive the logic's runs.
  void SetSessionObserver(TSessionObserver* observer) { observer_ = observer; }

  // The command line's choices and views (--size, --baud, --zoom, --show-backlight) and the module's
  // type code (--type-code, taken at every Start), before FormCreate.
  void SetViewOptions(const TWindowOptions& options);
  // The type query's answer from the next Start on, as --type-code gives it (a recording's header, say).
  void SetTypeCode(uint8_t typeCode) { typeCode_ = typeCode; }
  uint8_t TypeCode() const { return typeCode_; }
  // Where FormCreate's word on a lowered --zoom goes instead of a box: a window started with --start may
  // have nobody to close a box, and Start waits behind it.
  void SetStartupNotice(std::function<void(const std::string&)> notice) { startupNotice_ = std::move(notice); }
  int Zoom() const { return zoom_; }
  void SetZoom(int zoom);  // clamped to 1..4
  // True while the backlight view shows the darker glass: the option is on, running, backlight off.
  bool GlassDimmed() const;
  // The panel's context menu as it is now, and its commands. A front-end also maps Ctrl+Plus and
  // Ctrl+Minus to ZoomIn and ZoomOut.
  std::vector<TPanelMenuItem> PanelMenu() const;
  void PanelMenuCommand(TPanelCommand command);

  bool Running() const { return running_; }
  const TRxPending& RxPending() const { return rxPending_; }
  uint32_t BaudRate() const { return baudRate_; }
  // The columns and rows chosen for the next Start (the module takes them at Start).
  TGeometry Geometry() const { return geometry_; }
  // The port that the next Start opens, or null before discovery has found one.
  TSerialLink* Port() const;
  const TSerialLinks& Ports() const { return ports_; }

 private:
  TFormView& view_;
  TSerialLinks candidates_;
  TSerialLinks ports_;  // the candidates that opened, in CBPort's order
  size_t portIndex_ = 0;
  uint32_t baudRate_ = kDefaultLineSpeed;
  TGeometry geometry_ = kDefaultGeometry;
  bool running_ = false;
  bool panelBound_ = false;  // between InitPanel and DonePanel
  TRxPending rxPending_{};
  bool extended_ = false;
  uint8_t outputs_ = 0;
  bool keypadShown_ = false;
  TSurfaceRect invalidated_;  // asked of the view since its last paint
  int colsIndex_ = kDefaultColumnIndex;  // preselected items
  int rowsIndex_ = kDefaultRowIndex;
  int baudIndex_ = kDefaultLineSpeedIndex;
  int zoom_ = 1;
  // The highest zoom up to wanted that fits the screen; the user is told when it is lower.
  int FitZoom(int wanted, bool atStartup = false);
  std::function<void(const std::string&)> startupNotice_;
  TSurfaceRect ShownPanelArea() const;
  bool showBacklight_ = false;
  uint8_t typeCode_ = kDefaultTypeCode;
  bool shownDimmed_ = false;  // how the view was last told to show the glass
  TSessionObserver* observer_ = nullptr;

  // Hands what the event drew to the view, once per event.
  void ShowDrawn();
  // Fills a choice's list with the values' decimal texts and selects one.
  template <typename T, size_t N>
  void AddChoices(TCombo combo, const T (&values)[N], int selected);
};
