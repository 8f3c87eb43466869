// The canvas's glyph cells against the toolkit's own drawing of the one-bit cell bitmap with its
// two-entry colour table, on a surface shown as the window shows it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "glyphs/fonts.h"
#include "raster/canvas/canvas.h"

TGlyph CharGen[256];

namespace {

TEST(CanvasPainter, GlyphCellMatchesThePaintersCopyOfTheCellBitmap) {
  uint32_t seed = 12345;
  for (TGlyph& glyph : CharGen) {
    for (TGlyphRow& row : glyph.rows) {
      seed = seed * 1103515245u + 12345u;
      row = static_cast<TGlyphRow>((seed >> 8) & 0xFFC0);
    }
  }
  TPanelSurface surface(PixelRgb(0xEF, 0xEF, 0xEF));
  TPaintBox& box = surface.Box();
  OpenCanvas(&box);
  const QImage shown(reinterpret_cast<const uchar*>(box.pixels), box.width, box.height, box.stride,
                     QImage::Format_RGB32);
  QImage expected = shown.copy();
  QImage cell(10, 16, QImage::Format_Mono);
  cell.setColorTable({qRgb(0, 255, 0), qRgb(0, 0, 0)});
  for (int code = 0; code < 256; ++code) {
    const uint16_t x = static_cast<uint16_t>(1 + 12 * (code % 40));
    const uint16_t y = static_cast<uint16_t>(1 + 16 * (code / 40));
    for (int line = 0; line < 16; ++line) {
      const TGlyphRow w = CharGen[code].rows[line / 2];
      cell.scanLine(line)[0] = static_cast<uchar>(w >> 8);
      cell.scanLine(line)[1] = static_cast<uchar>(w & 0xFF);
    }
    // The last codes also go over the right and bottom edges, where both clip.
    const uint16_t atX = code >= 250 ? static_cast<uint16_t>(497 + (code - 250)) : x;
    const uint16_t atY = code >= 253 ? static_cast<uint16_t>(100 + 4 * (code - 253)) : y;
    QPainter painter(&expected);
    painter.drawImage(atX, atY, cell);
    painter.end();
    DrawGlyphCell(atX, atY, static_cast<uint8_t>(code));
  }
  CloseCanvas();
  EXPECT_TRUE(shown == expected);
}

}  // namespace
