// The front-end's side of the window logic, faked for tests: a view that records what the controls are
// told, and links that open or not, record what is sent and deliver blocks on request.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/lcd_state.h"
#include "raster/canvas/canvas.h"
#include "win/logic/texts.h"
#include "win/logic/window_logic.h"

// The first n characters of row 1 in display memory.
inline std::string FirstRow(uint8_t n) {
  std::string row;
  for (uint8_t c = 1; c <= n; ++c) row += static_cast<char>(LcdState.displayMemory[MemoryIndex(c, 1)]);
  return row;
}

class TFakeView : public TFormView {
 public:
  void SetStatusCaptions(const char* a, const char* b, const char* c) override { captions = {a, b, c}; }
  void SetStatusValues(const char* a, const char* b, const char* c) override {
    values = {a, b, c};
    ++valueUpdates;
  }
  void SetStatusCaptionsEnabled(bool enabled) override { captionsEnabled = enabled; }
  void AddItem(TCombo combo, const std::string& text) override { items[combo].push_back(text); }
  int ItemCount(TCombo combo) const override {
    auto it = items.find(combo);
    return it == items.end() ? 0 : static_cast<int>(it->second.size());
  }
  void SelectItem(TCombo combo, int index) override { selected[combo] = index; }
  void SetChoicesEnabled(bool enabled) override { choicesEnabled = enabled; }
  void SetStartCaption(const char* caption) override { startCaption = caption; }
  void SetCursorTimerEnabled(bool enabled) override { timerEnabled = enabled; }
  void ShowInformation(const char* text) override { messages.push_back(text); }
  TPaintBox* PaintBoxSurface() override { return &surface.Box(); }
  void InvalidatePaintBox(const TSurfaceRect& area) override { invalidated.push_back(area); }
  void ShowKeypad(bool shown) override { keypadShown.push_back(shown); }
  void SetZoom(int z) override { zoom = z; }
  TScreenRoom ScreenRoom() const override { return room; }
  void CopyPicture(const TRgbImage& picture) override { copied = picture; }
  std::string AskSavePath(const std::string& suggested) override {
    suggestedNames.push_back(suggested);
    return savePath;
  }

  std::vector<std::string> captions, values, messages;
  int valueUpdates = 0;
  bool captionsEnabled = false;  // disabled at creation
  bool choicesEnabled = true;
  bool timerEnabled = true;      // enabled at creation
  std::string startCaption = kStartCaption;
  std::map<TCombo, std::vector<std::string>> items;
  std::map<TCombo, int> selected;
  TPanelSurface surface{kFaceColour};
  std::vector<TSurfaceRect> invalidated;
  std::vector<bool> keypadShown;  // every ShowKeypad, in order
  int zoom = 1;
  TScreenRoom room;  // unknown: no limit
  TRgbImage copied;
  std::vector<std::string> suggestedNames;
  std::string savePath;  // what the save dialog answers; empty: cancelled
};

// A port that opens when told to; what is sent is recorded with the display memory of that moment.
class TFakeLink : public TSerialLink {
 public:
  TFakeLink(std::string name, bool opens, std::vector<std::string>* log)
      : opens_(opens), name_(std::move(name)), log_(log) {}
  std::string Name() const override { return name_; }
  bool Open(uint32_t baudRate) override {
    log_->push_back(name_ + "@" + std::to_string(baudRate));
    opens.push_back(baudRate);
    open_ = opens_;
    return open_;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  void SendByte(uint8_t byte) override {
    sent.push_back(byte);
    rowOneAtSend.push_back(FirstRow(4));
  }
  // The host's bytes, delivered as a block (only while open, as a real link does).
  void Receive(const std::string& bytes) {
    if (open_) Deliver(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // The host went away and another came (a pty reopened, a new TCP connection).
  void NewHost() { HostChanged(); }

  bool opens_;
  std::vector<uint32_t> opens;  // the speed of each open, probes included
  std::vector<uint8_t> sent;
  std::vector<std::string> rowOneAtSend;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool open_ = false;
};
