// Panel operations that draw nothing, for the fuzz target and the benchmarks: only the core runs.
#include "core/panel_ops.h"

void DrawCell(uint8_t, uint8_t, uint8_t) {}
void PaintGlass() {}
void RedrawDisplay() {}
void UpdateCursor(bool) {}
