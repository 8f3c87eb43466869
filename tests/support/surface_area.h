// Areas of a panel surface for tests: inclusive corners as the panel's geometry gives them, and the
// pixels of an area for comparing one state of the surface with another.
#pragma once
#include <algorithm>
#include <vector>

#include "raster/canvas/canvas.h"

struct TArea {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; the default holds no pixel

  static TArea Corners(int x1, int y1, int x2, int y2) { return {x1, y1, x2, y2}; }
  static TArea Sized(int x, int y, int width, int height) { return {x, y, x + width - 1, y + height - 1}; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  // The smallest area holding both.
  TArea operator|(const TArea& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
};

// The pixels of the area, row by row.
inline std::vector<TPixel> PixelsOf(const TPanelSurface& surface, const TArea& area) {
  std::vector<TPixel> pixels;
  for (int y = area.top; y <= area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x) pixels.push_back(surface.At(x, y));
  return pixels;
}

inline TArea WholeSurface() { return TArea::Sized(0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight); }
