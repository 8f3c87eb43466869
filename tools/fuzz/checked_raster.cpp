/*
 * Each drawing call is counted, checked against the current limits and then passed to the real
 * back-end, while the first bad coordinate or colour prints its values and aborts, so that it
 * never gets drawn.
 */
#include "tools/fuzz/checked_raster.h"

#include <cstdio>
#include <cstdlib>

#include "raster/canvas/canvas.h"

namespace {

// Zero sizes reject every coordinate, so SetRasterLimits must run before the first drawing call.
TRasterLimits Limits{0, 0, false};
uint64_t Calls = 0;

[[noreturn]] void Outside(const char* what, int a, int b, int c, int d) {
  std::fprintf(stderr, "drawing outside the surface (%d x %d): %s %d %d %d %d\n", Limits.width, Limits.height, what, a,
               b, c, d);
  std::abort();
}

void CheckColour(const char* what, TColour colour) {
  if (Limits.paletteColours ? colour >= 16 : (colour > 0xFFFFFFu && colour != clBtnFace)) {
    Outside(what, static_cast<int>(colour), 0, 0, 0);
  }
}

}  // namespace

void SetRasterLimits(const TRasterLimits& limits) { Limits = limits; }
uint64_t RasterCalls() { return Calls; }

void SetFillColour(TColour colour) {
  ++Calls;
  CheckColour("SetFillColour", colour);
  CheckedRealSetFillColour(colour);
}

void FillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  ++Calls;
  // Both corners belong to the rectangle: on a surface 505 wide, x2 may be 504 at most.
  if (x1 > x2 || y1 > y2 || x2 >= Limits.width || y2 >= Limits.height) Outside("FillRectangle", x1, y1, x2, y2);
  CheckedRealFillRectangle(x1, y1, x2, y2);
}

void PutPixel(uint16_t x, uint16_t y, TColour colour) {
  ++Calls;
  if (x >= Limits.width || y >= Limits.height) Outside("PutPixel", x, y, 0, 0);
  CheckColour("PutPixel", colour);
  CheckedRealPutPixel(x, y, colour);
}

// The sums are computed as int, so an x near 65535 cannot wrap round and pass.
void DrawGlyphCell(uint16_t x, uint16_t y, uint8_t code) {
  ++Calls;
  // A cell is 10 x 16 pixels from its top left corner.
  if (x + 10 > Limits.width || y + 16 > Limits.height) Outside("DrawGlyphCell", x, y, code, 0);
  CheckedRealDrawGlyphCell(x, y, code);
}
