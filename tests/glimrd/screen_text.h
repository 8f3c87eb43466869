// Reads text back from the PC model's 640 x 480 screen: the 8 x 16 cells of the DOS text grid.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TScreenCell {
  char code;           // the text-font code whose pixels the cell shows ('?' when none matches)
  uint8_t foreground;  // palette index of its lit pixels (the background when none is lit)
  uint8_t background;  // palette index of its unlit pixels
};

std::vector<TScreenCell> ReadTextRow(uint8_t row);  // 80 cells of a 1-based text row
// The row's characters, trailing blanks on the background cut off.
std::string TextRowString(uint8_t row);
