// The Command log window: the decoded lines of the session as they come (the last 10,000), with Pause,
// Clear and Copy. A thin skin over TCommandLog of the window logic.
#pragma once
#include <QWidget>

#include "win/logic/session_log.h"

class QPlainTextEdit;
class QPushButton;
class QTimer;

class TCommandLogWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TCommandLogWindow(TCommandLog& log, QWidget* parent = nullptr);

  QPlainTextEdit* Lines;
  QPushButton* BtnPause;
  QPushButton* BtnClear;
  QPushButton* BtnCopy;

  // Shows what the log has gained since the last time (the timer calls it; tests may too).
  void Refresh();

 private:
  TCommandLog& log_;
  QTimer* timer_;
  TCommandLogFollower follower_;
  // The view follows the last line while it shows it (from the start, and again once the user scrolls
  // back down); our own appends and the lines the view drops at the top do not change that.
  bool following_ = true;
  bool appending_ = false;
};
