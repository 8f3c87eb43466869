#include "win/logic/window_logic.h"

#include <algorithm>

#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "win/logic/keypad_layout.h"
#include "win/logic/texts.h"

void TSerialLink::Deliver(const uint8_t* data, size_t size) {
  ForEachLinkBlock(data, size, [this](const uint8_t* block, uint32_t n) { DeliverBlock(block, n); });
}

void TSerialLink::DeliverBlock(const uint8_t* block, uint32_t size) {
  if (receiveData_) receiveData_(block, size);
}

std::string ComPortName(int n) { return "COM" + std::to_string(n); }

TWindowLogic::TWindowLogic(TFormView& view, TSerialLinks candidates)
    : view_(view), candidates_(std::move(candidates)) {}

TWindowLogic::~TWindowLogic() {
  // Covers a window destroyed without FormClose; closing a port that is already closed does
  // nothing.
  for (auto& port : ports_) port->Close();
}

TSerialLink* TWindowLogic::Port() const { return portIndex_ < ports_.size() ? ports_[portIndex_].get() : nullptr; }

bool TWindowLogic::FormCreate() {
  view_.SetStatusCaptions(BacklightCaption, ContrastCaption, GpoCaption);

  // The defaults (19200, 20, 4) unless the command line preselected others.
  AddChoices(TCombo::Baud, kLineSpeeds, baudIndex_);
  AddChoices(TCombo::Cols, kColumnChoices, colsIndex_);
  AddChoices(TCombo::Rows, kRowChoices, rowsIndex_);
  geometry_ = {kColumnChoices[colsIndex_], kRowChoices[rowsIndex_]};

  // A port counts as found only if it opens now; one that another program holds is not listed.
  for (auto& candidate : candidates_) {
    if (!candidate->Open(kProbeBaudRate)) continue;
    candidate->Close();
    view_.AddItem(TCombo::Port, candidate->Name());
    candidate->SetReceiveData(
        [this](const uint8_t* dataPtr, uint32_t dataSize) { ComDrv32ReceiveData(dataPtr, dataSize); });
    candidate->SetHostChanged([this] {
      rxPending_.count = 0;
      if (running_ && observer_) observer_->HostChanged();
    });
    ports_.push_back(std::move(candidate));
  }
  candidates_.clear();

  if (view_.ItemCount(TCombo::Port) == 0) {
    view_.ShowInformation(kNoPortsText);
    return false;
  }

  view_.SelectItem(TCombo::Port, 0);
  portIndex_ = 0;
  baudRate_ = kLineSpeeds[baudIndex_];  // 8N1 without flow control is every link's fixed format

  InitPanel(view_.PaintBoxSurface());
  panelBound_ = true;
  running_ = false;
  if (keypadShown_) view_.ShowKeypad(true);
  if (zoom_ != 1) zoom_ = FitZoom(zoom_, true);
  if (zoom_ != 1) view_.SetZoom(zoom_);
  return true;
}

namespace {

int IndexOr(int index, int fallback) { return index >= 0 ? index : fallback; }

}  // namespace

template <typename T, size_t N>
void TWindowLogic::AddChoices(TCombo combo, const T (&values)[N], int selected) {
  for (T value : values) view_.AddItem(combo, DecimalText(value).text);
  view_.SelectItem(combo, selected);
}

void TWindowLogic::SetViewOptions(const TWindowOptions& options) {
  colsIndex_ = IndexOr(ColumnChoiceIndex(options.columns), kDefaultColumnIndex);
  rowsIndex_ = IndexOr(RowChoiceIndex(options.rows), kDefaultRowIndex);
  baudIndex_ = IndexOr(LineSpeedIndex(options.baud), kDefaultLineSpeedIndex);
  zoom_ = std::clamp(options.zoom, kMinZoom, kMaxZoom);
  showBacklight_ = options.showBacklight;
  typeCode_ = options.typeCode;
}

bool TWindowLogic::GlassDimmed() const { return showBacklight_ && running_ && !LcdState.backlight; }

int TWindowLogic::FitZoom(int wanted, bool atStartup) {
  const TScreenRoom room = view_.ScreenRoom();
  const int fitting = FittingZoom(wanted, room);
  if (fitting < wanted) {
    const std::string text = ZoomLoweredText(wanted, fitting, room);
    if (atStartup && startupNotice_)
      startupNotice_(text);
    else
      view_.ShowInformation(text.c_str());
  }
  return fitting;
}

void TWindowLogic::SetZoom(int zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom > zoom_) zoom = FitZoom(zoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  view_.SetZoom(zoom_);
}

// Built anew at each call, since items, their states and even their number depend on the zoom, the
// run and the observer.
std::vector<TPanelMenuItem> TWindowLogic::PanelMenu() const {
  std::vector<TPanelMenuItem> items;
  items.push_back({TPanelCommand::CopyPanel, kCopyPanelItem, "CopyPanelItem"});
  items.push_back({TPanelCommand::SavePanel, kSavePanelItem, "SavePanelItem"});
  if (zoom_ != 1) items.push_back({TPanelCommand::SavePanelZoomed, SavePanelZoomedItem(zoom_), "SavePanelZoomedItem"});
  items.push_back({TPanelCommand::ZoomIn, kZoomInItem, "ZoomInItem", zoom_ < kMaxZoom, false, false, kZoomInShortcut, true});
  items.push_back({TPanelCommand::ZoomOut, kZoomOutItem, "ZoomOutItem", zoom_ > kMinZoom, false, false, kZoomOutShortcut});
  items.push_back({TPanelCommand::ShowBacklight, kShowBacklightItem, "ShowBacklightItem", true, true, showBacklight_, "", true});
  items.push_back({TPanelCommand::ExtendedCommands, kExtendedCommandsItem, "ExtendedCommandsItem",
                   ExtendedCommandsEnabled(), true, extended_, "", true});
  items.push_back({TPanelCommand::Keypad, kKeypadItem, "KeypadItem", true, true, keypadShown_});
  if (observer_) items.push_back({TPanelCommand::CommandLog, kCommandLogItem, "CommandLogItem", true, false, false, "", true});
  return items;
}

// The panel of the geometry last drawn (the one chosen until the first Start).
TSurfaceRect TWindowLogic::ShownPanelArea() const {
  if (LcdState.columns == 0 || LcdState.rows == 0) return PanelArea(kColumnChoices[colsIndex_], kRowChoices[rowsIndex_]);
  return PanelArea(LcdState.columns, LcdState.rows);
}

void TWindowLogic::PanelMenuCommand(TPanelCommand command) {
  switch (command) {
    case TPanelCommand::CopyPanel:
      view_.CopyPicture(PanelPicture(*view_.PaintBoxSurface(), ShownPanelArea(), zoom_, GlassDimmed()));
      break;
    case TPanelCommand::SavePanel:
    case TPanelCommand::SavePanelZoomed: {
      const int zoom = command == TPanelCommand::SavePanel ? 1 : zoom_;
      // Taken before the dialog: what the user saw when asking.
      const TRgbImage picture = PanelPicture(*view_.PaintBoxSurface(), ShownPanelArea(), zoom, GlassDimmed());
      const std::string path = view_.AskSavePath(SuggestedPanelFile(zoom));
      if (!path.empty() && !WritePng(path, picture)) view_.ShowInformation(("Could not write " + path + ".").c_str());
      break;
    }
    case TPanelCommand::ZoomIn: SetZoom(zoom_ + 1); break;
    case TPanelCommand::ZoomOut: SetZoom(zoom_ - 1); break;
    case TPanelCommand::ShowBacklight:
      showBacklight_ = !showBacklight_;
      ShowDrawn();
      break;
    case TPanelCommand::ExtendedCommands: ExtendedCommandsClick(); break;
    case TPanelCommand::Keypad: KeypadClick(); break;
    case TPanelCommand::CommandLog: view_.ShowCommandLog(); break;
  }
}

void TWindowLogic::FormClose() {
  // Also makes a second close harmless, as DonePanel must not run twice for one InitPanel.
  if (!panelBound_) return;
  // The port closes first, so that no block can arrive after the observer's Stopped or once the
  // panel is released.
  if (running_) Port()->Close();
  if (running_ && observer_) observer_->Stopped();
  DonePanel();
  panelBound_ = false;
  // Nothing may tick after the surface is released.
  view_.SetCursorTimerEnabled(false);
}

void TWindowLogic::BtnStartClick() {
  if (!panelBound_) return;
  if (!running_) {
    view_.SetCursorTimerEnabled(true);
    running_ = true;
    view_.SetStartCaption(kStopCaption);
    SetExtendedMode(extended_, outputs_);
    ModuleOptions.typeCode = typeCode_;
    ResetModule();
    SetGeometry(geometry_.columns, geometry_.rows);
    ShowStatusValues();
    view_.SetChoicesEnabled(false);
    view_.SetStatusCaptionsEnabled(true);
    rxPending_.count = 0;
    ShowDrawn();
    if (observer_) observer_->Started(LcdState.columns, LcdState.rows, baudRate_);
    if (!Port()->Open(baudRate_)) view_.ShowInformation(kOpenErrorText);
  } else {
    Port()->Close();
    if (observer_) observer_->Stopped();
    view_.SetChoicesEnabled(true);
    view_.SetStatusValues("", "", "");
    view_.SetStatusCaptionsEnabled(false);
    view_.SetCursorTimerEnabled(false);
    ErasePanel();
    running_ = false;
    view_.SetStartCaption(kStartCaption);
    ShowDrawn();
  }
}

void TWindowLogic::ShowDrawn() {
  // Takes the area drawn since the last call, so each change is handed to the view once.
  TSurfaceRect drawn = TakeDirty(*view_.PaintBoxSurface());
  // The backlight view changes how every pixel of the glass is shown.
  if (GlassDimmed() != shownDimmed_) {
    shownDimmed_ = !shownDimmed_;
    drawn = {0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight};
  }
  if (drawn.Empty()) return;
  invalidated_.Unite(drawn);
  view_.InvalidatePaintBox(drawn);
}

void TWindowLogic::PaintBoxPaintEvent(const TSurfaceRect& area) {
  // An area inside what ShowDrawn asked for needs only copying from the surface. A larger or
  // different one was uncovered, so the panel is drawn again; that redraw is recorded as
  // invalidated in turn, and its own paint does not trigger another.
  const bool exposed = !invalidated_.Contains(area);
  invalidated_ = {};
  if (exposed) PaintBoxPaint();
  // What the repaint drew beyond the area is shown by the next paint.
  ShowDrawn();
}

void TWindowLogic::PaintBoxPaint() {
  // While stopped the surface keeps the erased panel, so nothing needs drawing.
  if (!panelBound_ || !running_) return;
  DrawFrame(LcdState.columns, LcdState.rows);
  RedrawWholeDisplay();
}

void TWindowLogic::CursorTimerTimer() {
  // The timer runs from creation, also while "No COM Ports Found." is shown: no blink step may
  // reach the surface before InitPanel has bound it.
  if (!panelBound_) return;
  CursorTimerTick();
  ShowDrawn();
}

// The choices are disabled while running; a change that reaches the logic then anyway (a front-end's
// late event) must not resize or re-line a running emulation.
void TWindowLogic::CBPortChange(int index) {
  if (running_ || index < 0 || static_cast<size_t>(index) >= ports_.size()) return;
  // Like the serial component, a new port choice does not touch a port that is open.
  if (Port() && Port()->IsOpen()) return;
  portIndex_ = static_cast<size_t>(index);
}

void TWindowLogic::CBBaudChange(int index) {
  if (running_ || index < 0 || index >= kLineSpeedCount) return;
  baudRate_ = kLineSpeeds[index];
}

void TWindowLogic::CBColsChange(int index) {
  if (running_ || index < 0 || index >= kColumnChoiceCount) return;
  geometry_.columns = kColumnChoices[index];
}

void TWindowLogic::CBRowsChange(int index) {
  if (running_ || index < 0 || index >= kRowChoiceCount) return;
  geometry_.rows = kRowChoices[index];
}

void TWindowLogic::ComDrv32ReceiveData(const uint8_t* dataPtr, uint32_t dataSize) {
  if (observer_) observer_->BlockArrived(dataPtr, dataSize);
  for (uint32_t i = 0; i < dataSize; ++i) {
    // rxPending_ lives across calls, so a command split between two blocks is completed by the
    // second.
    const TIntakeResult result = IntakeByte(rxPending_, dataPtr[i]);
    if (observer_) observer_->ByteHandled(dataPtr[i], result);
    if (result.statusChanged) ShowStatusValues();
    if (result.replyCount != 0) {
      if (TSerialLink* port = Port())
        for (uint8_t k = 0; k < result.replyCount; ++k) port->SendByte(result.reply[k]);
    }
  }
  if (observer_) observer_->BlockDone();
  // Once per block rather than per byte, so even 2048 bytes cause at most one invalidation.
  ShowDrawn();
}

void TWindowLogic::ShowStatusValues() {
  view_.SetStatusValues(LcdState.backlightText, LcdState.contrastText, LcdState.gpoText);
}

void TWindowLogic::SetExtendedOptions(bool extended, uint8_t outputs, bool keypad) {
  extended_ = extended;
  outputs_ = outputs;
  keypadShown_ = keypad;
}

void TWindowLogic::ExtendedCommandsClick() {
  if (ExtendedCommandsEnabled()) extended_ = !extended_;
}

void TWindowLogic::KeypadClick() {
  keypadShown_ = !keypadShown_;
  view_.ShowKeypad(keypadShown_);
}

void TWindowLogic::KeypadKeyPress(uint8_t key) {
  if (!running_ || !keypadShown_) return;
  TSerialLink* port = Port();
  if (!port || !port->IsOpen()) return;
  const uint16_t lostBefore = KeypadState.lostKeys;
  const bool sent = PressKey(key);
  if (sent) port->SendByte(key);
  if (observer_) observer_->KeyPressed(key, sent, KeypadState.lostKeys != lostBefore);
}
