// Pictures composed of character cells: large digits, vertical and horizontal bar graphs.
#pragma once
#include <cstdint>

constexpr uint8_t kBigDigitEntries = 18;
// '#' with a higher digit draws this entry.
constexpr uint8_t kLastBigDigitEntry = kBigDigitEntries - 1;
// '=' with a height from here on draws an empty column.
constexpr uint8_t kEmptyBarHeight = 128;
// Entry d, column k (0..2), row j (0..3): the character code of that cell of the picture.
extern const uint8_t BigDigitMap[kBigDigitEntries][3][4];

void DrawLargeDigit(uint8_t column, uint8_t digit);                                   // command '#'
void DrawVerticalBar(uint8_t column, uint8_t height);                                // command '='
void DrawHorizontalBar(uint8_t column, uint8_t row, uint8_t direction, uint8_t length);  // command '|'
