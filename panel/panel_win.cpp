// The window program's side of the panel: the canvas binding, its colours and the timer's blink step.
#include "panel/video.h"
#include "raster/canvas/canvas.h"

void InitPanel(TPaintBox* paintBox) {
  OpenCanvas(paintBox);
  PanelState.lcdBackground = clLime;
}

void DonePanel() { CloseCanvas(); }

TColour FrameColour() { return clGray; }
TColour SurfaceColour() { return clBtnFace; }
// The window may have been drawn over from outside: its repaint starts from bare glass.
bool RedrawPaintsGlass() { return true; }
// The timer sets the phase after each step (CursorTimerTick).
void ReadBlinkClock() {}

void CursorTimerTick() {
  UpdateCursor(false);
  PanelState.blinkPhase = PanelState.blinkPhase < kBlinkHiddenHalf ? kBlinkHiddenHalf + 1 : 0;
}
