// A view that passes every call on to another one: the base of a view that watches what the logic
// shows (a test's reporting view) without being the window. A method added to TFormView is added
// here too, or the real view never hears of it.
#pragma once
#include "win/logic/window_logic.h"

class TForwardingView : public TFormView {
 public:
  explicit TForwardingView(TFormView& shown) : shown_(shown) {}

  void SetStatusCaptions(const char* s1, const char* s2, const char* s3) override { shown_.SetStatusCaptions(s1, s2, s3); }
  void SetStatusValues(const char* v1, const char* v2, const char* v3) override { shown_.SetStatusValues(v1, v2, v3); }
  void SetStatusCaptionsEnabled(bool enabled) override { shown_.SetStatusCaptionsEnabled(enabled); }
  void AddItem(TCombo combo, const std::string& text) override { shown_.AddItem(combo, text); }
  int ItemCount(TCombo combo) const override { return shown_.ItemCount(combo); }
  void SelectItem(TCombo combo, int index) override { shown_.SelectItem(combo, index); }
  void SetChoicesEnabled(bool enabled) override { shown_.SetChoicesEnabled(enabled); }
  void SetStartCaption(const char* caption) override { shown_.SetStartCaption(caption); }
  void SetCursorTimerEnabled(bool enabled) override { shown_.SetCursorTimerEnabled(enabled); }
  void ShowInformation(const char* text) override { shown_.ShowInformation(text); }
  TPaintBox* PaintBoxSurface() override { return shown_.PaintBoxSurface(); }
  void InvalidatePaintBox(const TSurfaceRect& area) override { shown_.InvalidatePaintBox(area); }
  void ShowKeypad(bool shown) override { shown_.ShowKeypad(shown); }
  void SetZoom(int zoom) override { shown_.SetZoom(zoom); }
  TScreenRoom ScreenRoom() const override { return shown_.ScreenRoom(); }
  void CopyPicture(const TRgbImage& picture) override { shown_.CopyPicture(picture); }
  std::string AskSavePath(const std::string& suggestedName) override { return shown_.AskSavePath(suggestedName); }
  void ShowCommandLog() override { shown_.ShowCommandLog(); }

 private:
  TFormView& shown_;
};
