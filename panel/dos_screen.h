// The DOS program's screen: the graphics mode and its colours, the status box, and the 80 x 30 text
// grid that the status box and the menu bar are written on. Its record belongs to this code: the
// program and the tools read it and change it only through the calls below.
#pragma once
#include <cstdint>

#include "raster/graph_de.h"

// What the program says, on the text screen, when InitPanel finds no adapter.
inline constexpr char kNoAdapterMessage[] = "EGA/VGA Video Adapter Not Detected.";

struct TDosScreen {
  bool colourAdapter;  // the equipment word does not report a monochrome start-up mode
  // The text grid, 1-based: where the next character goes, the last row, and its colours.
  uint8_t textCol;
  uint8_t textRow;
  uint8_t textRowLimit;  // 30 once InitPanel has run
  TColour textForeground;
  TColour textBackground;
};

const TDosScreen& DosScreen();

// Checks for the adapter and enters graphics. False without one: nothing is drawn and the screen
// stays in its text mode; the caller says so and ends.
[[nodiscard]] bool InitPanel();
void DonePanel();

void DrawStatusBox();
// The three status value texts of the module, into the box.
void DrawStatusValues();
void EraseStatusBox();

void SetTextColours(TColour foreground, TColour background);
void SetTextForeground(TColour foreground);
void SetTextBackground(TColour background);
void TextGoto(uint8_t col, uint8_t row);
void TextPutChar(uint8_t code);
void TextWrite(const char* text);
void TextWriteNumber(uint8_t value);
void TextClearToEnd();
