#include "core/lcd_state.h"

#include "core/choices.h"
#include "core/extended.h"
#include "core/panel_ops.h"

// Zero until the first ResetModule: both cursor styles off, cursor at (0, 0), texts empty.
TLcdState LcdState;
TModuleOptions ModuleOptions;

char BacklightCaption[14];
char ContrastCaption[14];
char GpoCaption[14];

namespace {

// On four rows, the row that follows the one just left past its last column, in the module's own
// row order 1, 3, 2, 4 (index: the row left): WriteChar without line wrap, CursorForward always.
constexpr uint8_t kModuleNextRow[5] = {0, 3, 4, 2, 1};

void CopyText(char* to, const char* from, uint8_t length) {
  for (uint8_t i = 0; i < length; ++i) to[i] = from[i];
  to[length] = '\0';
}

void OnOffText(char* to, bool on) { CopyText(to, on ? " On" : "Off", 3); }

// The value's decimal digits, padded on the left with blanks to 3 characters.
void NumberText(char* text, uint8_t value) {
  text[3] = '\0';
  text[2] = static_cast<char>('0' + value % 10);
  text[1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
  text[0] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
}

// Moves rows 2 .. rows of every visible column up one row; the last row becomes spaces. Columns
// beyond the geometry keep their bytes.
void ScrollUp() {
  for (uint8_t c = 1; c <= LcdState.columns; ++c) {
    uint8_t* column = &LcdState.displayMemory[MemoryIndex(c, 1)];
    for (uint8_t r = 1; r < LcdState.rows; ++r) column[r - 1] = column[r];
    column[LcdState.rows - 1] = ' ';
  }
}

}  // namespace

void InitModule() {
  LcdState.columns = kDefaultGeometry.columns;
  LcdState.rows = kDefaultGeometry.rows;
  CopyText(BacklightCaption, "Backlight:   ", 13);
  CopyText(ContrastCaption, "Contrast:    ", 13);
  CopyText(GpoCaption, "GPO:         ", 13);
}

void ResetModule() {
  LcdState.lineWrap = false;
  LcdState.autoScroll = false;
  LcdState.contrast = 128;
  LcdState.backlight = true;
  LcdState.gpo = false;
  LcdState.blockCursor = true;
  LcdState.underlineCursor = false;
  LoadCharGen();
  LcdState.cursorCol = 1;
  LcdState.cursorRow = 1;
  ResetExtended();
  UpdateStatusTexts();
}

void UpdateStatusTexts() {
  // The brightness shows only once an extended-mode host has set it; 0 is off.
  if (ExtendedState.brightnessShown && ExtendedState.brightness != 0)
    NumberText(LcdState.backlightText, ExtendedState.brightness);
  else
    OnOffText(LcdState.backlightText, LcdState.backlight);
  NumberText(LcdState.contrastText, LcdState.contrast);
  OnOffText(LcdState.gpoText, LcdState.gpo);
}

void PutCell(uint8_t code) {
  DrawCell(LcdState.cursorCol, LcdState.cursorRow, code);
  LcdState.displayMemory[MemoryIndex(LcdState.cursorCol, LcdState.cursorRow)] = code;
}

void ClearDisplay() {
  PaintGlass();
  for (uint16_t i = 0; i < kMemorySize; ++i) LcdState.displayMemory[i] = ' ';
}

void WriteChar(uint8_t code) {
  UpdateCursor(true);
  PutCell(code);
  if (++LcdState.cursorCol <= LcdState.columns) return;
  LcdState.cursorCol = 1;
  uint8_t& row = LcdState.cursorRow;
  if (row == LcdState.rows && LcdState.autoScroll) {
    ScrollUp();
    // The panel follows display memory at once rather than at the next full repaint.
    RedrawDisplay();
  } else if (LcdState.rows == 4) {
    static constexpr uint8_t kWrapped[5] = {0, 2, 3, 4, 1};
    row = LcdState.lineWrap ? kWrapped[row] : kModuleNextRow[row];
  } else if (LcdState.rows == 2 && LcdState.lineWrap) {
    row = row == 1 ? 2 : 1;
  }
}

void CursorForward() {
  UpdateCursor(true);
  if (++LcdState.cursorCol <= LcdState.columns) return;
  LcdState.cursorCol = 1;
  uint8_t& row = LcdState.cursorRow;
  if (LcdState.rows == 4) {
    row = kModuleNextRow[row];
  } else if (LcdState.rows == 2) {
    row = row == 1 ? 2 : 1;
  }
}

void CursorBack() {
  UpdateCursor(true);
  if (LcdState.cursorCol-- != 1) return;
  LcdState.cursorCol = LcdState.columns;
  static constexpr uint8_t kBack[5] = {0, 4, 3, 1, 2};
  uint8_t& row = LcdState.cursorRow;
  if (LcdState.rows == 4) {
    row = kBack[row];
  } else if (LcdState.rows == 2) {
    row = row == 1 ? 2 : 1;
  }
}
