// The DOS screen: adapter check, graphics mode, the panel's colours and the blink taken from the DOS
// clock; the 80-column text grid of TextFont cells drawn with the raster primitives.
#include "panel/dos_screen.h"

#include "dos/machine.h"
#include "glyphs/fonts.h"
#include "panel/video.h"
#include "raster/vga/vga.h"

namespace {

// Both bits set: the machine started in the monochrome text mode.
constexpr uint16_t kMonochromeStartBits = 0x0030;

constexpr TColour kColourGlass = 10;
constexpr TColour kMonochromeGlass = 11;
constexpr TColour kColourFrame = 7;
constexpr TColour kMonochromeFrame = 13;
constexpr TColour kLitDots = 0;
constexpr uint8_t kTextRows = 30;

constexpr uint8_t kTextColumns = 80;
constexpr uint16_t kTextCellWidth = 8;
constexpr uint16_t kTextCellHeight = 16;
constexpr uint16_t kScreenRight = 639;

// The one text state: position, colours and adapter kind, shared by all the text functions below.
TDosScreen Screen;

// Columns and rows count from 1 and pixels from 0: column 1 starts at x 0, column 80 at 632,
// ending at kScreenRight.
uint16_t CellLeft() { return static_cast<uint16_t>(kTextCellWidth * (Screen.textCol - 1)); }
uint16_t CellTop() { return static_cast<uint16_t>(kTextCellHeight * (Screen.textRow - 1)); }

}  // namespace

const TDosScreen& DosScreen() { return Screen; }

bool InitPanel() {
  // Either bit clear means colour. This is settled before the adapter check because the glass and
  // frame colours are chosen from it.
  Screen.colourAdapter = (EquipmentWord() & kMonochromeStartBits) != kMonochromeStartBits;
  if (!VgaPresent()) return false;
  EnterGraphics();
  // TextGoto and TextPutChar hold the row to this limit; 30 rows of 16 lines fill 480.
  Screen.textRowLimit = kTextRows;
  PanelState.lcdBackground = Screen.colourAdapter ? kColourGlass : kMonochromeGlass;
  SetGlyphColours(kLitDots, PanelState.lcdBackground);
  return true;
}

void DonePanel() { LeaveGraphics(); }

TColour FrameColour() { return Screen.colourAdapter ? kColourFrame : kMonochromeFrame; }
TColour SurfaceColour() { return 0; }
bool RedrawPaintsGlass() { return false; }
// The block shows while the clock's hundredths are below kBlinkHiddenHalf: it blinks once a second with the clock.
void ReadBlinkClock() { PanelState.blinkPhase = GetDosTime().hundredths; }

void SetTextColours(TColour foreground, TColour background) {
  Screen.textForeground = foreground;
  Screen.textBackground = background;
}

void SetTextForeground(TColour foreground) { Screen.textForeground = foreground; }
void SetTextBackground(TColour background) { Screen.textBackground = background; }

// Too large a position is pulled back to the edge: after InitPanel, (90, 40) becomes column 80,
// row 30.
void TextGoto(uint8_t col, uint8_t row) {
  Screen.textCol = col > kTextColumns ? kTextColumns : col;
  Screen.textRow = row > Screen.textRowLimit ? Screen.textRowLimit : row;
}

void TextPutChar(uint8_t code) {
  const uint16_t x = CellLeft();
  const uint16_t y = CellTop();
  // The whole cell is painted first, so no dots of the character that stood there remain.
  SetFillColour(Screen.textBackground);
  FillRectangle(x, y, static_cast<uint16_t>(x + kTextCellWidth - 1), static_cast<uint16_t>(y + kTextCellHeight - 1));
  for (uint16_t i = 0; i < kTextCellHeight; ++i) {
    const uint8_t bits = TextFont[code][i];
    for (uint16_t j = 0; j < kTextCellWidth; ++j) {
      // The top bit is the leftmost dot: 0x81 lights the first and last of the eight.
      if (bits & (0x80 >> j)) {
        PutPixel(static_cast<uint16_t>(x + j), static_cast<uint16_t>(y + i), Screen.textForeground);
      }
    }
  }
  if (++Screen.textCol > kTextColumns) {
    Screen.textCol = 1;
    ++Screen.textRow;
  }
  // The text does not scroll. Writing past the end of the last row goes on at column 1 of that
  // same row, over what is there.
  if (Screen.textRow > Screen.textRowLimit) {
    Screen.textRow = Screen.textRowLimit;
  }
}

void TextWrite(const char* text) {
  for (; *text != '\0'; ++text) {
    // The cast keeps codes above 127 from becoming negative where char is signed, as the code
    // indexes TextFont.
    TextPutChar(static_cast<uint8_t>(*text));
  }
}

void TextWriteNumber(uint8_t value) {
  char digits[4];
  char* first = digits + 3;
  *first = '\0';
  // Digits come out lowest first, so they are stored from the right: 205 gives 5, 0, 2. Three
  // digits and the NUL fill the buffer, and the loop runs once for 0, which prints "0".
  do {
    *--first = static_cast<char>('0' + value % 10);
    value = static_cast<uint8_t>(value / 10);
  } while (value != 0);
  TextWrite(first);
}

// Clears the rest of the current row only and leaves the position alone. At column 11, row 3 it
// fills x 80 to 639, y 32 to 47.
void TextClearToEnd() {
  const uint16_t y = CellTop();
  SetFillColour(Screen.textBackground);
  FillRectangle(CellLeft(), y, kScreenRight, static_cast<uint16_t>(y + kTextCellHeight - 1));
}
