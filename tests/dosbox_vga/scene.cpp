/*
 * Draws one fixed picture through the panel, text, glyph and rectangle routines and leaves it on
 * the screen. The order is part of the picture: InitPanel must succeed before anything is drawn,
 * and later steps paint over earlier ones, as the glyph cells do over the stripes. Fill, glyph and
 * text colours are state set by separate calls and used by the drawing calls after them.
 */
#include "tests/dosbox_vga/scene.h"

#include "core/bars.h"
#include "core/lcd_state.h"
#include "glyphs/fonts.h"
#include "panel/dos_screen.h"
#include "panel/video.h"
#include "raster/vga/vga.h"

namespace {

// Both corners belong to the rectangle, so x1 == x2 is one column. Table order counts: the one
// from (203, 251) to (477, 333) comes before the smaller ones inside it, which it would otherwise
// cover.
struct TRect {
  uint16_t x1, y1, x2, y2;
  uint8_t colour;
};

// Left and right edges at many bit positions, one-byte and one-column cases, a full-width line.
constexpr TRect kRects[] = {
    {3, 210, 5, 215, 12},     {6, 220, 17, 230, 14},    {1, 240, 638, 241, 5},   {99, 250, 99, 262, 1},
    {100, 250, 107, 262, 2},  {109, 250, 118, 262, 3},  {203, 251, 477, 333, 3}, {250, 260, 251, 300, 15},
    {255, 270, 256, 270, 4},  {300, 280, 460, 281, 13}, {0, 300, 0, 479, 6},     {639, 100, 639, 479, 9},
    {461, 290, 470, 331, 0},  {0, 335, 639, 335, 8},
};

struct TCell {
  uint16_t x, y;
  uint8_t code;
};

// X mod 8 is 1 or 5 throughout, as on the panel; odd and even y over the stripes.
constexpr TCell kCells[] = {
    {9, 124, 'A'},   {45, 124, 0xFF}, {65, 125, 'g'},  {93, 125, 0x00}, {117, 130, '#'}, {333, 165, 'W'},
    {337, 166, 0xFF}, {345, 170, 0x20}, {349, 171, 'm'}, {629, 180, 0x01}, {621, 150, '%'}, {1, 183, 'X'},
};

constexpr uint8_t kUserGlyph[8] = {0x11, 0x0A, 0x04, 0x1F, 0x04, 0x0A, 0x11, 0x15};

void Fill(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour) {
  SetFillColour(colour);
  FillRectangle(x1, y1, x2, y2);
}

void DrawPanelContent() {
  DefineUserGlyph(0, kUserGlyph);
  for (const char* text = "Glimr on VGA"; *text != '\0'; ++text) WriteChar(static_cast<uint8_t>(*text));
  // Code 0 ends the string above, so the loop cannot write it.
  WriteChar(0);
  WriteChar(0xFF);
  DrawLargeDigit(15, 7);
  DrawLargeDigit(18, 2);
  LcdState.contrast = 64;
  LcdState.backlight = false;
  UpdateStatusTexts();
}

void DrawStripes() {
  // Horizontal stripes, each scan line its own colour, then vertical stripes over their right half.
  for (uint16_t y = 120; y <= 199; ++y) Fill(0, y, 639, y, static_cast<uint8_t>(y % 16));
  // One column in three is painted, so the horizontal stripes show between: x = 320 gets colour
  // 106 % 16 = 10, x = 323 gets 11.
  for (uint16_t x = 320; x <= 639; x = static_cast<uint16_t>(x + 3)) {
    Fill(x, 160, x, 199, static_cast<uint8_t>((x / 3) % 16));
  }
}

void DrawCells() {
  SetGlyphColours(0, 10);
  for (uint8_t i = 0; i < sizeof kCells / sizeof kCells[0]; ++i) {
    if (i == 6) SetGlyphColours(4, 14);
    DrawGlyphCell(kCells[i].x, kCells[i].y, kCells[i].code);
  }
  SetGlyphColours(0, PanelState.lcdBackground);
}

void DrawPixels() {
  for (uint16_t i = 0; i < 200; ++i) {
    // x wraps after 160 pixels while y keeps growing: i = 159 lands on (639, 224), i = 160 on
    // (480, 226).
    PutPixel(static_cast<uint16_t>(480 + i % 160), static_cast<uint16_t>(205 + i / 8 + i % 3),
             static_cast<TColour>(i % 16));
  }
  PutPixel(0, 0, 15);
  PutPixel(639, 479, 14);
}

void DrawTextRows() {
  SetTextColours(15, 1);
  TextGoto(1, 23);
  // The counter is wider than a code: a uint8_t would go from 255 back to 0 and never end the
  // loop.
  for (uint16_t code = 0; code < 256; ++code) TextPutChar(static_cast<uint8_t>(code));
  SetTextColours(4, 7);
  TextGoto(1, 30);
  TextWrite(" S ");
  SetTextForeground(0);
  TextWrite("Stop");
  TextClearToEnd();
  TextGoto(90, 40);  // clamps to column 80 of row 30; the second character wraps to column 1
  SetTextColours(14, 5);
  TextWrite("#!");
  TextGoto(12, 30);
  TextWriteNumber(0);
  TextPutChar(' ');
  TextWriteNumber(64);
  TextPutChar(' ');
  TextWriteNumber(255);
  SetTextColours(7, 0);
}

}  // namespace

bool DrawCrossCheckScene() {
  if (!InitPanel()) return false;
  ResetModule();
  SetGeometry(LcdState.columns, LcdState.rows);
  DrawStatusBox();
  DrawStatusValues();
  DrawPanelContent();
  DrawStripes();
  DrawCells();
  for (const TRect& r : kRects) Fill(r.x1, r.y1, r.x2, r.y2, r.colour);
  DrawPixels();
  DrawTextRows();
  return true;
}
