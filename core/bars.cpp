/*
 * Draws pictures as runs of character codes through the shared cursor in LcdState. Each function
 * moves cursorCol and cursorRow itself, writes with PutCell, which stores at the cursor, and
 * finishes with CursorForward, so later text continues from where the picture ended. Positions are
 * 1-based and arrive unchecked from the command arguments, so a bad one is replaced or the call
 * does nothing.
 */
#include "core/bars.h"

#include "core/lcd_state.h"

// The middle index is the column, so one screen row takes the same last index from three lists:
// entry 7 gives 04 04 04 on top and 20 20 05 at the bottom.
const uint8_t BigDigitMap[kBigDigitEntries][3][4] = {
    // Entry d, then column k left to right, then rows top to bottom.
    {{0x00, 0xFF, 0xFF, 0x03}, {0x04, 0x20, 0x20, 0x05}, {0x02, 0xFF, 0xFF, 0x01}},  // 0
    {{0x00, 0x20, 0x20, 0x05}, {0x04, 0xFF, 0xFF, 0x05}, {0x20, 0x20, 0x20, 0x05}},  // 1
    {{0x00, 0x20, 0x00, 0x05}, {0x04, 0x00, 0x01, 0x05}, {0x02, 0x06, 0x20, 0x05}},  // 2
    {{0x00, 0x20, 0x00, 0x03}, {0x04, 0x00, 0x03, 0x05}, {0x02, 0x06, 0x07, 0x01}},  // 3
    {{0x04, 0xFF, 0x20, 0x20}, {0x20, 0x04, 0x20, 0x20}, {0x04, 0xFF, 0xFF, 0x05}},  // 4
    {{0x04, 0xFF, 0x20, 0x03}, {0x04, 0x02, 0x03, 0x05}, {0x04, 0x20, 0x07, 0x01}},  // 5
    {{0x00, 0xFF, 0xFF, 0x03}, {0x04, 0x20, 0x05, 0x05}, {0x02, 0x20, 0xFF, 0x01}},  // 6
    {{0x04, 0x20, 0x20, 0x20}, {0x04, 0x20, 0x20, 0x20}, {0x04, 0xFF, 0xFF, 0x05}},  // 7
    {{0x00, 0xFF, 0xFF, 0x03}, {0x04, 0x04, 0x20, 0x05}, {0x02, 0xFF, 0xFF, 0x01}},  // 8
    {{0x00, 0xFF, 0x20, 0x03}, {0x04, 0x04, 0x20, 0x05}, {0x02, 0xFF, 0xFF, 0x01}},  // 9
    {{0x00, 0x20, 0x01, 0x01}, {0x20, 0x20, 0x01, 0x01}, {0x20, 0x20, 0x01, 0x01}},  // 10
    {{0x01, 0x01, 0x01, 0x01}, {0x01, 0x01, 0x01, 0x01}, {0x01, 0x01, 0x01, 0x01}},  // 11
    {{0x01, 0x01, 0x01, 0x00}, {0x01, 0x01, 0x01, 0x00}, {0x01, 0x01, 0x01, 0x00}},  // 12
    {{0x20, 0x20, 0x00, 0x20}, {0x20, 0x00, 0x20, 0x20}, {0x20, 0x00, 0x20, 0x20}},  // 13
    {{0x00, 0x20, 0x20, 0x20}, {0x00, 0x20, 0x20, 0x20}, {0x20, 0x20, 0x00, 0x20}},  // 14
    {{0x00, 0x00, 0x05, 0x20}, {0x00, 0xFF, 0x01, 0x20}, {0x00, 0x03, 0x00, 0x20}},  // 15
    {{0x20, 0x00, 0x00, 0x00}, {0x20, 0x00, 0x00, 0x00}, {0x20, 0x03, 0x00, 0x20}},  // 16
    {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},  // 17
};


namespace {

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kFull = 0xFF;
constexpr uint8_t kDotsPerCellAcross = 5;
constexpr uint8_t kDotRowsPerCell = 8;

}  // namespace

void DrawLargeDigit(uint8_t column, uint8_t digit) {
  if (LcdState.rows != 4) return;
  const uint8_t d = digit > kLastBigDigitEntry ? kLastBigDigitEntry : digit;
  const uint8_t c = (column == 0 || column > LcdState.columns) ? 1 : column;
  // On 20 columns, a digit at column 19 puts the third cell of row 1 at column 1 of row 3. Setting
  // the cursor again for each row undoes that wrap.
  for (uint8_t r = 1; r <= 4; ++r) {
    LcdState.cursorCol = c;
    LcdState.cursorRow = r;
    // CursorForward, not a column count, steps across the digit: a digit near the right edge wraps
    // on to the next row of the module's row order.
    for (uint8_t k = 0; k < 3; ++k) {
      PutCell(BigDigitMap[d][k][r - 1]);
      CursorForward();
    }
  }
}

void DrawVerticalBar(uint8_t column, uint8_t height) {
  const uint8_t R = LcdState.rows;
  uint8_t h = height;
  if (column == 0 || column > LcdState.columns) {
    LcdState.cursorCol = 1;
    h = 0;
  } else {
    LcdState.cursorCol = column;
  }
  // Rows the bar touches, rounded up: height 13 gives 2, so on four rows only rows 1 and 2 are
  // blanked here.
  uint8_t covered = h < kEmptyBarHeight ? static_cast<uint8_t>((h + kDotRowsPerCell - 1) / kDotRowsPerCell) : 0;
  if (covered > R) covered = R;
  for (uint8_t r = 1; r <= R - covered; ++r) {
    LcdState.cursorRow = r;
    PutCell(kBlank);
  }
  if (h >= kEmptyBarHeight) {
    LcdState.cursorRow = R - 1;
  } else {
    const uint8_t fullHeight = static_cast<uint8_t>(kDotRowsPerCell * R);
    const uint8_t shown = h < fullHeight ? h : fullHeight;
    uint8_t full = shown / kDotRowsPerCell;
    // Keeps R - full at 1 or more, so the top cell below always has a row. Height 32 on four rows
    // fills rows 2 to 4 here and row 1 through the shown == fullHeight case.
    if (full > R - 1) full = R - 1;
    for (uint8_t r = R - full + 1; r <= R; ++r) {
      LcdState.cursorRow = r;
      PutCell(0);
    }
    LcdState.cursorRow = R - full;
    // Height 13 leaves 5, so row 3 gets code 5 above the code 0 in row 4. Height 16 leaves 0 and
    // blanks row 2.
    const uint8_t partial = shown % kDotRowsPerCell;
    PutCell(partial != 0 ? partial : (shown == fullHeight ? 0 : kBlank));
    if (LcdState.cursorRow > 1) --LcdState.cursorRow;
  }
  CursorForward();
}

void DrawHorizontalBar(uint8_t column, uint8_t row, uint8_t direction, uint8_t length) {
  // A column past the edge draws nothing, while column 0 becomes an empty bar from column 1.
  if (column > LcdState.columns) return;
  uint8_t c = column;
  uint8_t n = length;
  if (c == 0) {
    c = 1;
    n = 0;
  }
  LcdState.cursorRow = (row == 0 || row > LcdState.rows) ? 1 : row;
  const bool toRight = direction == 0;
  // Codes 0..3 are 1..4 dots from the left, codes 4..7 are 1..4 dots from the right.
  const uint8_t partialBase = toRight ? 0 : 4;
  const uint8_t last = toRight ? LcdState.columns : 1;
  // Runs to the panel edge, blanking what the bar does not reach. The exit test follows the
  // drawing because the last column needs its cell too.
  for (uint8_t col = c;; toRight ? ++col : --col) {
    LcdState.cursorCol = col;
    if (n >= kDotsPerCellAcross) {
      PutCell(kFull);
      n -= kDotsPerCellAcross;
    } else if (n >= 1) {
      // Length 13 gives two full cells and 3 dots over: code 2 to the right, code 6 to the left.
      PutCell(static_cast<uint8_t>(partialBase + n - 1));
      n = 0;
    } else {
      PutCell(kBlank);
    }
    if (col == last) break;
  }
  CursorForward();
}
