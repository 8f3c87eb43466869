// Where the cells, the glass and the frame sit on the surface, and their drawing.
#include "core/lcd_state.h"
#include "panel/video.h"

TPanelState PanelState;

namespace {

// A rectangle coordinate of the panel: base + perUnit x columns (x) or rows (y).
struct TEdge {
  uint8_t base;
  uint8_t perUnit;
};
struct TPanelRect {
  TEdge x1, y1, x2, y2;
};

constexpr uint8_t X = kCellPitchX;
constexpr uint8_t Y = kCellPitchY;
constexpr TPanelRect kGlass = {{11, 0}, {11, 0}, {12, X}, {10, Y}};
constexpr TPanelRect kWholePanel = {{5, 0}, {5, 0}, {18, X}, {16, Y}};
// Drawn in this order: top, left, bottom, right.
constexpr TPanelRect kFrameBars[4] = {
    {{5, 0}, {5, 0}, {18, X}, {10, 0}},
    {{5, 0}, {11, 0}, {10, 0}, {10, Y}},
    {{5, 0}, {11, Y}, {18, X}, {16, Y}},
    {{13, X}, {11, 0}, {18, X}, {10, Y}},
};

uint16_t At(TEdge edge, uint8_t units) {
  return static_cast<uint16_t>(edge.base + edge.perUnit * units);
}

void Fill(const TPanelRect& rect, uint8_t columns, uint8_t rows) {
  FillRectangle(At(rect.x1, columns), At(rect.y1, rows), At(rect.x2, columns), At(rect.y2, rows));
}

}  // namespace

void DrawCell(uint8_t col, uint8_t row, uint8_t code) {
  DrawGlyphCell(static_cast<uint16_t>(kCellPitchX * col + 1), static_cast<uint16_t>(kCellPitchY * row - 5), code);
}

void PaintGlass() {
  SetFillColour(PanelState.lcdBackground);
  Fill(kGlass, LcdState.columns, LcdState.rows);
}

void RedrawDisplay() {
  if (PanelState.glassInRedraw) PaintGlass();
  for (uint8_t r = 1; r <= LcdState.rows; ++r) {
    for (uint8_t c = 1; c <= LcdState.columns; ++c) DrawCell(c, r, LcdState.displayMemory[MemoryIndex(c, r)]);
  }
}

void DrawFrame(uint8_t columns, uint8_t rows) {
  SetFillColour(PanelState.frameColour);
  for (const TPanelRect& bar : kFrameBars) Fill(bar, columns, rows);
}

void SetGeometry(uint8_t columns, uint8_t rows) {
  DrawFrame(columns, rows);
  LcdState.columns = columns;
  LcdState.rows = rows;
  ClearDisplay();
}

void ErasePanel() {
  SetFillColour(PanelState.surfaceColour);
  Fill(kWholePanel, LcdState.columns, LcdState.rows);
}
