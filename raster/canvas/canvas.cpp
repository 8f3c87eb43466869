// The raster primitives drawn into the paint box's image; CharGen supplies the cell patterns.
#include "raster/canvas/canvas.h"

#include <algorithm>
#include <cstring>

#include "glyphs/fonts.h"

namespace {

constexpr int kCellWidth = 10;
constexpr int kCellHeight = 16;
constexpr int kSurfaceWidth = 505;
constexpr int kSurfaceHeight = 113;

TPaintBox* Surface = nullptr;
// The one cell bitmap: one bit per pixel, entry 0 the unlit dots, entry 1 the lit ones.
QImage CellBitmap;
TColour FillColour = clBlack;
// The bitmap's colour table spread over the eight pixels of each possible byte of a scan line, leftmost
// pixel from the byte's high bit.
QRgb CellPixels[256][8];

QRgb Resolve(TColour colour) {
  if (colour == clBtnFace) return Surface->faceColour;
  return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Inclusive pixel bounds of a drawn area.
struct TArea {
  int left, top, right, bottom;
};

// The part of (x1, y1)-(x2, y2) inside the image; false when nothing of it is.
bool Clip(int x1, int y1, int x2, int y2, TArea& area) {
  // Nothing is drawn while the canvas is closed (a late tick or repaint must not reach a freed surface).
  if (Surface == nullptr) return false;
  const QImage& image = Surface->image;
  area = {x1, y1, std::min(x2, image.width() - 1), std::min(y2, image.height() - 1)};
  return area.left <= area.right && area.top <= area.bottom;
}

void Changed(const TArea& area) {
  if (Surface->changed) Surface->changed(QRect(QPoint(area.left, area.top), QPoint(area.right, area.bottom)));
}

}  // namespace

void OpenCanvas(TPaintBox* paintBox) {
  Surface = paintBox;
  QImage& image = paintBox->image;
  if (image.isNull()) {
    image = QImage(kSurfaceWidth, kSurfaceHeight, QImage::Format_RGB32);
    image.fill(paintBox->faceColour);
  } else if (image.format() != QImage::Format_RGB32) {
    image = image.convertToFormat(QImage::Format_RGB32);
  }
  CellBitmap = QImage(kCellWidth, kCellHeight, QImage::Format_Mono);
  CellBitmap.setColorTable({qRgb(0, 255, 0), qRgb(0, 0, 0)});
  for (int byte = 0; byte < 256; ++byte)
    for (int k = 0; k < 8; ++k) CellPixels[byte][k] = CellBitmap.color((byte >> (7 - k)) & 1);
  FillColour = clBlack;
}

void CloseCanvas() {
  CellBitmap = QImage();
  Surface = nullptr;
}

void SetFillColour(TColour colour) { FillColour = colour; }

void FillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  TArea area;
  if (!Clip(x1, y1, x2, y2, area)) return;
  const QRgb colour = Resolve(FillColour);
  QImage& image = Surface->image;
  // One detach check for the whole fill rather than one per scan line.
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  // The first line pixel by pixel, the others copied from it.
  const int width = area.right - area.left + 1;
  QRgb* first = reinterpret_cast<QRgb*>(bits + area.top * stride) + area.left;
  std::fill(first, first + width, colour);
  for (int y = area.top + 1; y <= area.bottom; ++y)
    std::memcpy(bits + y * stride + area.left * sizeof(QRgb), first, width * sizeof(QRgb));
  Changed(area);
}

void PutPixel(uint16_t x, uint16_t y, TColour colour) {
  TArea area;
  if (!Clip(x, y, x, y, area)) return;
  QImage& image = Surface->image;
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = Resolve(colour);
  Changed(area);
}

void DrawGlyphCell(uint16_t x, uint16_t y, uint8_t code) {
  if (Surface == nullptr) return;
  const TGlyph& glyph = CharGen[code];
  uchar* cell = CellBitmap.bits();
  const qsizetype cellStride = CellBitmap.bytesPerLine();
  for (int line = 0; line < kCellHeight; ++line) {
    const TGlyphRow w = glyph.rows[line / 2];
    cell[line * cellStride] = static_cast<uchar>(w >> 8);
    cell[line * cellStride + 1] = static_cast<uchar>(w & 0xFF);
  }

  // An opaque, unscaled copy of the bitmap, as the toolkit's image drawing would make it, without
  // setting up a painter for each of up to 160 cells of a repaint.
  TArea area;
  if (!Clip(x, y, x + kCellWidth - 1, y + kCellHeight - 1, area)) return;
  QImage& image = Surface->image;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  if (area.right == x + kCellWidth - 1 && area.bottom == y + kCellHeight - 1) {
    for (int line = 0; line < kCellHeight; ++line) {
      const uchar* source = cell + line * cellStride;
      uchar* out = bits + (y + line) * stride + x * sizeof(QRgb);
      std::memcpy(out, CellPixels[source[0]], 8 * sizeof(QRgb));
      std::memcpy(out + 8 * sizeof(QRgb), CellPixels[source[1]], 2 * sizeof(QRgb));
    }
  } else {
    const QRgb colours[2] = {CellBitmap.color(0), CellBitmap.color(1)};
    for (int py = area.top; py <= area.bottom; ++py) {
      const uchar* source = cell + (py - y) * cellStride;
      const unsigned row = (static_cast<unsigned>(source[0]) << 8) | source[1];
      QRgb* out = reinterpret_cast<QRgb*>(bits + py * stride);
      for (int px = area.left; px <= area.right; ++px) out[px] = colours[(row >> (15 - (px - x))) & 1];
    }
  }
  Changed(area);
}
