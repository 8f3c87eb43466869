// The window back-end's drawing surface: plain 32-bit pixels that the front-end owns and shows, and
// the area drawn since the front-end last looked. No toolkit type: each front-end wraps the memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/graph_de.h"

// The paint box's size in pixels: the surface every window front-end shows above its controls.
constexpr int kPanelSurfaceWidth = 505;
constexpr int kPanelSurfaceHeight = 113;

// A pixel: 0xFFRRGGBB in one 32-bit word. In memory on a little-endian machine that is blue, green,
// red, 0xFF: the layout of a 32-bit RGB image of the toolkits and of a top-down 32-bpp device-
// independent bitmap, so a front-end shows the memory as it is.
using TPixel = uint32_t;
constexpr TPixel PixelRgb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | static_cast<TPixel>(r) << 16 | static_cast<TPixel>(g) << 8 | b;
}

// The window's face colour (clBtnFace): the paint box's ground around the panel in every window
// front-end and in glimr-replay's picture of the same panel.
constexpr TPixel kFaceColour = PixelRgb(0xEF, 0xEF, 0xEF);

// A pixel area; right and bottom are exclusive. Empty when it holds no pixel.
struct TSurfaceRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(const TSurfaceRect& other) const;  // an empty other is contained in anything
  void Unite(const TSurfaceRect& other);
  bool operator==(const TSurfaceRect&) const = default;
};

// What the canvas draws into. The memory is the front-end's; the canvas writes pixels and grows
// dirty, and the front-end takes dirty (TakeDirty) once per event to show what changed.
struct TPaintBox {
  TPixel* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;     // bytes from one row to the next
  TPixel faceColour = 0;    // what clBtnFace stands for
  TSurfaceRect dirty;       // drawn since the last TakeDirty
};

// The area drawn since the last call, which is then forgotten.
TSurfaceRect TakeDirty(TPaintBox& paintBox);

// Pixel memory of the paint box's size in the face colour, with its TPaintBox over it. Not copyable:
// the box points into the memory.
class TPanelSurface {
 public:
  explicit TPanelSurface(TPixel faceColour);
  TPanelSurface(const TPanelSurface&) = delete;
  TPanelSurface& operator=(const TPanelSurface&) = delete;

  TPaintBox& Box() { return box_; }
  const TPaintBox& Box() const { return box_; }
  TPixel At(int x, int y) const { return pixels_[static_cast<size_t>(y) * kPanelSurfaceWidth + x]; }
  const std::vector<TPixel>& Pixels() const { return pixels_; }
  void Fill(TPixel colour);

 private:
  std::vector<TPixel> pixels_;
  TPaintBox box_;
};

void OpenCanvas(TPaintBox* paintBox);
void CloseCanvas();
