// The Command log window of the Windows program: the session's decoded lines as they come (the last
// 10,000), in a read-only edit, with Pause, Clear and Copy. A thin skin over TCommandLog.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "win/logic/session_log.h"

class TCommandLogWindow {
 public:
  explicit TCommandLogWindow(TCommandLog& log);
  ~TCommandLogWindow();
  TCommandLogWindow(const TCommandLogWindow&) = delete;
  TCommandLogWindow& operator=(const TCommandLogWindow&) = delete;

  // Makes the window (hidden), owned by owner. False when it could not be made.
  bool Create(HWND owner, HFONT buttonFont);
  void Show();
  // Shows what the log has gained since the last time (a timer calls it).
  void Refresh();
  // The edit's text, lines ended by a line feed.
  std::string Text() const;
  // For tests: told the edit's whole text each time it changes, and the button presses.
  void SetReport(std::function<void(const std::string&)> report) { report_ = std::move(report); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Layout(int width, int height);
  void Append(const std::wstring& text);
  void Copy();
  void ReportText();

  TCommandLog& log_;
  TCommandLogFollower follower_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  HWND pause_ = nullptr;
  HWND clear_ = nullptr;
  HWND copy_ = nullptr;
  HFONT fixedFont_ = nullptr;
  std::function<void(const std::string&)> report_;
};
