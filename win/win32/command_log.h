// The Command log window of the Windows program: the session's decoded lines as they come (the last
// 10,000), in a read-only edit, with Pause, Clear and Copy. A thin skin over TCommandLog.
#pragma once
#include <windows.h>

#include <string>

#include "win/logic/session_log.h"

class TCommandLogWindow;

// Told what the window did, once it has done it (the tests' reporting view is one).
class TCommandLogWatcher {
 public:
  virtual ~TCommandLogWatcher() = default;
  virtual void Shown(const TCommandLogWindow& window) = 0;
  virtual void TextChanged(const TCommandLogWindow& window) = 0;
  virtual void Copied(const TCommandLogWindow& window, size_t characters) = 0;
  virtual void PauseChanged(const TCommandLogWindow& window, bool paused) = 0;
};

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
  HWND Handle() const { return window_; }
  // Null: none.
  void SetWatcher(TCommandLogWatcher* watcher) { watcher_ = watcher; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Layout(int width, int height);
  void Append(const std::wstring& text);
  void Copy();

  TCommandLog& log_;
  TCommandLogFollower follower_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  HWND pause_ = nullptr;
  HWND clear_ = nullptr;
  HWND copy_ = nullptr;
  HFONT fixedFont_ = nullptr;
  TCommandLogWatcher* watcher_ = nullptr;
};
