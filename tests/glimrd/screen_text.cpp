/*
 * Reduces each 8 x 16 cell of the modelled screen to two colours and a 16-byte bitmap, finds the
 * bitmap in the text font, and builds the row string from the codes found.
 */
#include "tests/glimrd/screen_text.h"

#include "dos/pcmodel/pc_model.h"
#include "glyphs/fonts.h"

std::vector<TScreenCell> ReadTextRow(uint8_t row) {
  std::vector<TScreenCell> cells;
  const int y0 = 16 * (row - 1);
  for (int col = 0; col < 80; ++col) {
    const int x0 = 8 * col;
    // The background is the colour of the cell's bottom-right pixel, blank in every glyph used.
    const uint8_t background = PixelColour(x0 + 7, y0 + 15);
    uint8_t foreground = background;
    uint8_t bits[16] = {};
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 8; ++j) {
        const uint8_t c = PixelColour(x0 + j, y0 + i);
        if (c != background) {
          foreground = c;
          bits[i] |= static_cast<uint8_t>(0x80 >> j);
        }
      }
    char code = '?';
    // The search starts at the space and wraps past 0xFF to 0x00-0x1F (0x11F gives 0x1F), so where
    // codes share a bitmap the one from 0x20 up wins and a blank cell reads as a space.
    for (int candidate = 0x20; candidate < 0x120; ++candidate) {
      const uint8_t k = static_cast<uint8_t>(candidate);
      bool same = true;
      for (int i = 0; i < 16 && same; ++i) same = TextFont[k][i] == bits[i];
      if (same) {
        code = static_cast<char>(k);
        break;
      }
    }
    cells.push_back({code, foreground, background});
  }
  return cells;
}

std::string TextRowString(uint8_t row) {
  std::string s;
  for (const TScreenCell& c : ReadTextRow(row)) s.push_back(c.code);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
