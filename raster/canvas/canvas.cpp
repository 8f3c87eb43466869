// The raster primitives drawn into the paint box's image; CharGen supplies the cell patterns.
#include "raster/canvas/canvas.h"

#include <algorithm>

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

QRgb Resolve(TColour colour) {
  if (colour == clBtnFace) return Surface->faceColour;
  return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The part of (x1, y1)-(x2, y2) inside the image; empty when nothing of it is.
QRect Clip(int x1, int y1, int x2, int y2) {
  return QRect(QPoint(x1, y1), QPoint(x2, y2)) & Surface->image.rect();
}

void Changed(const QRect& area) {
  if (Surface->changed && !area.isEmpty()) Surface->changed(area);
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
  FillColour = clBlack;
}

void CloseCanvas() {
  CellBitmap = QImage();
  Surface = nullptr;
}

void SetFillColour(TColour colour) { FillColour = colour; }

void FillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  const QRect area = Clip(x1, y1, x2, y2);
  if (area.isEmpty()) return;
  const QRgb colour = Resolve(FillColour);
  QImage& image = Surface->image;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line + area.left(), line + area.right() + 1, colour);
  }
  Changed(area);
}

void PutPixel(uint16_t x, uint16_t y, TColour colour) {
  QImage& image = Surface->image;
  if (x >= image.width() || y >= image.height()) return;
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = Resolve(colour);
  Changed(QRect(x, y, 1, 1));
}

void DrawGlyphCell(uint16_t x, uint16_t y, uint8_t code) {
  const TGlyph& glyph = CharGen[code];
  for (int r = 0; r < 8; ++r) {
    const TGlyphRow w = glyph.rows[r];
    for (int line = 2 * r; line <= 2 * r + 1; ++line) {
      uchar* bits = CellBitmap.scanLine(line);
      bits[0] = static_cast<uchar>(w >> 8);
      bits[1] = static_cast<uchar>(w & 0xFF);
    }
  }

  // An opaque, unscaled copy of the bitmap, as the toolkit's image drawing would make it, without
  // setting up a painter for each of up to 160 cells of a repaint.
  const QRect area = Clip(x, y, x + kCellWidth - 1, y + kCellHeight - 1);
  if (area.isEmpty()) return;
  const QRgb colours[2] = {CellBitmap.color(0), CellBitmap.color(1)};
  QImage& image = Surface->image;
  for (int py = area.top(); py <= area.bottom(); ++py) {
    const uchar* bits = CellBitmap.constScanLine(py - y);
    const unsigned row = (static_cast<unsigned>(bits[0]) << 8) | bits[1];
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(py));
    for (int px = area.left(); px <= area.right(); ++px) out[px] = colours[(row >> (15 - (px - x))) & 1];
  }
  Changed(area);
}
