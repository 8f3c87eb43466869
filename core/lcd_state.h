// The emulated module: its one state record, start-up and reset, text output and cursor motion.
// Shared by both programs; reaches the panel and glyph memory only through core/panel_ops.h.
#pragma once
#include <cstdint>

constexpr uint8_t kMemoryColumns = 40;
constexpr uint8_t kMemoryRows = 8;
constexpr uint16_t kMemorySize = kMemoryColumns * kMemoryRows;  // 320 bytes, column by column

struct TLcdState {
  uint8_t columns;    // the run's geometry, one of core/choices.h
  uint8_t rows;
  uint8_t cursorCol;  // 1-based
  uint8_t cursorRow;  // 1-based
  uint8_t displayMemory[kMemorySize];  // cell (c, r) is byte (c - 1) * 8 + (r - 1)
  bool lineWrap;
  bool autoScroll;
  bool underlineCursor;
  bool blockCursor;
  bool backlight;
  bool gpo;
  uint8_t contrast;
  char backlightText[4];  // 3 characters and a terminating NUL
  char contrastText[4];
  char gpoText[4];
};

extern TLcdState LcdState;

// What FE 37 answers when no option says otherwise: the type code of the module emulated.
constexpr uint8_t kDefaultTypeCode = 5;

// The module's options beyond the command set, set by the front-end before a Start and kept by
// ResetModule: a host that checks the type of a later module needs another type code.
struct TModuleOptions {
  uint8_t typeCode = kDefaultTypeCode;  // the byte FE 37 answers, 0 to 255
};

extern TModuleOptions ModuleOptions;

// The three 13-character captions of the status values, set by InitModule and never changed.
extern char BacklightCaption[14];
extern char ContrastCaption[14];
extern char GpoCaption[14];

// Byte offset of cell (col, row) in displayMemory; both 1-based.
constexpr uint16_t MemoryIndex(uint8_t col, uint8_t row) {
  return static_cast<uint16_t>((col - 1) * kMemoryRows + (row - 1));
}

void InitModule();
void ResetModule();
// Rebuilds the three value texts; the front-end shows them (at Start, and on a statusChanged result).
void UpdateStatusTexts();
void PutCell(uint8_t code);
void ClearDisplay();
void WriteChar(uint8_t code);
void CursorForward();
void CursorBack();
