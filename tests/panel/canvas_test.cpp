// The canvas primitives on a panel surface, with a character generator of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "glyphs/fonts.h"
#include "raster/canvas/canvas.h"
#include "tests/support/surface_area.h"

// Draws into a 505 by 113 pixel surface and compares the resulting pixels, or the reported dirty
// rectangle, with areas worked out by hand. The fixture fills the glyph table, opens the canvas on
// its own surface before a test and closes it afterwards; the tests of a closed or memoryless
// canvas do this themselves. Many cases take a snapshot, draw, and collect the pixels that differ,
// so the ground needs another colour than the drawing or a painted pixel goes unnoticed. The
// drawing functions take no surface argument: the open canvas and the fill colour are shared
// state.
TGlyph CharGen[256];

namespace {

constexpr TPixel kFace = PixelRgb(0xEF, 0xEF, 0xEF);
constexpr TPixel kLime = PixelRgb(0, 255, 0);
constexpr TPixel kBlack = PixelRgb(0, 0, 0);

struct TPoint {
  int x, y;
  bool operator==(const TPoint&) const = default;
};

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kFull = 0xFF;
constexpr uint8_t kProbe = 0x01;  // the rows under test are put here

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every code gets a different pattern; only bits 15..6 of a row are meaningful.
    uint32_t seed = 12345;
    // The fixed seed gives the same patterns on each run, and the unsigned arithmetic simply wraps
    // at 32 bits. The mask 0xFFC0 clears bits 5..0, which have no pixel.
    for (TGlyph& glyph : CharGen) {
      for (TGlyphRow& row : glyph.rows) {
        seed = seed * 1103515245u + 12345u;
        row = static_cast<TGlyphRow>((seed >> 8) & 0xFFC0);
      }
    }
    // These two must follow the random fill, which also covers their codes. They give cells of a
    // single colour: all lime for the blank, all black for the full one.
    for (TGlyphRow& row : CharGen[kBlank].rows) row = 0;
    for (TGlyphRow& row : CharGen[kFull].rows) row = 0xFFC0;
    OpenCanvas(&surface.Box());
  }
  void TearDown() override { CloseCanvas(); }

  TPixel At(int x, int y) const { return surface.At(x, y); }

  // The pixels that differ from the surface as it was before.
  std::vector<TPoint> ChangedSince(const std::vector<TPixel>& before) const {
    // The snapshot has to cover the whole surface row by row, because pixel (x, y) is looked up at
    // y * 505 + x; (9, 10) is entry 5059.
    std::vector<TPoint> points;
    for (int y = 0; y < kPanelSurfaceHeight; ++y)
      for (int x = 0; x < kPanelSurfaceWidth; ++x)
        if (At(x, y) != before[static_cast<size_t>(y) * kPanelSurfaceWidth + x]) points.push_back({x, y});
    return points;
  }
  std::vector<TPixel> Snapshot() const { return surface.Pixels(); }

  // Members are initialised in the order they are declared, so the surface must stand before the
  // reference into it.
  TPanelSurface surface{kFace};
  TPaintBox& box = surface.Box();
};

TEST_F(CanvasTest, ThePanelSurfaceStartsInTheFaceColourOneWordAPixel) {
  EXPECT_EQ(box.width, 505);
  EXPECT_EQ(box.height, 113);
  EXPECT_EQ(box.stride, 505 * 4);
  for (int y = 0; y < 113; ++y)
    for (int x = 0; x < 505; ++x) ASSERT_EQ(At(x, y), kFace) << x << "," << y;
}

TEST_F(CanvasTest, FillRectangleIncludesBothCorners) {
  struct Case {
    uint16_t x1, y1, x2, y2;
    int width, height;
  };
  // Both corners belong to the rectangle, so the width is x2 - x1 + 1: 11 to 252 gives 242 and 11
  // to 82 gives 72, or 17424 pixels.
  const Case cases[] = {
      {5, 5, 5, 5, 1, 1},       // a single pixel
      {0, 0, 9, 0, 10, 1},      // a line ten pixels long
      {11, 11, 252, 82, 242, 72},
      {0, 0, 504, 112, 505, 113},  // the whole surface
  };
  for (const Case& c : cases) {
    // Black over everything removes the lime of the case before, which would otherwise hide newly
    // painted pixels from the comparison.
    SetFillColour(clBlack);
    FillRectangle(0, 0, 504, 112);
    const std::vector<TPixel> before = Snapshot();
    SetFillColour(clLime);
    FillRectangle(c.x1, c.y1, c.x2, c.y2);
    const std::vector<TPoint> changed = ChangedSince(before);
    // The right number of changed pixels, with each of them inside the corners, proves that the
    // rectangle is filled without gaps.
    ASSERT_EQ(changed.size(), static_cast<size_t>(c.width * c.height)) << c.x1 << "," << c.y1;
    for (const TPoint& p : changed) {
      EXPECT_TRUE(p.x >= c.x1 && p.x <= c.x2 && p.y >= c.y1 && p.y <= c.y2);
      EXPECT_EQ(At(p.x, p.y), kLime);
    }
  }
}

TEST_F(CanvasTest, ColoursAreRgbWithRedInTheLowByteAndFaceResolvesToTheSurface) {
  // The face colour is changed after the canvas was opened, so clBtnFace has to be looked up in
  // the box later than that.
  box.faceColour = PixelRgb(0x12, 0x34, 0x56);
  SetFillColour(RgbColour(0x80, 0x40, 0x20));
  FillRectangle(0, 0, 0, 0);
  // The pixel word has 0xFF on top, then red, green and blue, so 0x80, 0x40, 0x20 becomes
  // 0xFF804020.
  EXPECT_EQ(At(0, 0), 0xFF804020u);
  SetFillColour(clBtnFace);
  FillRectangle(1, 0, 1, 0);
  EXPECT_EQ(At(1, 0), 0xFF123456u);
  SetFillColour(clGray);
  FillRectangle(2, 0, 2, 0);
  EXPECT_EQ(At(2, 0), 0xFF808080u);
}

TEST_F(CanvasTest, PutPixelPaintsOnePixelAndKeepsTheFillColour) {
  SetFillColour(clGray);
  const std::vector<TPixel> before = Snapshot();
  PutPixel(7, 9, RgbColour(1, 2, 3));
  const std::vector<TPoint> changed = ChangedSince(before);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], (TPoint{7, 9}));
  EXPECT_EQ(At(7, 9), PixelRgb(1, 2, 3));
  // This fill sets no colour of its own: gray here shows that PutPixel's colour did not stay
  // behind as the fill colour.
  FillRectangle(20, 20, 20, 20);
  EXPECT_EQ(At(20, 20), PixelRgb(128, 128, 128));
}

TEST_F(CanvasTest, GlyphCellCoversExactlyItsTenBySixteenPixels) {
  // The order matters for the count: the full cell turns face colour into black, then the blank
  // one turns that black into lime, so all 160 pixels change both times.
  for (const uint8_t code : {kFull, kBlank}) {
    const std::vector<TPixel> before = Snapshot();
    DrawGlyphCell(13, 13, code);
    const std::vector<TPoint> changed = ChangedSince(before);
    EXPECT_EQ(changed.size(), 160u);
    for (const TPoint& p : changed) EXPECT_TRUE(TArea::Sized(13, 13, 10, 16).Contains(p.x, p.y)) << p.x << "," << p.y;
    for (int y = 13; y <= 28; ++y)
      for (int x = 13; x <= 22; ++x) ASSERT_EQ(At(x, y), code == kFull ? kBlack : kLime) << x << "," << y;
  }
}

TEST_F(CanvasTest, GlyphOverALitAreaLeavesNoTrace) {
  // The black ground reaches past the cell on all four sides, so a pixel drawn outside it or left
  // out inside it shows.
  SetFillColour(clBlack);
  FillRectangle(10, 10, 30, 35);
  DrawGlyphCell(13, 13, kBlank);
  for (int y = 10; y <= 35; ++y)
    for (int x = 10; x <= 30; ++x)
      ASSERT_EQ(At(x, y), TArea::Sized(13, 13, 10, 16).Contains(x, y) ? kLime : kBlack) << x << "," << y;
}

TEST_F(CanvasTest, GlyphRowBitsMapToPixelPairs) {
  struct Case {
    TGlyphRow row;
    std::vector<int> lit;
  };
  // Bit 15 is the leftmost pixel and bit 6 the rightmost, so a set bit b lights pixel 15 - b.
  // 0x3300 has bits 13, 12, 9 and 8 set and lights 2, 3, 6 and 7.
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

TEST_F(CanvasTest, DrawingIsClippedAtTheImageEdges) {
  struct Case {
    const char* what;
    // Only a lambda without captures converts to this pointer; the cases can do without the
    // fixture because the drawing functions use the open canvas.
    void (*draw)();
    TArea inside;
  };
  const Case cases[] = {
      {"rectangle", [] { SetFillColour(clBlack); FillRectangle(500, 110, 600, 200); }, TArea::Sized(500, 110, 5, 3)},
      {"far rectangle", [] { SetFillColour(clBlack); FillRectangle(600, 200, 65535, 65535); }, TArea()},
      {"cell", [] { DrawGlyphCell(498, 100, kFull); }, TArea::Sized(498, 100, 7, 13)},
      {"far cell", [] { DrawGlyphCell(65530, 65530, kFull); }, TArea()},
      {"pixel", [] { PutPixel(505, 0, clBlack); }, TArea()},
      {"pixel", [] { PutPixel(0, 113, clBlack); }, TArea()},
  };
  for (const Case& c : cases) {
    SetFillColour(clBtnFace);
    FillRectangle(0, 0, 504, 112);
    const std::vector<TPixel> before = Snapshot();
    c.draw();
    const std::vector<TPoint> changed = ChangedSince(before);
    EXPECT_EQ(changed.size(), static_cast<size_t>(c.inside.Width() * c.inside.Height())) << c.what;
    for (const TPoint& p : changed) EXPECT_TRUE(c.inside.Contains(p.x, p.y)) << c.what;
  }
}

// The front-end takes the drawn area once per event: every primitive grows one rectangle, clipped to
// the surface; taking it forgets it.
TEST_F(CanvasTest, DirtyIsTheBoundsOfWhatWasDrawnSinceItWasTaken) {
  struct Case {
    const char* what;
    void (*draw)();
    TSurfaceRect dirty;
  };
  // Right and bottom are exclusive here, unlike FillRectangle's corners: pixel (9, 10) gives {9,
  // 10, 10, 11}, and a cell at (13, 13) ends at 13 + 10 = 23 and 13 + 16 = 29.
  const Case cases[] = {
      {"nothing", [] {}, {}},
      {"one pixel", [] { PutPixel(9, 10, clBlack); }, {9, 10, 10, 11}},
      {"rectangle", [] { SetFillColour(clBlack); FillRectangle(5, 6, 7, 8); }, {5, 6, 8, 9}},
      {"cell", [] { DrawGlyphCell(13, 13, kBlank); }, {13, 13, 23, 29}},
      {"several", [] {
         SetFillColour(clBlack);
         FillRectangle(5, 6, 7, 8);
         PutPixel(9, 10, clBlack);
         DrawGlyphCell(13, 13, kBlank);
       }, {5, 6, 23, 29}},
      {"clipped", [] { SetFillColour(clBlack); FillRectangle(500, 110, 600, 200); }, {500, 110, 505, 113}},
      {"outside", [] { SetFillColour(clBlack); FillRectangle(600, 200, 700, 300); }, {}},
      {"cell over the corner", [] { DrawGlyphCell(498, 100, kFull); }, {498, 100, 505, 113}},
  };
  for (const Case& c : cases) {
    // Drops the area left by the case before, which would otherwise be united with this one.
    TakeDirty(box);
    c.draw();
    EXPECT_EQ(TakeDirty(box), c.dirty) << c.what;
    EXPECT_TRUE(TakeDirty(box).Empty()) << c.what;
  }
}

TEST(SurfaceRect, UniteAndContainTreatEmptyAreasAsNothing) {
  // Uniting takes the smallest left and top and the largest right and bottom. {5, 5, 5, 50} has no
  // width, so it must not pull the bottom down to 50.
  TSurfaceRect r;
  r.Unite({});
  EXPECT_TRUE(r.Empty());
  r.Unite({10, 10, 12, 12});
  EXPECT_EQ(r, (TSurfaceRect{10, 10, 12, 12}));
  r.Unite({0, 11, 1, 20});
  EXPECT_EQ(r, (TSurfaceRect{0, 10, 12, 20}));
  r.Unite({5, 5, 5, 50});  // no pixel
  EXPECT_EQ(r, (TSurfaceRect{0, 10, 12, 20}));
  EXPECT_TRUE(r.Contains({}));
  EXPECT_TRUE(r.Contains({0, 10, 12, 20}));
  EXPECT_FALSE(r.Contains({0, 9, 12, 20}));
  EXPECT_FALSE(TSurfaceRect{}.Contains({1, 1, 2, 2}));
}

TEST(CanvasClosed, DrawsNothing) {
  TPanelSurface surface(kFace);
  OpenCanvas(&surface.Box());
  CloseCanvas();
  const std::vector<TPixel> before = surface.Pixels();
  SetFillColour(clBlack);
  FillRectangle(0, 0, 504, 112);
  PutPixel(1, 1, clBlack);
  DrawGlyphCell(13, 13, 0xFF);
  EXPECT_EQ(surface.Pixels(), before);
  EXPECT_TRUE(surface.Box().dirty.Empty());
}

// A box without memory (a front-end that has none yet) is drawn into by nothing.
TEST(CanvasWithoutPixels, DrawsNothing) {
  TPaintBox box;
  OpenCanvas(&box);
  SetFillColour(clBlack);
  FillRectangle(0, 0, 504, 112);
  DrawGlyphCell(13, 13, 0xFF);
  EXPECT_TRUE(box.dirty.Empty());
  // The box is a local variable, so the canvas is closed before it goes out of scope.
  CloseCanvas();
}

}  // namespace
