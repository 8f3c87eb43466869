// The Windows program's view as its tests see it (the test switch -test-report): wrapped around the
// real form, it passes every call on and reports, one line each on standard output, what the real
// controls then show: the status values, the button's caption (and at each Stop the display memory,
// for a comparison with glimr-replay), messages, the keypad, the zoom, the start and end of a run,
// the layout as the real windows have it, and what the Command log window shows and does. The form
// and the Command log window themselves know nothing of tests.
#pragma once
#include <functional>
#include <string>

#include "win/logic/forwarding_view.h"
#include "win/win32/command_log.h"
#include "win/win32/form.h"

class TReportingView : public TForwardingView, public TCommandLogWatcher {
 public:
  using TReport = std::function<void(const std::string& line)>;
  TReportingView(TForm1& form, TReport report) : TForwardingView(form), form_(form), report_(std::move(report)) {}

  // The logic whose runs are reported (made by the form over this view).
  void Watch(const TWindowLogic& logic) { logic_ = &logic; }
  // After each event the program handled: "run started" or "run stopped" once a whole Start or Stop
  // is done (a test may write to the line from there on).
  void EventDone();
  // Every control's rectangle as the real windows report it, relative to its parent, the client area's
  // origin on the screen, the tab order, the items of the lists and the font.
  std::string DescribeLayout() const;

  void SetStatusValues(const char* value1, const char* value2, const char* value3) override;
  void SetStartCaption(const char* caption) override;
  void ShowInformation(const char* text) override;
  void ShowKeypad(bool shown) override;
  void SetZoom(int zoom) override;

  void Shown(const TCommandLogWindow& window) override;
  void TextChanged(const TCommandLogWindow& window) override;
  void Copied(const TCommandLogWindow& window, size_t characters) override;
  void PauseChanged(const TCommandLogWindow& window, bool paused) override;

 private:
  TForm1& form_;
  TReport report_;
  const TWindowLogic* logic_ = nullptr;
  bool running_ = false;
};
