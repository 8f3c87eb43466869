// The window program's panel end to end: bytes through IntakeByte, drawn by the panel into the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"

namespace {

const QRgb kFace = qRgb(0xEF, 0xEF, 0xEF);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGray = qRgb(128, 128, 128);

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule();
    InitPanel(&box);
    PanelState.blinkPhase = 0;
    PanelState.blockShown = false;
  }
  void TearDown() override { DonePanel(); }

  // The Start button's part of it.
  void Start(uint8_t columns, uint8_t rows) {
    ResetModule();
    SetGeometry(columns, rows);
    pending = {};
  }
  void Feed(const std::string& bytes) {
    for (char b : bytes) IntakeByte(pending, static_cast<uint8_t>(b));
  }
  static std::string Goto(uint8_t col, uint8_t row) { return std::string("\xFEG") + char(col) + char(row); }

  QRgb At(int x, int y) const { return box.image.pixel(x, y); }
  bool AllOf(const QRect& area, QRgb colour) const {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (At(x, y) != colour) return false;
    return true;
  }
  int CountOf(QRgb colour) const {
    int n = 0;
    for (int y = 0; y < box.image.height(); ++y)
      for (int x = 0; x < box.image.width(); ++x) n += At(x, y) == colour;
    return n;
  }

  TPaintBox box;
  TRxPending pending{};
};

// Corners as the module's geometry gives them, for each configuration.
struct TGeometryCase {
  uint8_t columns, rows;
  QRect glass, top, left, bottom, right;
};
const TGeometryCase kGeometries[] = {
    {16, 2, QRect(QPoint(11, 11), QPoint(204, 46)), QRect(QPoint(5, 5), QPoint(210, 10)),
     QRect(QPoint(5, 11), QPoint(10, 46)), QRect(QPoint(5, 47), QPoint(210, 52)),
     QRect(QPoint(205, 11), QPoint(210, 46))},
    {20, 4, QRect(QPoint(11, 11), QPoint(252, 82)), QRect(QPoint(5, 5), QPoint(258, 10)),
     QRect(QPoint(5, 11), QPoint(10, 82)), QRect(QPoint(5, 83), QPoint(258, 88)),
     QRect(QPoint(253, 11), QPoint(258, 82))},
    {40, 4, QRect(QPoint(11, 11), QPoint(492, 82)), QRect(QPoint(5, 5), QPoint(498, 10)),
     QRect(QPoint(5, 11), QPoint(10, 82)), QRect(QPoint(5, 83), QPoint(498, 88)),
     QRect(QPoint(493, 11), QPoint(498, 82))},
};

TEST_F(PanelTest, StartDrawsFrameAndGlassAndNothingElse) {
  for (const TGeometryCase& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << int(g.columns) << "x" << int(g.rows));
    box.image.fill(kFace);
    Start(g.columns, g.rows);
    const QRect bars[] = {g.top, g.left, g.bottom, g.right};
    for (int y = 0; y < box.image.height(); ++y) {
      for (int x = 0; x < box.image.width(); ++x) {
        QRgb expected = kFace;
        if (g.glass.contains(x, y)) expected = kLime;
        for (const QRect& bar : bars)
          if (bar.contains(x, y)) expected = kGray;
        ASSERT_EQ(At(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(PanelTest, FrameDrawsOnlyTheBars) {
  for (const TGeometryCase& g : kGeometries) {
    SCOPED_TRACE(testing::Message() << int(g.columns) << "x" << int(g.rows));
    box.image.fill(kFace);
    DrawFrame(g.columns, g.rows);
    EXPECT_TRUE(AllOf(g.top, kGray) && AllOf(g.left, kGray) && AllOf(g.bottom, kGray) && AllOf(g.right, kGray));
    EXPECT_TRUE(AllOf(g.glass, kFace));
    EXPECT_EQ(CountOf(kGray), g.top.width() * g.top.height() * 2 + g.left.width() * g.left.height() * 2);
  }
}

TEST_F(PanelTest, EraseReturnsThePanelToTheFaceColour) {
  for (const TGeometryCase& g : kGeometries) {
    box.faceColour = qRgb(0xD4, 0xD0, 0xC8);
    box.image.fill(kBlack);
    Start(g.columns, g.rows);
    Feed("Some text");
    ErasePanel();
    const QRect panel = g.top | g.bottom;
    for (int y = 0; y < box.image.height(); ++y)
      for (int x = 0; x < box.image.width(); ++x)
        ASSERT_EQ(At(x, y), panel.contains(x, y) ? box.faceColour : kBlack) << x << "," << y;
  }
}

TEST_F(PanelTest, CellsSitOnTheirPitch) {
  struct Case {
    uint8_t col, row;
    QRect cell;
  };
  const Case cases[] = {
      {1, 1, QRect(QPoint(13, 13), QPoint(22, 28))},
      {20, 4, QRect(QPoint(241, 67), QPoint(250, 82))},
      {40, 4, QRect(QPoint(481, 67), QPoint(490, 82))},
      {2, 3, QRect(QPoint(25, 49), QPoint(34, 64))},
  };
  Start(40, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.col) << "," << int(c.row));
    const QImage before = box.image.copy();
    Feed(Goto(c.col, c.row) + "\xFF");
    int changed = 0;
    for (int y = 0; y < box.image.height(); ++y)
      for (int x = 0; x < box.image.width(); ++x)
        if (At(x, y) != before.pixel(x, y)) {
          ++changed;
          EXPECT_TRUE(c.cell.contains(x, y)) << x << "," << y;
        }
    EXPECT_EQ(changed, 160);
    EXPECT_TRUE(AllOf(c.cell, kBlack));
  }
}

TEST_F(PanelTest, RedrawLeavesCursorAndMemoryAsTheyWere) {
  Start(20, 4);
  Feed("Hello\xFEJ" + Goto(7, 3) + "xyz");
  const TLcdState before = LcdState;
  const uint16_t phase = PanelState.blinkPhase;
  const bool shown = PanelState.blockShown;
  RedrawDisplay();
  EXPECT_EQ(std::memcmp(&before, &LcdState, sizeof before), 0);
  EXPECT_EQ(PanelState.blinkPhase, phase);
  EXPECT_EQ(PanelState.blockShown, shown);
}

// The window's repaint paints the glass first; the DOS variant leaves what lies between the cells.
TEST_F(PanelTest, RedrawPaintsTheGlassOnlyWhenTheProgramAsksForIt) {
  Start(20, 4);
  const QPoint margin(11, 11);  // glass, outside every cell
  for (const bool glass : {true, false}) {
    PanelState.glassInRedraw = glass;
    SetFillColour(clBlack);
    FillRectangle(11, 11, 12, 12);
    RedrawDisplay();
    EXPECT_EQ(At(margin.x(), margin.y()), glass ? kLime : kBlack) << glass;
    EXPECT_TRUE(AllOf(QRect(QPoint(13, 13), QPoint(22, 28)), kLime));
  }
}

// Block rectangle and underline strip of cell (1, 1).
const QRect kBlock(QPoint(13, 13), QPoint(22, 26));
const QRect kStrip(QPoint(13, 26), QPoint(22, 28));
const QRect kCell(QPoint(13, 13), QPoint(22, 28));

TEST_F(PanelTest, TicksWithoutInputAlternateBlockAndCell) {
  Start(20, 4);
  Feed("A" + Goto(1, 1));  // the hide of G starts a hidden half
  const QImage cell = box.image.copy(kCell);
  // After a hide the first tick is a hidden half, the second paints the block.
  const bool blockAfter[] = {false, true, false, true, false, true};
  for (size_t i = 0; i < std::size(blockAfter); ++i) {
    CursorTimerTick();
    SCOPED_TRACE(testing::Message() << "tick " << i + 1);
    if (blockAfter[i]) {
      EXPECT_TRUE(AllOf(kBlock, kBlack));
      EXPECT_TRUE(box.image.copy(QRect(QPoint(13, 27), QPoint(22, 28))) == cell.copy(0, 14, 10, 2));
    } else {
      EXPECT_TRUE(box.image.copy(kCell) == cell);
    }
    EXPECT_EQ(PanelState.blockShown, blockAfter[i]);
  }
}

TEST_F(PanelTest, BlockOffWhileShownRepaintsTheCellAndNeverDrawsAgain) {
  Start(20, 4);
  Feed("A" + Goto(1, 1));
  const QImage withoutBlock = box.image.copy();
  CursorTimerTick();
  CursorTimerTick();
  ASSERT_TRUE(AllOf(kBlock, kBlack));
  Feed("\xFET");
  EXPECT_TRUE(box.image == withoutBlock);
  EXPECT_FALSE(PanelState.blockShown);
  for (int i = 0; i < 6; ++i) {
    CursorTimerTick();
    EXPECT_EQ(PanelState.blockShown, i % 2 == 1) << "tick " << i + 1;
    EXPECT_TRUE(box.image == withoutBlock) << "tick " << i + 1;
  }
}

TEST_F(PanelTest, UnderlineIsPaintedByATickAndRemovedAtOnceByItsCommand) {
  Start(20, 4);
  Feed("\xFET\xFEJ");
  const QImage plain = box.image.copy();
  EXPECT_TRUE(box.image == plain);  // J itself draws nothing
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kStrip, kBlack));
  EXPECT_EQ(CountOf(kBlack), kStrip.width() * kStrip.height());
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kStrip, kBlack));  // the underline does not blink
  Feed("\xFEK");
  EXPECT_TRUE(box.image == plain);
  for (int i = 0; i < 4; ++i) {
    CursorTimerTick();
    EXPECT_TRUE(box.image == plain) << "tick " << i + 1;
  }
}

TEST_F(PanelTest, HideLeavesTheUnderlineStripInGlassColourOnAFullCell) {
  Start(20, 4);
  Feed("\xFET\xFEJ" + Goto(3, 2) + "\xFF" + Goto(3, 2));
  CursorTimerTick();
  Feed("\xFEH");
  const QRect cell(QPoint(37, 31), QPoint(46, 46));
  EXPECT_TRUE(AllOf(QRect(QPoint(37, 31), QPoint(46, 43)), kBlack));
  EXPECT_TRUE(AllOf(QRect(QPoint(37, 44), QPoint(46, 46)), kLime));
  EXPECT_EQ(LcdState.displayMemory[MemoryIndex(3, 2)], 0xFF);
  // The cell comes back whole when it is drawn again.
  RedrawDisplay();
  EXPECT_TRUE(AllOf(cell, kBlack));
}

TEST_F(PanelTest, BothStylesAlternateBlockWithUnderlineAndTheBareCharacter) {
  Start(20, 4);
  Feed("A" + Goto(1, 1) + "\xFEJ");
  const QImage bare = box.image.copy();
  // The hidden half right after the hide has no block to remove, so its underline stays.
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kStrip, kBlack));
  EXPECT_TRUE(box.image.copy(QRect(QPoint(13, 13), QPoint(22, 25))) == bare.copy(13, 13, 10, 13));
  for (int i = 0; i < 4; ++i) {
    CursorTimerTick();
    if (i % 2 == 0) {
      EXPECT_TRUE(AllOf(kCell, kBlack)) << "tick " << i + 2;
    } else {
      EXPECT_TRUE(box.image == bare) << "tick " << i + 2;
    }
  }
}

// Timeline in milliseconds: a text byte every 300, the timer every 500.
TEST_F(PanelTest, TextEvery300MillisecondsNeverShowsTheBlock) {
  Start(20, 4);
  CursorTimerTick();
  ASSERT_TRUE(PanelState.blockShown);  // the block is there before the text starts
  ASSERT_GT(CountOf(kBlack), 0);
  Feed(" ");
  for (int t = 1; t <= 6000; ++t) {
    if (t % 500 == 0) {
      CursorTimerTick();
      ASSERT_EQ(CountOf(kBlack), 0) << "tick at " << t << " ms";
    }
    if (t % 300 == 0) Feed(" ");
  }
}

uint8_t ClockHundredths = 0;
uint8_t FakeClock() { return ClockHundredths; }

// The DOS program's blink follows the clock's hundredths instead of the timer's phase.
TEST_F(PanelTest, ClockDrivenBlinkFollowsTheHundredths) {
  Start(20, 4);
  Feed(Goto(1, 1));
  PanelState.blinkClock = FakeClock;
  const struct {
    uint8_t hundredths;
    bool block;
  } steps[] = {{10, true}, {49, true}, {50, false}, {99, false}, {0, true}, {75, false}};
  for (const auto& s : steps) {
    ClockHundredths = s.hundredths;
    UpdateCursor(false);
    EXPECT_EQ(PanelState.blinkPhase, s.hundredths);
    EXPECT_EQ(AllOf(kBlock, kBlack), s.block) << int(s.hundredths);
  }
  ClockHundredths = 10;
  UpdateCursor(false);
  UpdateCursor(true);  // a hide does not read the clock
  EXPECT_EQ(PanelState.blinkPhase, 50);
  EXPECT_FALSE(AllOf(kBlock, kBlack));
}

TEST_F(PanelTest, FullRepaintCoversAShownBlockWhichReturnsAfterAHiddenHalf) {
  Start(20, 4);
  CursorTimerTick();
  ASSERT_TRUE(AllOf(kBlock, kBlack));
  DrawFrame(20, 4);
  RedrawDisplay();
  EXPECT_EQ(CountOf(kBlack), 0);
  EXPECT_TRUE(PanelState.blockShown);
  CursorTimerTick();
  EXPECT_EQ(CountOf(kBlack), 0);
  CursorTimerTick();
  EXPECT_TRUE(AllOf(kBlock, kBlack));
}

}  // namespace
