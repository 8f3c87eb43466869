/*
 * Sets and reads pixels of the PC model's planar 640 by 480 screen. Painting changes the plane
 * bytes directly, while snapshots and text reading go through PixelColour. Text is recognised by
 * comparing a cell's pixels with the TextFont glyphs, code by code.
 */
#include "tests/dos_vga/screen.h"

#include "dos/pcmodel/pc_model.h"
#include "glyphs/fonts.h"

void PokePixel(int x, int y, uint8_t colour) {
  const size_t offset = static_cast<size_t>(y) * 80 + x / 8;
  // The leftmost pixel is bit 7: x = 9, y = 1 gives offset 81 and bit 0x40.
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  for (int p = 0; p < 4; ++p) {
    uint8_t& b = PcModel.vga.planes[p][offset];
    b = static_cast<uint8_t>((colour >> p & 1) ? (b | bit) : (b & ~bit));
  }
}

// The x / 8 term exposes a two-byte shift: 16 pixels add 80 + 14, or 14 modulo 16, where x * 5
// alone would add 0.
uint8_t BusyColour(int x, int y) { return static_cast<uint8_t>((x * 5 + y * 3 + (x / 8) * 7) % 16); }

void PaintBusyGround(int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) PokePixel(x, y, BusyColour(x, y));
}

TSnapshot Snapshot() {
  TSnapshot s(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) s[static_cast<size_t>(y) * 640 + x] = PixelColour(x, y);
  return s;
}

namespace {

bool CellShows(int code, int x0, int y0, uint8_t fg, uint8_t bg) {
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 8; ++j) {
      const bool lit = (TextFont[code][i] & (0x80 >> j)) != 0;
      if (PixelColour(x0 + j, y0 + i) != (lit ? fg : bg)) return false;
    }
  }
  return true;
}

}  // namespace

int ReadTextCell(uint8_t col, uint8_t row, uint8_t fg, uint8_t bg) {
  // Columns and rows count from 1, so cell (1, 1) starts at pixel (0, 0).
  const int x0 = 8 * (col - 1);
  const int y0 = 16 * (row - 1);
  for (int code = 0x20; code < 0x7F; ++code)
    if (CellShows(code, x0, y0, fg, bg)) return code;
  for (int code = 0; code < 256; ++code)
    if (CellShows(code, x0, y0, fg, bg)) return code;
  return -1;
}

std::string ReadText(uint8_t col, uint8_t row, uint8_t count, uint8_t fg, uint8_t bg) {
  std::string text;
  for (uint8_t i = 0; i < count; ++i) {
    const int code = ReadTextCell(static_cast<uint8_t>(col + i), row, fg, bg);
    text.push_back(code < 0 ? '?' : static_cast<char>(code));
  }
  return text;
}
