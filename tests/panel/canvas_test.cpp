// The canvas primitives on a paint box image, with a character generator of the test's own.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <vector>

#include "glyphs/fonts.h"
#include "raster/canvas/canvas.h"

TGlyph CharGen[256];

namespace {

const QRgb kFace = qRgb(0xEF, 0xEF, 0xEF);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kFull = 0xFF;
constexpr uint8_t kProbe = 0x01;  // the rows under test are put here

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every code gets a different pattern; only bits 15..6 of a row are meaningful.
    uint32_t seed = 12345;
    for (TGlyph& glyph : CharGen) {
      for (TGlyphRow& row : glyph.rows) {
        seed = seed * 1103515245u + 12345u;
        row = static_cast<TGlyphRow>((seed >> 8) & 0xFFC0);
      }
    }
    for (TGlyphRow& row : CharGen[kBlank].rows) row = 0;
    for (TGlyphRow& row : CharGen[kFull].rows) row = 0xFFC0;
    OpenCanvas(&box);
  }
  void TearDown() override { CloseCanvas(); }

  QRgb At(int x, int y) const { return box.image.pixel(x, y); }

  // The pixels that differ from the image as it was before.
  std::vector<QPoint> ChangedSince(const QImage& before) const {
    std::vector<QPoint> points;
    for (int y = 0; y < box.image.height(); ++y)
      for (int x = 0; x < box.image.width(); ++x)
        if (box.image.pixel(x, y) != before.pixel(x, y)) points.push_back(QPoint(x, y));
    return points;
  }

  TPaintBox box;
};

TEST_F(CanvasTest, OpenCreatesTheSurfaceInTheFaceColour) {
  ASSERT_EQ(box.image.size(), QSize(505, 113));
  EXPECT_EQ(box.image.format(), QImage::Format_RGB32);
  for (int y = 0; y < 113; ++y)
    for (int x = 0; x < 505; ++x) ASSERT_EQ(At(x, y), kFace) << x << "," << y;
}

TEST_F(CanvasTest, FillRectangleIncludesBothCorners) {
  struct Case {
    uint16_t x1, y1, x2, y2;
    int width, height;
  };
  const Case cases[] = {
      {5, 5, 5, 5, 1, 1},       // a single pixel
      {0, 0, 9, 0, 10, 1},      // a line ten pixels long
      {11, 11, 252, 82, 242, 72},
      {0, 0, 504, 112, 505, 113},  // the whole surface
  };
  for (const Case& c : cases) {
    SetFillColour(clBlack);
    FillRectangle(0, 0, 504, 112);
    const QImage before = box.image.copy();
    SetFillColour(clLime);
    FillRectangle(c.x1, c.y1, c.x2, c.y2);
    const std::vector<QPoint> changed = ChangedSince(before);
    ASSERT_EQ(changed.size(), static_cast<size_t>(c.width * c.height)) << c.x1 << "," << c.y1;
    for (const QPoint& p : changed) {
      EXPECT_TRUE(p.x() >= c.x1 && p.x() <= c.x2 && p.y() >= c.y1 && p.y() <= c.y2);
      EXPECT_EQ(At(p.x(), p.y()), kLime);
    }
  }
}

TEST_F(CanvasTest, ColoursAreRgbWithRedInTheLowByteAndFaceResolvesToTheSurface) {
  box.faceColour = qRgb(0x12, 0x34, 0x56);
  SetFillColour(RgbColour(0x80, 0x40, 0x20));
  FillRectangle(0, 0, 0, 0);
  EXPECT_EQ(At(0, 0), qRgb(0x80, 0x40, 0x20));
  SetFillColour(clBtnFace);
  FillRectangle(1, 0, 1, 0);
  EXPECT_EQ(At(1, 0), qRgb(0x12, 0x34, 0x56));
  SetFillColour(clGray);
  FillRectangle(2, 0, 2, 0);
  EXPECT_EQ(At(2, 0), qRgb(128, 128, 128));
}

TEST_F(CanvasTest, PutPixelPaintsOnePixelAndKeepsTheFillColour) {
  SetFillColour(clGray);
  const QImage before = box.image.copy();
  PutPixel(7, 9, RgbColour(1, 2, 3));
  const std::vector<QPoint> changed = ChangedSince(before);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], QPoint(7, 9));
  EXPECT_EQ(At(7, 9), qRgb(1, 2, 3));
  FillRectangle(20, 20, 20, 20);
  EXPECT_EQ(At(20, 20), qRgb(128, 128, 128));
}

TEST_F(CanvasTest, GlyphCellCoversExactlyItsTenBySixteenPixels) {
  for (const uint8_t code : {kFull, kBlank}) {
    const QImage before = box.image.copy();
    DrawGlyphCell(13, 13, code);
    const std::vector<QPoint> changed = ChangedSince(before);
    EXPECT_EQ(changed.size(), 160u);
    for (const QPoint& p : changed) EXPECT_TRUE(QRect(13, 13, 10, 16).contains(p)) << p.x() << "," << p.y();
    for (int y = 13; y <= 28; ++y)
      for (int x = 13; x <= 22; ++x) ASSERT_EQ(At(x, y), code == kFull ? kBlack : kLime) << x << "," << y;
  }
}

TEST_F(CanvasTest, GlyphOverALitAreaLeavesNoTrace) {
  SetFillColour(clBlack);
  FillRectangle(10, 10, 30, 35);
  DrawGlyphCell(13, 13, kBlank);
  for (int y = 10; y <= 35; ++y)
    for (int x = 10; x <= 30; ++x)
      ASSERT_EQ(At(x, y), QRect(13, 13, 10, 16).contains(x, y) ? kLime : kBlack) << x << "," << y;
}

TEST_F(CanvasTest, GlyphRowBitsMapToPixelPairs) {
  struct Case {
    TGlyphRow row;
    std::vector<int> lit;
  };
  const Case cases[] = {
      {0xC000, {0, 1}},
      {0x00C0, {8, 9}},
      {0x8000, {0}},
      {0x0040, {9}},
      {0x003F, {}},  // bits 5..0 lie outside the cell
      {0xFFC0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0x3300, {2, 3, 6, 7}},
  };
  for (const Case& c : cases) {
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
      for (TGlyphRow& row : CharGen[kProbe].rows) row = 0;
      CharGen[kProbe].rows[glyphRow] = c.row;
      DrawGlyphCell(100, 50, kProbe);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 10; ++x) {
          const bool lit = y / 2 == glyphRow && std::find(c.lit.begin(), c.lit.end(), x) != c.lit.end();
          ASSERT_EQ(At(100 + x, 50 + y), lit ? kBlack : kLime)
              << std::hex << c.row << std::dec << " glyph row " << glyphRow << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// The cell must come out as the toolkit itself draws the one-bit bitmap with its two-entry table.
TEST_F(CanvasTest, GlyphCellMatchesThePaintersCopyOfTheCellBitmap) {
  QImage expected = box.image.copy();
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
  EXPECT_TRUE(box.image == expected);
}

TEST_F(CanvasTest, DrawingIsClippedAtTheImageEdges) {
  struct Case {
    const char* what;
    void (*draw)();
    QRect inside;
  };
  const Case cases[] = {
      {"rectangle", [] { SetFillColour(clBlack); FillRectangle(500, 110, 600, 200); }, QRect(500, 110, 5, 3)},
      {"far rectangle", [] { SetFillColour(clBlack); FillRectangle(600, 200, 65535, 65535); }, QRect()},
      {"cell", [] { DrawGlyphCell(498, 100, kFull); }, QRect(498, 100, 7, 13)},
      {"far cell", [] { DrawGlyphCell(65530, 65530, kFull); }, QRect()},
      {"pixel", [] { PutPixel(505, 0, clBlack); }, QRect()},
      {"pixel", [] { PutPixel(0, 113, clBlack); }, QRect()},
  };
  for (const Case& c : cases) {
    SetFillColour(clBtnFace);
    FillRectangle(0, 0, 504, 112);
    const QImage before = box.image.copy();
    c.draw();
    const std::vector<QPoint> changed = ChangedSince(before);
    EXPECT_EQ(changed.size(), static_cast<size_t>(c.inside.width() * c.inside.height())) << c.what;
    for (const QPoint& p : changed) EXPECT_TRUE(c.inside.contains(p)) << c.what;
  }
}

TEST_F(CanvasTest, ChangedIsToldTheDrawnArea) {
  std::vector<QRect> told;
  box.changed = [&](const QRect& area) { told.push_back(area); };
  SetFillColour(clBlack);
  FillRectangle(5, 6, 7, 8);
  PutPixel(9, 10, clBlack);
  DrawGlyphCell(13, 13, kBlank);
  FillRectangle(500, 110, 600, 200);
  FillRectangle(600, 200, 700, 300);  // entirely outside: nothing drawn, nothing told
  const std::vector<QRect> expected = {QRect(5, 6, 3, 3), QRect(9, 10, 1, 1), QRect(13, 13, 10, 16),
                                       QRect(500, 110, 5, 3)};
  EXPECT_EQ(told, expected);
}

// The window may hand over an image it made itself; it keeps its pixels.
TEST(CanvasOpen, KeepsAnImageThePaintBoxAlreadyHas) {
  TPaintBox box;
  box.image = QImage(505, 113, QImage::Format_RGB32);
  box.image.fill(qRgb(9, 8, 7));
  OpenCanvas(&box);
  EXPECT_EQ(box.image.pixel(200, 50), qRgb(9, 8, 7));
  CloseCanvas();
}

TEST(CanvasClosed, DrawsNothing) {
  TPaintBox box;
  OpenCanvas(&box);
  CloseCanvas();
  const QImage before = box.image.copy();
  SetFillColour(clBlack);
  FillRectangle(0, 0, 504, 112);
  PutPixel(1, 1, clBlack);
  DrawGlyphCell(13, 13, 0xFF);
  EXPECT_TRUE(box.image == before);
}

}  // namespace
