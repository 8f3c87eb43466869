#include "win/qt/command_log_window.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "win/logic/texts.h"

namespace {
// The lines are shown a few times a second, not per block: a flood of text must not hold the window up.
constexpr int kRefreshMs = 200;
}  // namespace

TCommandLogWindow::TCommandLogWindow(TCommandLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), timer_(new QTimer(this)) {
  setWindowTitle(kCommandLogCaption);
  setObjectName("CommandLogWindow");
  resize(760, 420);
  Lines = new QPlainTextEdit(this);
  Lines->setObjectName("CommandLogLines");
  Lines->setReadOnly(true);
  Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
  Lines->setMaximumBlockCount(static_cast<int>(kCommandLogLines));
  Lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  BtnPause = new QPushButton(kCommandLogPause, this);
  BtnPause->setObjectName("BtnPause");
  BtnPause->setCheckable(true);
  BtnClear = new QPushButton(kCommandLogClear, this);
  BtnClear->setObjectName("BtnClear");
  BtnCopy = new QPushButton(kCommandLogCopy, this);
  BtnCopy->setObjectName("BtnCopy");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BtnPause);
  buttons->addWidget(BtnClear);
  buttons->addWidget(BtnCopy);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Lines);
  layout->addLayout(buttons);

  connect(BtnPause, &QPushButton::toggled, this, [this](bool paused) {
    log_.SetPaused(paused);
    if (!paused) Refresh();
  });
  connect(BtnClear, &QPushButton::clicked, this, [this] {
    log_.Clear();
    Refresh();
  });
  connect(BtnCopy, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(QString::fromStdString(log_.Text())); });
  // The view is laid out only once shown, so lines taken before (a window opened on a session that has
  // lines already) reach the scroll bar's range later: it is kept at the end while following.
  QScrollBar* bar = Lines->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    if (!appending_) following_ = value >= bar->maximum();
  });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (following_) bar->setValue(maximum);
  });
  connect(timer_, &QTimer::timeout, this, &TCommandLogWindow::Refresh);
  timer_->start(kRefreshMs);
  Refresh();
}

void TCommandLogWindow::Refresh() {
  const TCommandLogUpdate update = follower_.Take(log_);
  if (!update.changed) return;
  if (update.reset) Lines->clear();
  const auto& lines = log_.Lines();
  QString text;
  for (size_t i = update.from; i < lines.size(); ++i) {
    if (!text.isEmpty()) text += '\n';
    text += QString::fromStdString(lines[i]);
  }
  if (text.isEmpty()) return;
  appending_ = true;
  Lines->appendPlainText(text);
  appending_ = false;
  QScrollBar* bar = Lines->verticalScrollBar();
  if (following_) bar->setValue(bar->maximum());
}
