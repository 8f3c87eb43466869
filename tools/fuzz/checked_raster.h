// A raster layer for the fuzz targets that checks every coordinate the panel code asks to draw
// before the real back-end draws it. The fuzz build compiles the back-end with its four primitives
// renamed (FillRectangle becomes CheckedRealFillRectangle, ...); this layer defines the real names.
#pragma once
#include <cstdint>

#include "raster/graph_de.h"

void CheckedRealSetFillColour(TColour colour);
void CheckedRealFillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void CheckedRealPutPixel(uint16_t x, uint16_t y, TColour colour);
void CheckedRealDrawGlyphCell(uint16_t x, uint16_t y, uint8_t code);

struct TRasterLimits {
  int width;
  int height;
  bool paletteColours;  // VGA: a colour is a palette index below 16
};

// Every call checks against these until the next call; a call outside them aborts with its text.
void SetRasterLimits(const TRasterLimits& limits);
uint64_t RasterCalls();
