// Looking at the PC model's mode-12h screen from tests: pixels set behind the drawing code's back,
// whole-screen snapshots and text cells read back as character codes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes the pixel straight into the four planes (no graphics controller involved).
void PokePixel(int x, int y, uint8_t colour);
// Every pixel of the rectangle (corners inclusive) in a colour that changes from pixel to pixel and
// from scan line to scan line, so that a copied or shifted pixel shows.
void PaintBusyGround(int x1, int y1, int x2, int y2);
uint8_t BusyColour(int x, int y);

using TSnapshot = std::vector<uint8_t>;  // palette index per pixel, row by row
TSnapshot Snapshot();
inline uint8_t At(const TSnapshot& s, int x, int y) { return s[static_cast<size_t>(y) * 640 + x]; }

// The character in text cell (col, row) drawn in fg on bg, or -1 if the cell shows none. Among codes
// with the same picture, printable ASCII wins (a blank cell reads as ' ').
int ReadTextCell(uint8_t col, uint8_t row, uint8_t fg, uint8_t bg);
// count cells from (col, row) along the row; '?' for a cell that shows no character.
std::string ReadText(uint8_t col, uint8_t row, uint8_t count, uint8_t fg, uint8_t bg);
