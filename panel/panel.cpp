// Where the cells, the glass and the frame sit on the surface, and their drawing.
#include "core/lcd_state.h"
#include "panel/video.h"

TPanelState PanelState;

namespace {

// What the panel shows, so that a repaint draws only the cells whose pixels would change: the code
// each cell was last drawn with, whether something else has been painted over it since (the
// cursor), and the user glyphs as they were when the cells showing them were drawn. Only codes 0..7
// change their glyph while running, each time followed by RedrawDisplay; the glyph of the space is
// blank, so a cell of bare glass shows the space.
constexpr uint8_t kUserGlyphs = 8;
constexpr uint8_t kBlankCode = ' ';
// With deferRepaint, a repaint only notes the cells it owes (also marked damaged, so that DrawCell
// draws them); FlushRepaint draws them.
struct TShownPanel {
  bool fullRepaint;
  bool deferRepaint;
  uint8_t code[kMemorySize];
  bool damaged[kMemorySize];
  bool owed[kMemorySize];
  bool anyOwed;
  TGlyph userGlyphs[kUserGlyphs];
};
TShownPanel Shown;

bool SameGlyph(const TGlyph& a, const TGlyph& b) {
  for (uint8_t r = 0; r < 8; ++r)
    if (a.rows[r] != b.rows[r]) return false;
  return true;
}

// Takes the user glyphs as the cells drawn from now on show them; returns a bit per slot whose
// glyph differs from the one taken before.
uint8_t TakeUserGlyphs() {
  uint8_t changed = 0;
  for (uint8_t slot = 0; slot < kUserGlyphs; ++slot) {
    if (SameGlyph(CharGen[slot], Shown.userGlyphs[slot])) continue;
    Shown.userGlyphs[slot] = CharGen[slot];
    changed = static_cast<uint8_t>(changed | 1 << slot);
  }
  return changed;
}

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

void PaintCell(uint8_t col, uint8_t row, uint8_t code) {
  DrawGlyphCell(static_cast<uint16_t>(kCellPitchX * col + 1), static_cast<uint16_t>(kCellPitchY * row - 5), code);
  const uint16_t i = MemoryIndex(col, row);
  if (i >= kMemorySize) return;
  Shown.code[i] = code;
  Shown.damaged[i] = false;
  Shown.owed[i] = false;
}

void ForgetOwedCells() {
  for (bool& owed : Shown.owed) owed = false;
  Shown.anyOwed = false;
}

bool ShowsAlready(uint16_t i, uint8_t code) {
  return !Shown.fullRepaint && i < kMemorySize && !Shown.damaged[i] && Shown.code[i] == code;
}

}  // namespace

// A cell that already shows the glyph keeps its pixels: hosts rewrite whole screens of which
// little changes.
void DrawCell(uint8_t col, uint8_t row, uint8_t code) {
  if (!ShowsAlready(MemoryIndex(col, row), code)) PaintCell(col, row, code);
}

void SettleCell(uint8_t col, uint8_t row) {
  const uint16_t i = MemoryIndex(col, row);
  if (i < kMemorySize && Shown.owed[i]) PaintCell(col, row, LcdState.displayMemory[i]);
}

void MarkCellDamaged(uint8_t col, uint8_t row) {
  const uint16_t i = MemoryIndex(col, row);
  if (i < kMemorySize) Shown.damaged[i] = true;
}

void PaintGlass() {
  SetFillColour(PanelState.lcdBackground);
  Fill(kGlass, LcdState.columns, LcdState.rows);
  // Every cell is bare glass now, and none shows a user glyph: the glyphs of now are the ones that
  // count (a reset loads the character generator without a repaint, and clears the display next).
  for (uint16_t i = 0; i < kMemorySize; ++i) {
    Shown.code[i] = kBlankCode;
    Shown.damaged[i] = false;
  }
  ForgetOwedCells();
  TakeUserGlyphs();
}

void RedrawWholeDisplay() {
  if (RedrawPaintsGlass()) PaintGlass();
  for (uint8_t r = 1; r <= LcdState.rows; ++r) {
    for (uint8_t c = 1; c <= LcdState.columns; ++c) PaintCell(c, r, LcdState.displayMemory[MemoryIndex(c, r)]);
  }
  ForgetOwedCells();
  TakeUserGlyphs();
}

void RedrawDisplay() {
  if (Shown.fullRepaint) {
    RedrawWholeDisplay();
    return;
  }
  // The same picture as repainting every cell (and, in the window, the glass, which nothing else
  // paints over): only the cells that would change are drawn, in the same order, or owed.
  const uint8_t changed = TakeUserGlyphs();
  for (uint8_t r = 1; r <= LcdState.rows; ++r) {
    for (uint8_t c = 1; c <= LcdState.columns; ++c) {
      const uint16_t i = MemoryIndex(c, r);
      const uint8_t code = LcdState.displayMemory[i];
      const bool glyphChanged = code < kUserGlyphs && (changed >> code & 1) != 0;
      if (!glyphChanged && !Shown.damaged[i] && Shown.code[i] == code) continue;
      if (Shown.deferRepaint) {
        Shown.owed[i] = Shown.damaged[i] = Shown.anyOwed = true;
      } else {
        PaintCell(c, r, code);
      }
    }
  }
}

void SetFullRepaint(bool on) { Shown.fullRepaint = on; }
void SetRepaintDeferred(bool on) { Shown.deferRepaint = on; }

bool RepaintOwed() { return Shown.anyOwed; }

// Each owed cell from display memory and the glyphs as they are now. That is the picture of having
// repainted at once: since the repaint, a cell's code changed only by drawing it (which paid the
// debt) or by another repaint, a glyph only with another repaint, and the cursor settles a cell
// before it paints over it.
void FlushRepaint() {
  if (!Shown.anyOwed) return;
  for (uint8_t r = 1; r <= LcdState.rows; ++r) {
    for (uint8_t c = 1; c <= LcdState.columns; ++c) {
      const uint16_t i = MemoryIndex(c, r);
      if (Shown.owed[i]) PaintCell(c, r, LcdState.displayMemory[i]);
    }
  }
  Shown.anyOwed = false;
}

TPanelExtent PanelExtent(uint8_t columns, uint8_t rows) {
  const TPanelRect& r = kWholePanel;
  return {At(r.x1, columns), At(r.y1, rows), static_cast<uint16_t>(At(r.x2, columns) + 1),
          static_cast<uint16_t>(At(r.y2, rows) + 1)};
}

void DrawFrame(uint8_t columns, uint8_t rows) {
  SetFillColour(FrameColour());
  for (const TPanelRect& bar : kFrameBars) Fill(bar, columns, rows);
}

void SetGeometry(uint8_t columns, uint8_t rows) {
  DrawFrame(columns, rows);
  LcdState.columns = columns;
  LcdState.rows = rows;
  ClearDisplay();
}

void ErasePanel() {
  SetFillColour(SurfaceColour());
  Fill(kWholePanel, LcdState.columns, LcdState.rows);
  for (bool& damaged : Shown.damaged) damaged = true;
  ForgetOwedCells();
}
