// The LCD panel on the drawing surface, shared by both programs: geometry, cells, glass, frame, the
// cursor and its blink. The DOS program's graphics screen, status box and text grid are
// panel/dos_screen.h.
#pragma once
#include <cstdint>

#include "core/panel_ops.h"  // DrawCell, PaintGlass, RedrawDisplay, UpdateCursor
#include "raster/graph_de.h"

// The distance from one cell to the next, in surface pixels: columns, then rows. Every place of the
// panel (cells, glass, frame, cursor) is a base plus a number of these.
constexpr uint8_t kCellPitchX = 12;
constexpr uint8_t kCellPitchY = 18;

// The block cursor's blink: a phase below this is its shown half, one from here on its hidden half. The
// window's timer steps between 0 and just above it; DOS reads the clock's hundredths (0 to 99) as the phase.
constexpr uint16_t kBlinkHiddenHalf = 50;

// The presentation's record, shared by both programs' panels.
struct TPanelState {
  TColour lcdBackground;  // glass and unlit dots, set by each program's InitPanel
  uint16_t blinkPhase;    // below kBlinkHiddenHalf: the block's shown half
  bool blockShown;
};

extern TPanelState PanelState;

// What differs between the two programs' panels: each program's side (panel_win.cpp, and the DOS
// screen, dos_screen.cpp) defines these.
TColour FrameColour();
TColour SurfaceColour();   // around the panel, painted by ErasePanel
bool RedrawPaintsGlass();  // the window's full repaint also repaints the glass
void ReadBlinkClock();     // a blink step's phase: DOS from its clock; the window's timer sets it itself

// Window program: binds the paint box. (The DOS program's InitPanel is in panel/dos_screen.h.)
void InitPanel(TPaintBox* paintBox);
void DonePanel();

// The window program's 500 ms cursor tick: one blink step, then the phase flips between halves.
void CursorTimerTick();

// Every cell from display memory, after the window's glass: what a window repaint needs when its
// surface may have been drawn over from outside. (RedrawDisplay, the core's repaint, draws only the
// cells that would change.)
void RedrawWholeDisplay();

// Every drawing step, none left out: RedrawDisplay repaints every cell (and the window's glass) and
// DrawCell draws a cell that already shows its glyph. The picture is the same; for comparisons and
// measurements. Off at program start.
void SetFullRepaint(bool on);
// While on, RedrawDisplay notes the cells it would draw instead of drawing them; FlushRepaint draws
// them. The DOS main loop turns it on while running and flushes once no byte waits or within two ticks.
void SetRepaintDeferred(bool on);
bool RepaintOwed();  // a deferred repaint has cells to draw
void FlushRepaint();
// Draws the cell now if a deferred repaint owes it: before anything else paints over it.
void SettleCell(uint8_t col, uint8_t row);
// The cursor has painted over the cell: the next repaint draws it again, as a full one would.
void MarkCellDamaged(uint8_t col, uint8_t row);

// Where the panel (frame and glass) lies on the surface for a geometry: its first pixel and one past
// its last, across and down. Copy panel, Save panel and glimr-replay --crop give this part.
struct TPanelExtent {
  uint16_t left, top, right, bottom;
};
TPanelExtent PanelExtent(uint8_t columns, uint8_t rows);

void DrawFrame(uint8_t columns, uint8_t rows);
void SetGeometry(uint8_t columns, uint8_t rows);
void ErasePanel();
