// The DOS program's 80-column text grid: 8 x 16 cells of TextFont drawn with the raster primitives,
// used by the status box and the menu bar.
#include "glyphs/fonts.h"
#include "panel/video.h"
#include "raster/graph_de.h"

namespace {

constexpr uint8_t kTextColumns = 80;
constexpr uint16_t kTextCellWidth = 8;
constexpr uint16_t kTextCellHeight = 16;
constexpr uint16_t kScreenRight = 639;

// Columns and rows count from 1: column 66 starts at x = 520, row 2 at y = 16.
uint16_t CellLeft() { return static_cast<uint16_t>(kTextCellWidth * (PanelState.textCol - 1)); }
uint16_t CellTop() { return static_cast<uint16_t>(kTextCellHeight * (PanelState.textRow - 1)); }

}  // namespace

// Only the upper ends are clamped, so column 90 becomes 80; callers pass at least 1.
void TextGoto(uint8_t col, uint8_t row) {
  PanelState.textCol = col > kTextColumns ? kTextColumns : col;
  PanelState.textRow = row > PanelState.textRowLimit ? PanelState.textRowLimit : row;
}

void TextPutChar(uint8_t code) {
  const uint16_t x = CellLeft();
  const uint16_t y = CellTop();
  SetFillColour(PanelState.textBackground);
  FillRectangle(x, y, static_cast<uint16_t>(x + kTextCellWidth - 1), static_cast<uint16_t>(y + kTextCellHeight - 1));
  for (uint16_t i = 0; i < kTextCellHeight; ++i) {
    const uint8_t bits = TextFont[code][i];
    for (uint16_t j = 0; j < kTextCellWidth; ++j) {
      // The top bit is the leftmost pixel; clear bits keep the background just filled in.
      if (bits & (0x80 >> j)) {
        PutPixel(static_cast<uint16_t>(x + j), static_cast<uint16_t>(y + i), PanelState.textForeground);
      }
    }
  }
  // After column 80 the text goes on in column 1 of the next row. Past the last row nothing
  // scrolls: that row is overwritten from its start.
  if (++PanelState.textCol > kTextColumns) {
    PanelState.textCol = 1;
    ++PanelState.textRow;
  }
  if (PanelState.textRow > PanelState.textRowLimit) {
    PanelState.textRow = PanelState.textRowLimit;
  }
}

void TextWrite(const char* text) {
  for (; *text != '\0'; ++text) {
    TextPutChar(static_cast<uint8_t>(*text));
  }
}

void TextWriteNumber(uint8_t value) {
  char digits[4];
  // Digits are stored backwards from the end: 105 yields '5', '0', '1' and reads "105". Four bytes
  // hold 255 and the terminator.
  char* first = digits + 3;
  *first = '\0';
  // Testing after the first digit makes 0 print as "0".
  do {
    *--first = static_cast<char>('0' + value % 10);
    value = static_cast<uint8_t>(value / 10);
  } while (value != 0);
  TextWrite(first);
}

// Clears from the cursor's cell to the right screen edge in this row only, leaving the cursor in
// place.
void TextClearToEnd() {
  const uint16_t y = CellTop();
  SetFillColour(PanelState.textBackground);
  FillRectangle(CellLeft(), y, kScreenRight, static_cast<uint16_t>(y + kTextCellHeight - 1));
}
