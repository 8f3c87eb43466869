// The fuzz targets' raster check must stop at the first coordinate off the surface, or a clean fuzz
// run proves nothing about the drawing code.
#include <gtest/gtest.h>

#include "raster/canvas/canvas.h"
#include "tools/fuzz/checked_raster.h"

namespace {

struct TCall {
  const char* name;
  void (*call)();
  bool outside;
};

// The cases sit on both sides of each edge. Corners are inclusive, so 504, 112 is the last pixel
// of a 505 x 113 surface, and a 10 x 16 cell fits last at 495, 97.
const TCall kCalls[] = {
    {"fill_whole_surface", [] { FillRectangle(0, 0, 504, 112); }, false},
    {"fill_one_column_too_wide", [] { FillRectangle(0, 0, 505, 112); }, true},
    {"fill_one_row_too_high", [] { FillRectangle(0, 0, 504, 113); }, true},
    {"fill_corners_swapped", [] { FillRectangle(10, 0, 9, 0); }, true},
    {"glyph_in_the_last_place", [] { DrawGlyphCell(495, 97, 'A'); }, false},
    {"glyph_past_the_right_edge", [] { DrawGlyphCell(496, 0, 'A'); }, true},
    {"glyph_past_the_bottom", [] { DrawGlyphCell(0, 98, 'A'); }, true},
    {"pixel_in_the_corner", [] { PutPixel(504, 112, clBlack); }, false},
    {"pixel_off_the_right", [] { PutPixel(505, 0, clBlack); }, true},
    {"colour_not_rgb", [] { SetFillColour(0x01000000u); }, true},
    {"face_colour", [] { SetFillColour(clBtnFace); }, false},
};

class CheckedRaster : public ::testing::TestWithParam<TCall> {
 protected:
  void SetUp() override {
    OpenCanvas(&surface_.Box());
    SetRasterLimits({kPanelSurfaceWidth, kPanelSurfaceHeight, false});
  }
  void TearDown() override { CloseCanvas(); }
  TPanelSurface surface_{PixelRgb(0xEF, 0xEF, 0xEF)};
};

TEST_P(CheckedRaster, StopsAtTheFirstCallOffTheSurface) {
  const TCall& c = GetParam();
  // EXPECT_DEATH runs the call in a child process, so the abort ends only that child and the test
  // goes on.
  if (c.outside) {
    EXPECT_DEATH(c.call(), "drawing outside the surface");
  } else {
    // The counter is never reset, so only the difference counts; it shows that an allowed call
    // went through the checking layer.
    const uint64_t before = RasterCalls();
    c.call();
    EXPECT_EQ(RasterCalls(), before + 1);
  }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Calls, CheckedRaster, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
