// The window program's side of the panel: the canvas binding, its colours and the timer's blink step.
#include "panel/video.h"
#include "raster/canvas/canvas.h"

void InitPanel(TPaintBox* paintBox) {
  OpenCanvas(paintBox);
  PanelState.lcdBackground = clLime;
  PanelState.frameColour = clGray;
  PanelState.surfaceColour = clBtnFace;
  PanelState.glassInRedraw = true;
  PanelState.blinkClock = nullptr;
}

void DonePanel() { CloseCanvas(); }

// The window's labels show the status values; its front-end refreshes them.
void DrawStatusValues() {}

void CursorTimerTick() {
  UpdateCursor(false);
  PanelState.blinkPhase = PanelState.blinkPhase < 50 ? 51 : 0;
}
