// The four raster primitives that presentation draws with. Each program links one back-end:
// raster/canvas (an image shown by the window) or raster/vga (VGA planar memory).
#pragma once
#include <cstdint>

// A colour of the linked back-end's kind: on the canvas an RGB value with red in the low byte
// (or one of the system colours below), on VGA a palette index 0..15.
using TColour = uint32_t;

constexpr TColour RgbColour(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColour>(r) | (static_cast<TColour>(g) << 8) | (static_cast<TColour>(b) << 16);
}
constexpr TColour clBlack = RgbColour(0, 0, 0);
constexpr TColour clLime = RgbColour(0, 255, 0);
constexpr TColour clGray = RgbColour(128, 128, 128);
// The window's face colour; the canvas back-end resolves it to the colour its surface was opened with.
constexpr TColour clBtnFace = 0x8000000Fu;

void SetFillColour(TColour colour);
void FillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);  // both corners inclusive
void PutPixel(uint16_t x, uint16_t y, TColour colour);
void DrawGlyphCell(uint16_t x, uint16_t y, uint8_t code);  // 10 x 16 pixels from CharGen[code]

// The window's drawing surface (defined by the canvas back-end); opaque to presentation.
struct TPaintBox;
