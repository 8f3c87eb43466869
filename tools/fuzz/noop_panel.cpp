// Panel operations that draw nothing, for the fuzz target and the benchmarks: only the core runs.
#include "core/lcd_state.h"
#include "core/panel_ops.h"
#include "panel/video.h"

void DrawCell(uint8_t, uint8_t, uint8_t) {}
void PaintGlass() {}
void RedrawDisplay() {}
void UpdateCursor(bool) {}
// The Start of a replay: what the panel's SetGeometry does to the module's record, without the frame.
void SetGeometry(uint8_t columns, uint8_t rows) {
  LcdState.columns = columns;
  LcdState.rows = rows;
  ClearDisplay();
}
