/*
 * Works out the window's size and place at each zoom, and copies the panel out of the drawn
 * surface as a picture. FittingZoom tries sizes from ZoomedWindow until one fits the screen.
 * PanelPicture takes an area such as PanelArea gives and leaves the surface itself unchanged,
 * while DarkenGlass changes pixels in place.
 */
#include "win/logic/panel_view.h"

#include <algorithm>

#include "panel/video.h"
#include "win/logic/layout.h"

// At zoom 2 the client area is 504 + 504 = 1008 wide and the paint box 1010, so two pixels stay
// outside; the height is 371 + 113 = 484.
TZoomedWindow ZoomedWindow(int zoom) {
  const int grownDown = kPanelSurfaceHeight * (zoom - 1);
  // At zoom 1 the client area is 504 wide and the paint box's last column lies outside it; every zoom
  // keeps that column (zoom pixels wide) outside.
  return {kWindowLayout.clientWidth + (kPanelSurfaceWidth - 1) * (zoom - 1), kWindowLayout.clientHeight + grownDown,
          kPanelSurfaceWidth * zoom, kPanelSurfaceHeight * zoom, grownDown};
}

int FittingZoom(int wanted, const TScreenRoom& room) {
  int zoom = std::clamp(wanted, kMinZoom, kMaxZoom);
  if (!room.Known()) return zoom;
  // Zoom 1 is never tested, it is what remains. Wanted 3 in a room of 1100 x 600: 1512 is too
  // wide, 1008 x 484 fits, so 2.
  for (; zoom > kMinZoom; --zoom) {
    const TZoomedWindow w = ZoomedWindow(zoom);
    if (w.clientWidth <= room.width && w.clientHeight <= room.height) break;
  }
  return zoom;
}

TWindowPlace PlaceOnScreen(TWindowPlace at, int width, int height, const TSurfaceRect& area) {
  // The left and top limits are applied last, so a window larger than the area keeps its top-left
  // corner visible.
  at.left = std::max(std::min(at.left, area.right - width), area.left);
  at.top = std::max(std::min(at.top, area.bottom - height), area.top);
  return at;
}

std::string ZoomLoweredText(int wanted, int shown, const TScreenRoom& room) {
  const TZoomedWindow w = ZoomedWindow(wanted);
  return "Zoom " + std::to_string(wanted) + " does not fit on this screen: the window would be " +
         std::to_string(w.clientWidth) + " x " + std::to_string(w.clientHeight) + " pixels, the screen has room for " +
         std::to_string(room.width) + " x " + std::to_string(room.height) + ". The panel is shown at zoom " +
         std::to_string(shown) + ".";
}

void DarkenGlass(TPixel* pixels, int width, int height, ptrdiff_t stride) {
  // The stride counts bytes, not pixels, hence the step through unsigned char.
  auto* row = reinterpret_cast<unsigned char*>(pixels);
  for (int y = 0; y < height; ++y, row += stride) {
    TPixel* p = reinterpret_cast<TPixel*>(row);
    for (int x = 0; x < width; ++x)
      if (p[x] == kUnlitGlass) p[x] = kDarkGlass;
  }
}

TRgbImage PanelPicture(const TPaintBox& surface, const TSurfaceRect& area, int zoom, bool darkGlass) {
  TRgbImage image;
  image.width = area.Width() * zoom;
  image.height = area.Height() * zoom;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  const auto* row = reinterpret_cast<const unsigned char*>(surface.pixels) + area.top * surface.stride;
  for (int y = 0; y < area.Height(); ++y, row += surface.stride) {
    const TPixel* in = reinterpret_cast<const TPixel*>(row) + area.left;
    uint32_t* out = &image.pixels[static_cast<size_t>(y) * zoom * image.width];
    for (int x = 0; x < area.Width(); ++x) {
      TPixel p = in[x];
      if (darkGlass && p == kUnlitGlass) p = kDarkGlass;
      // The mask keeps the low 24 bits, the colour alone.
      for (int k = 0; k < zoom; ++k) out[x * zoom + k] = p & 0xFFFFFF;
    }
    // Each row is widened once, then copied zoom - 1 times below itself.
    for (int k = 1; k < zoom; ++k) std::copy(out, out + image.width, out + k * image.width);
  }
  return image;
}

TSurfaceRect PanelArea(uint8_t columns, uint8_t rows) {
  const TPanelExtent e = PanelExtent(columns, rows);
  return {e.left, e.top, e.right, e.bottom};
}

std::string SavePanelZoomedItem(int zoom) { return "Save panel as PNG at " + std::to_string(zoom) + "\u00D7\u2026"; }

std::string SuggestedPanelFile(int zoom) {
  return zoom == 1 ? "glimr-panel.png" : "glimr-panel-" + std::to_string(zoom) + "x.png";
}
