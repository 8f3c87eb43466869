#include "tools/replay/window_png.h"

#include "core/intake.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"

namespace {
TPaintBox PaintBox;
}

void OpenWindowPanel() {
  PaintBox.image = QImage();
  PaintBox.changed = nullptr;
  InitPanel(&PaintBox);
  PanelState.blinkPhase = 0;
  PanelState.blockShown = false;
}

void StartWindowRun(uint8_t columns, uint8_t rows) {
  ResetModule();
  SetGeometry(columns, rows);
}

void FinishWindowRun(bool repaint, unsigned ticks) {
  if (repaint) {
    DrawFrame(LcdState.columns, LcdState.rows);
    RedrawDisplay();
  }
  for (unsigned i = 0; i < ticks; ++i) CursorTimerTick();
}

const QImage& WindowPanelImage() { return PaintBox.image; }

bool SaveWindowPng(const char* path) { return PaintBox.image.save(QString::fromLocal8Bit(path), "PNG"); }

void CloseWindowPanel() { DonePanel(); }

QImage RenderWindowStream(const uint8_t* bytes, size_t count, uint8_t columns, uint8_t rows, bool repaint,
                          unsigned ticks) {
  OpenWindowPanel();
  StartWindowRun(columns, rows);
  TRxPending pending{};
  for (size_t i = 0; i < count; ++i) IntakeByte(pending, bytes[i]);
  FinishWindowRun(repaint, ticks);
  QImage image = PaintBox.image.copy();
  CloseWindowPanel();
  return image;
}
