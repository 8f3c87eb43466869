// The main window of the Windows program: Win32 controls laid out as the shared layout table, the
// panel surface shown from a DIB section, and every event forwarded to TWindowLogic.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "raster/canvas/canvas.h"
#include "win/logic/layout.h"
#include "win/logic/window_logic.h"
#include "win/win32/command_log.h"

class TForm1 : public TFormView {
 public:
  TForm1();
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Makes the window and its controls (hidden) and the logic over the candidates. The logic tells
  // logicView what to show (one that passes it on to this form, see TReportingView) or, when null,
  // this form. False when the window could not be made.
  bool Create(TSerialLinks candidates, TFormView* logicView = nullptr);
  TWindowLogic& Logic() { return *logic_; }
  HWND Handle() const { return window_; }
  void Show();
  void PressStart();
  // The lines the Command log window shows (the session log the logic feeds); watcher (may be null) is
  // told what the window does.
  void SetCommandLog(TCommandLog* log, TCommandLogWatcher* watcher = nullptr) {
    commandLogLines_ = log;
    commandLogWatcher_ = watcher;
  }
  // What the controls are and show, as the system has them.
  HWND ControlWindow(TControl id) const { return controls_[static_cast<int>(id)]; }
  HWND Combo(TCombo combo) const;
  std::string ControlText(TControl id) const;
  HFONT Font() const { return font_; }

  // TFormView
  void SetStatusCaptions(const char* status1, const char* status2, const char* status3) override;
  void SetStatusValues(const char* value1, const char* value2, const char* value3) override;
  void SetStatusCaptionsEnabled(bool enabled) override;
  void AddItem(TCombo combo, const std::string& text) override;
  int ItemCount(TCombo combo) const override;
  void SelectItem(TCombo combo, int index) override;
  void SetChoicesEnabled(bool enabled) override;
  void SetStartCaption(const char* caption) override;
  void SetCursorTimerEnabled(bool enabled) override;
  void ShowInformation(const char* text) override;
  TPaintBox* PaintBoxSurface() override { return &paintBox_; }
  void InvalidatePaintBox(const TSurfaceRect& area) override;
  void SetZoom(int zoom) override;
  TScreenRoom ScreenRoom() const override;
  void ShowKeypad(bool shown) override;
  void CopyPicture(const TRgbImage& picture) override;
  std::string AskSavePath(const std::string& suggestedName) override;
  void ShowCommandLog() override;
  // Ctrl+Plus and Ctrl+Minus zoom wherever the focus is; true when the message was one of them.
  bool TakeShortcut(const MSG& message);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK GroupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  void Paint();
  void BlitSurface(HDC dc, const TSurfaceRect& area);
  void DrawComboItem(const DRAWITEMSTRUCT& item);
  void ShowPanelMenu(int x, int y);
  void ShowPortMenu(int x, int y);
  std::wstring PortText() const;
  HWND Control(TControl id) const { return controls_[static_cast<int>(id)]; }
  void SetLabelText(HWND label, const char* text, bool growLeft);

  HWND window_ = nullptr;
  HWND controls_[kControlCount] = {};  // by TControl; none for the paint box
  HFONT font_ = nullptr;
  HBRUSH faceBrush_ = nullptr;
  HBITMAP dib_ = nullptr;
  HDC dibDc_ = nullptr;
  HGDIOBJ dibDcOld_ = nullptr;
  TPaintBox paintBox_{};
  int zoom_ = 1;
  HWND portTip_ = nullptr;  // the Port list's tooltip: the shown port whole
  std::wstring portTipText_;
  HWND keypad_ = nullptr;  // the keypad group, hidden unless asked for
  int keypadTop_ = 0;
  int unzoomedTops_[kControlCount] = {};  // of the controls on the window, for the zoom's shift
  std::unique_ptr<TWindowLogic> logic_;
  TCommandLog* commandLogLines_ = nullptr;
  TCommandLogWatcher* commandLogWatcher_ = nullptr;
  std::unique_ptr<TCommandLogWindow> commandLog_;  // made when first asked for
};
