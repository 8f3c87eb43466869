// The only calls from the core into presentation and glyph memory. Each program (and each test)
// links the implementation it needs; nothing here is dispatched at run time.
#pragma once
#include <cstdint>

#include "glyphs/fonts.h"  // LoadCharGen, DefineUserGlyph and the preset loaders

void DrawCell(uint8_t col, uint8_t row, uint8_t code);
void PaintGlass();
void RedrawDisplay();
void UpdateCursor(bool hide);
// The status values are not drawn from here: the intake's statusChanged result tells the front-end,
// which shows them its own way (the window's labels, the DOS status box).
