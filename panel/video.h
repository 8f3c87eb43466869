// The LCD panel on the drawing surface: geometry, cells, glass, frame, the cursor and its blink;
// in the DOS program also the graphics screen, the status box and the 80 x 30 text grid.
#pragma once
#include <cstdint>

#include "core/panel_ops.h"  // DrawCell, PaintGlass, RedrawDisplay, UpdateCursor, DrawStatusValues
#include "raster/graph_de.h"

// The distance from one cell to the next, in surface pixels: columns, then rows. Every place of the
// panel (cells, glass, frame, cursor) is a base plus a number of these.
constexpr uint8_t kCellPitchX = 12;
constexpr uint8_t kCellPitchY = 18;

struct TPanelState {
  TColour lcdBackground;  // glass and unlit dots
  bool colourAdapter;     // DOS: the equipment word does not report a monochrome start-up mode
  uint16_t blinkPhase;    // below 50: the block's shown half
  bool blockShown;
  // DOS text grid, 1-based
  uint8_t textCol;
  uint8_t textRow;
  uint8_t textRowLimit;
  TColour textForeground;
  TColour textBackground;
  // What differs between the two programs, set by each program's InitPanel.
  TColour frameColour;
  TColour surfaceColour;  // around the panel, painted by ErasePanel
  bool glassInRedraw;     // the window's full repaint also repaints the glass
  uint8_t (*blinkClock)();  // DOS: hundredths of the current second; null in the window program
  // Every drawing step, none left out: RedrawDisplay repaints every cell (and the window's glass)
  // and DrawCell draws a cell that already shows its glyph, rather than only what changes pixels.
  // The picture is the same. For comparisons and measurements.
  bool fullRepaint;
  // RedrawDisplay notes the cells it would draw instead of drawing them; FlushRepaint draws them.
  // Set by the DOS main loop while running, which flushes once no byte waits or within two ticks.
  bool deferRepaint;
};

extern TPanelState PanelState;

// Window program: binds the paint box. DOS program: checks the adapter and enters graphics (or ends
// the program with its message).
void InitPanel(TPaintBox* paintBox);
void InitPanel();
void DonePanel();

// The window program's 500 ms cursor tick: one blink step, then the phase flips between halves.
void CursorTimerTick();

// Every cell from display memory, after the window's glass: what a window repaint needs when its
// surface may have been drawn over from outside. (RedrawDisplay, the core's repaint, draws only the
// cells that would change.)
void RedrawWholeDisplay();
bool RepaintOwed();  // a deferred repaint has cells to draw
void FlushRepaint();
// Draws the cell now if a deferred repaint owes it: before anything else paints over it.
void SettleCell(uint8_t col, uint8_t row);
// The cursor has painted over the cell: the next repaint draws it again, as a full one would.
void MarkCellDamaged(uint8_t col, uint8_t row);

void DrawFrame(uint8_t columns, uint8_t rows);
void SetGeometry(uint8_t columns, uint8_t rows);
void ErasePanel();

// DOS program only.
void DrawStatusBox();
void EraseStatusBox();
void TextGoto(uint8_t col, uint8_t row);
void TextPutChar(uint8_t code);
void TextWrite(const char* text);
void TextWriteNumber(uint8_t value);
void TextClearToEnd();
