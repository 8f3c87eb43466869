// The window program's panel end to end: bytes through IntakeByte, drawn by the panel into the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"
#include "tests/support/surface_area.h"

namespace {

// Sends bytes through the module's intake, as received data would arrive, and reads the drawn
// panel back from a 505 by 113 surface. Start chooses a geometry and Feed hands over text and 0xFE
// commands one byte at a time. Blinking is stepped by calling CursorTimerTick or UpdateCursor
// directly, so no test depends on real time. Module and panel keep their state in the globals
// LcdState and PanelState, which the fixture sets up before each test and some tests inspect
// beside the pixels.
constexpr TPixel kFace = PixelRgb(0xEF, 0xEF, 0xEF);
constexpr TPixel kLime = PixelRgb(0, 255, 0);
constexpr TPixel kBlack = PixelRgb(0, 0, 0);
constexpr TPixel kGray = PixelRgb(128, 128, 128);

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule();
    InitPanel(&box.Box());
    // The blink state is global, so without this the first tick would depend on where the test
    // before had stopped.
    PanelState.blinkPhase = 0;
    PanelState.blockShown = false;
  }
  void TearDown() override { DonePanel(); }

  // The Start button's part of it.
  void Start(uint8_t columns, uint8_t rows) {
    ResetModule();
    SetGeometry(columns, rows);
    // Drops a half-received command, which would otherwise swallow the first bytes fed after the
    // start.
    pending = {};
  }
  void Feed(const std::string& bytes) {
    // char may be signed; the cast makes the command byte arrive as 0xFE.
    for (char b : bytes) IntakeByte(pending, static_cast<uint8_t>(b));
  }
  // Column and row follow as raw byte values counted from 1, not as digits. The hex escape ends at
  // G because that is no hex digit.
  static std::string Goto(uint8_t col, uint8_t row) { return std::string("\xFEG") + char(col) + char(row); }

  TPixel At(int x, int y) const { return box.At(x, y); }
  // Right and bottom belong to the area, hence the <= in both loops.
  bool AllOf(const TArea& area, TPixel colour) const {
    for (int y = area.top; y <= area.bottom; ++y)
      for (int x = area.left; x <= area.right; ++x)
        if (At(x, y) != colour) return false;
    return true;
  }
  int CountOf(TPixel colour) const { return static_cast<int>(std::count(box.Pixels().begin(), box.Pixels().end(), colour)); }
  std::vector<TPixel> Copy(const TArea& area = WholeSurface()) const { return PixelsOf(box, area); }

  TPanelSurface box{kFace};
  TRxPending pending{};
};

// Taken during static initialisation: the module's record as the program starts.
const TLcdState kAtProgramStart = LcdState;

// The window's cursor timer runs from program start, before any Start has reset the module: its
// ticks leave the empty paint box as it is.
TEST_F(PanelTest, CursorTicksBeforeTheFirstStartDrawNothing) {
  LcdState = kAtProgramStart;
  InitModule();
  const std::vector<TPixel> before = Copy();
  for (int i = 0; i < 4; ++i) {
    CursorTimerTick();
    EXPECT_TRUE(Copy() == before) << "tick " << i + 1;
  }
}

// Corners as the module's geometry gives them, for each configuration.
struct TGeometryCase {
  uint8_t columns, rows;
  TArea glass, top, left, bottom, right;
};
// The glass is 12 pixels per column plus 2 wide and 18 per row high: 20 by 4 gives 242 by 72, or
// 11..252 and 11..82. The bars around it are 6 pixels thick, and the top and bottom ones include
// the corners.
const TGeometryCase kGeometries[] = {
    {16, 2, TArea::Corners(11, 11, 204, 46), TArea::Corners(5, 5, 210, 10),
     TArea::Corners(5, 11, 10, 46), TArea::Corners(5, 47, 210, 52),
     TArea::Corners(205, 11, 210, 46)},
    {20, 4, TArea::Corners(11, 11, 252, 82), TArea::Corners(5, 5, 258, 10),
     TArea::Corners(5, 11, 10, 82), TArea::Corners(5, 83, 258, 88),
     TArea::Corners(253, 11, 258, 82)},
    {40, 4, TArea::Corners(11, 11, 492, 82), TArea::Corners(5, 5, 498, 10),
     TArea::Corners(5, 11, 10, 82), TArea::Corners(5, 83, 498, 88),
     TArea::Corners(493, 11, 498, 82)},
};

TEST_F(PanelTest, StartDrawsFrameAndGlassAndNothingElse) {
  for (const TGeometryCase& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << int(g.columns) << "x" << int(g.rows));
    // Wipes the panel of the geometry before, whose bars would otherwise remain beside a
    // differently sized one.
    box.Fill(kFace);
    Start(g.columns, g.rows);
    const TArea bars[] = {g.top, g.left, g.bottom, g.right};
    for (int y = 0; y < kPanelSurfaceHeight; ++y) {
      for (int x = 0; x < kPanelSurfaceWidth; ++x) {
        TPixel expected = kFace;
        if (g.glass.Contains(x, y)) expected = kLime;
        for (const TArea& bar : bars)
          if (bar.Contains(x, y)) expected = kGray;
        ASSERT_EQ(At(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(PanelTest, FrameDrawsOnlyTheBars) {
  for (const TGeometryCase& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << int(g.columns) << "x" << int(g.rows));
    box.Fill(kFace);
    DrawFrame(g.columns, g.rows);
    EXPECT_TRUE(AllOf(g.top, kGray) && AllOf(g.left, kGray) && AllOf(g.bottom, kGray) && AllOf(g.right, kGray));
    EXPECT_TRUE(AllOf(g.glass, kFace));
    // The side bars stop short of the corners, so nothing is counted twice. For 20 by 4 this is
    // 254 * 6 * 2 + 6 * 72 * 2 = 3912.
    EXPECT_EQ(CountOf(kGray), g.top.Width() * g.top.Height() * 2 + g.left.Width() * g.left.Height() * 2);
  }
}

TEST_F(PanelTest, EraseReturnsThePanelToTheFaceColour) {
  for (const TGeometryCase& g : kGeometries) {
    // A face colour other than the surface's starting one shows that erasing takes it from the
    // box; the black ground shows how far the erasing reaches.
    box.Box().faceColour = PixelRgb(0xD4, 0xD0, 0xC8);
    box.Fill(kBlack);
    Start(g.columns, g.rows);
    Feed("Some text");
    ErasePanel();
    const TArea panel = g.top | g.bottom;
    for (int y = 0; y < kPanelSurfaceHeight; ++y)
      for (int x = 0; x < kPanelSurfaceWidth; ++x)
        ASSERT_EQ(At(x, y), panel.Contains(x, y) ? box.Box().faceColour : kBlack) << x << "," << y;
  }
}

// An erase is damage: the front-end is told the whole panel changed, and a repaint after it draws every
// cell again, also those whose code is the one they showed before the erase.
TEST_F(PanelTest, AfterAnEraseTheWholePanelIsDirtyAndARepaintDrawsEveryCell) {
  for (const TGeometryCase& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << int(g.columns) << "x" << int(g.rows));
    box.Fill(kFace);
    Start(g.columns, g.rows);
    Feed("Some text");
    const auto cell = [](uint8_t col, uint8_t row) {
      return TArea::Sized(kCellPitchX * col + 1, kCellPitchY * row - 5, kCellPitchX - 2, kCellPitchY - 2);
    };
    std::vector<std::vector<TPixel>> cells;
    for (uint8_t r = 1; r <= g.rows; ++r)
      for (uint8_t c = 1; c <= g.columns; ++c) cells.push_back(Copy(cell(c, r)));
    TakeDirty(box.Box());
    ErasePanel();
    const TArea panel = g.top | g.bottom;
    const TSurfaceRect dirty = TakeDirty(box.Box());
    EXPECT_TRUE(dirty.Contains({panel.left, panel.top, panel.right + 1, panel.bottom + 1}))
        << dirty.left << "," << dirty.top << " to " << dirty.right << "," << dirty.bottom;
    ASSERT_TRUE(AllOf(cell(1, 1), kFace));
    RedrawDisplay();
    size_t i = 0;
    for (uint8_t r = 1; r <= g.rows; ++r)
      for (uint8_t c = 1; c <= g.columns; ++c) EXPECT_TRUE(Copy(cell(c, r)) == cells[i++]) << int(c) << "," << int(r);
  }
}

TEST_F(PanelTest, CellsSitOnTheirPitch) {
  struct Case {
    uint8_t col, row;
    TArea cell;
  };
  // Cells repeat every 12 pixels across and 18 down from (13, 13). Column 20, row 4 starts at 13 +
  // 19 * 12 = 241 and 13 + 3 * 18 = 67.
  const Case cases[] = {
      {1, 1, TArea::Corners(13, 13, 22, 28)},
      {20, 4, TArea::Corners(241, 67, 250, 82)},
      {40, 4, TArea::Corners(481, 67, 490, 82)},
      {2, 3, TArea::Corners(25, 49, 34, 64)},
  };
  Start(40, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.col) << "," << int(c.row));
    const std::vector<TPixel> before = Copy();
    Feed(Goto(c.col, c.row) + "\xFF");
    int changed = 0;
    for (int y = 0; y < kPanelSurfaceHeight; ++y)
      for (int x = 0; x < kPanelSurfaceWidth; ++x)
        if (At(x, y) != before[static_cast<size_t>(y) * kPanelSurfaceWidth + x]) {
          ++changed;
          EXPECT_TRUE(c.cell.Contains(x, y)) << x << "," << y;
        }
    // Exactly one cell of 10 by 16 changes; a cursor painted along with the character would add to
    // the count.
    EXPECT_EQ(changed, 160);
    EXPECT_TRUE(AllOf(c.cell, kBlack));
  }
}

TEST_F(PanelTest, RedrawLeavesCursorAndMemoryAsTheyWere) {
  Start(20, 4);
  // Leaves the underline on and the cursor away from the home position, so a redraw that moved or
  // reset either would show in the comparison.
  Feed("Hello\xFEJ" + Goto(7, 3) + "xyz");
  const TLcdState before = LcdState;
  const uint16_t phase = PanelState.blinkPhase;
  const bool shown = PanelState.blockShown;
  RedrawDisplay();
  EXPECT_EQ(std::memcmp(&before, &LcdState, sizeof before), 0);
  EXPECT_EQ(PanelState.blinkPhase, phase);
  EXPECT_EQ(PanelState.blockShown, shown);
}

// The window's repaint paints the glass first: a surface drawn over from outside comes back whole.
// (The DOS repaint leaves the glass: tests/dos_vga.)
TEST_F(PanelTest, AWholeRedrawPaintsTheGlassUnderTheCells) {
  Start(20, 4);
  SetFillColour(clBlack);
  FillRectangle(11, 11, 22, 28);  // the margin and cell (1, 1)
  RedrawWholeDisplay();
  EXPECT_EQ(At(11, 11), kLime);
  EXPECT_TRUE(AllOf(TArea::Corners(13, 13, 22, 28), kLime));
}

// Block rectangle and underline strip of cell (1, 1).
const TArea kBlock = TArea::Corners(13, 13, 22, 26);
const TArea kStrip = TArea::Corners(13, 26, 22, 28);
const TArea kCell = TArea::Corners(13, 13, 22, 28);

TEST_F(PanelTest, TicksWithoutInputAlternateBlockAndCell) {
  Start(20, 4);
  Feed("A" + Goto(1, 1));  // the hide of G starts a hidden half
  const std::vector<TPixel> cell = Copy(kCell);
  // After a hide the first tick is a hidden half, the second paints the block.
  const bool blockAfter[] = {false, true, false, true, false, true};
  for (size_t i = 0; i < std::size(blockAfter); ++i) {
    CursorTimerTick();
    SCOPED_TRACE(testing::Message() << "tick " << i + 1);
    if (blockAfter[i]) {
      EXPECT_TRUE(AllOf(kBlock, kBlack));
      EXPECT_TRUE(Copy(TArea::Corners(13, 27, 22, 28)) == std::vector<TPixel>(cell.end() - 20, cell.end()));
    } else {
      EXPECT_TRUE(Copy(kCell) == cell);
    }
    EXPECT_EQ(PanelState.blockShown, blockAfter[i]);
  }
}

TEST_F(PanelTest, BlockOffWhileShownRepaintsTheCellAndNeverDrawsAgain) {
  Start(20, 4);
  Feed("A" + Goto(1, 1));
  const std::vector<TPixel> withoutBlock = Copy();
  CursorTimerTick();
  CursorTimerTick();
  ASSERT_TRUE(AllOf(kBlock, kBlack));
  // Switching the block off has to restore the character at once, without waiting for a tick.
  Feed("\xFET");
  EXPECT_TRUE(Copy() == withoutBlock);
  EXPECT_FALSE(PanelState.blockShown);
  for (int i = 0; i < 6; ++i) {
    CursorTimerTick();
    // The phase keeps alternating with the block switched off, so blockShown tells which half is
    // running, not that black pixels are on the surface.
    EXPECT_EQ(PanelState.blockShown, i % 2 == 1) << "tick " << i + 1;
    EXPECT_TRUE(Copy() == withoutBlock) << "tick " << i + 1;
  }
}

TEST_F(PanelTest, UnderlineIsPaintedByATickAndRemovedAtOnceByItsCommand) {
  Start(20, 4);
  Feed("\xFET");
  const std::vector<TPixel> plain = Copy();
  Feed("\xFEJ");
  EXPECT_TRUE(Copy() == plain);  // J itself draws nothing
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kStrip, kBlack));
  // Only the strip's 10 * 3 = 30 pixels may be black, which works as a count because the display
  // is otherwise blank.
  EXPECT_EQ(CountOf(kBlack), kStrip.Width() * kStrip.Height());
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kStrip, kBlack));  // the underline does not blink
  Feed("\xFEK");
  EXPECT_TRUE(Copy() == plain);
  for (int i = 0; i < 4; ++i) {
    CursorTimerTick();
    EXPECT_TRUE(Copy() == plain) << "tick " << i + 1;
  }
}

TEST_F(PanelTest, HideLeavesTheUnderlineStripInGlassColourOnAFullCell) {
  Start(20, 4);
  // The block is switched off so that only the underline is in play. The second Goto is needed
  // because the character moved the cursor on.
  Feed("\xFET\xFEJ" + Goto(3, 2) + "\xFF" + Goto(3, 2));
  CursorTimerTick();
  Feed("\xFEH");
  const TArea cell = TArea::Corners(37, 31, 46, 46);
  EXPECT_TRUE(AllOf(TArea::Corners(37, 31, 46, 43), kBlack));
  // Hiding paints the strip lime instead of redrawing the character, so a full cell loses its
  // lowest three lines until the next redraw, while its code stays in memory.
  EXPECT_TRUE(AllOf(TArea::Corners(37, 44, 46, 46), kLime));
  EXPECT_EQ(LcdState.displayMemory[MemoryIndex(3, 2)], 0xFF);
  // The cell comes back whole when it is drawn again.
  RedrawDisplay();
  EXPECT_TRUE(AllOf(cell, kBlack));
}

TEST_F(PanelTest, BothStylesAlternateBlockWithUnderlineAndTheBareCharacter) {
  Start(20, 4);
  Feed("A" + Goto(1, 1) + "\xFEJ");
  const std::vector<TPixel> bare = Copy();
  const std::vector<TPixel> bareTop = Copy(TArea::Corners(13, 13, 22, 25));
  // The hidden half right after the hide has no block to remove, so its underline stays.
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kStrip, kBlack));
  EXPECT_TRUE(Copy(TArea::Corners(13, 13, 22, 25)) == bareTop);
  for (int i = 0; i < 4; ++i) {
    CursorTimerTick();
    if (i % 2 == 0) {
      // In the shown half, block and strip together cover all 16 lines. The following hidden half
      // removes both, leaving the bare character.
      EXPECT_TRUE(AllOf(kCell, kBlack)) << "tick " << i + 2;
    } else {
      EXPECT_TRUE(Copy() == bare) << "tick " << i + 2;
    }
  }
}

// Timeline in milliseconds: a text byte every 300, the timer every 500.
TEST_F(PanelTest, TextEvery300MillisecondsNeverShowsTheBlock) {
  Start(20, 4);
  CursorTimerTick();
  ASSERT_TRUE(PanelState.blockShown);  // the block is there before the text starts
  ASSERT_GT(CountOf(kBlack), 0);
  // Blanks put no black on the glass, so any black pixel counted below must belong to the cursor.
  Feed(" ");
  for (int t = 1; t <= 6000; ++t) {
    // Ticks are 500 ms apart and bytes 300 ms, so at least one byte falls between two ticks. Its
    // hide restarts the hidden half, and the next tick never gets as far as the block. At 1500 ms
    // the tick comes first, but the byte at 1200 ms has already hidden the cursor.
    if (t % 500 == 0) {
      CursorTimerTick();
      ASSERT_EQ(CountOf(kBlack), 0) << "tick at " << t << " ms";
    }
    if (t % 300 == 0) Feed(" ");
  }
}

TEST_F(PanelTest, FullRepaintCoversAShownBlockWhichReturnsAfterAHiddenHalf) {
  Start(20, 4);
  CursorTimerTick();
  ASSERT_TRUE(AllOf(kBlock, kBlack));
  DrawFrame(20, 4);
  RedrawDisplay();
  EXPECT_EQ(CountOf(kBlack), 0);
  // The redraw paints over the block without touching the blink state. The next tick therefore
  // ends a shown half, and the block is back only with the second.
  EXPECT_TRUE(PanelState.blockShown);
  CursorTimerTick();
  EXPECT_EQ(CountOf(kBlack), 0);
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kBlock, kBlack));
}

}  // namespace
