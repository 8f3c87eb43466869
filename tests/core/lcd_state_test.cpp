/*
 * Drives the LCD state functions directly, below the command intake, and compares LcdState, the
 * glyph slots and the logged panel calls with what is expected. A test sets the geometry and
 * flags, places the cursor, calls into the module and reads the fields back. Display memory keeps
 * its size whatever the geometry, so some tests look outside the visible window too. The row a
 * cursor goes to at an edge depends on the kind of motion, the number of rows, lineWrap and
 * autoScroll, and the RowOrder table lists the outcomes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/lcd_state.h"
#include "glyphs/fonts.h"
#include "tests/core/core_fixture.h"
#include "tests/support/case_name.h"

namespace {

// Another geometry is put in first, so 20 by 4 can only come from InitModule, and the cursor
// column 7 has to survive because the cursor is left to ResetModule.
TEST(LcdStateInit, SetsGeometryAndCaptionsOnly) {
  LcdState.columns = 40;
  LcdState.rows = 2;
  LcdState.cursorCol = 7;
  InitModule();
  EXPECT_EQ(LcdState.columns, 20);
  EXPECT_EQ(LcdState.rows, 4);
  EXPECT_EQ(LcdState.cursorCol, 7);
  // The captions are all padded to 13 characters, so a value placed after any of them starts at
  // the same offset.
  EXPECT_STREQ(BacklightCaption, "Backlight:   ");
  EXPECT_STREQ(ContrastCaption, "Contrast:    ");
  EXPECT_STREQ(GpoCaption, "GPO:         ");
}

using LcdStateTest = CoreTest;

TEST_F(LcdStateTest, ResetRestoresDefaultsAfterARun) {
  TGlyph bigDigitSlots[8];
  std::memcpy(bigDigitSlots, CharGen, sizeof bigDigitSlots);
  Feed(Bytes({0xFE, 'N', 2, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00}));
  // Each of these moves a value away from its reset default: scrolling, underline and wrapping on,
  // contrast 7, block cursor and backlight off, GPO on. Without that the checks below would pass
  // with a ResetModule that did nothing.
  Feed(Bytes({0xFE, 'h', 0xFE, 'Q', 0xFE, 'J', 0xFE, 'C', 0xFE, 'P', 7, 0xFE, 'T', 0xFE, 'F', 0xFE, 'W'}));
  Feed(Bytes({0xFE, 'G', 5, 3, 'x'}));
  // The slots must differ by now, or the comparison after the reset would prove nothing.
  ASSERT_NE(std::memcmp(bigDigitSlots, CharGen, sizeof bigDigitSlots), 0);
  PanelCalls.clear();

  ResetModule();
  EXPECT_EQ(std::memcmp(bigDigitSlots, CharGen, sizeof bigDigitSlots), 0);
  EXPECT_FALSE(LcdState.lineWrap);
  EXPECT_FALSE(LcdState.autoScroll);
  EXPECT_FALSE(LcdState.underlineCursor);
  EXPECT_TRUE(LcdState.blockCursor);
  EXPECT_TRUE(LcdState.backlight);
  EXPECT_FALSE(LcdState.gpo);
  EXPECT_EQ(LcdState.contrast, 128);
  EXPECT_STREQ(LcdState.backlightText, " On");
  EXPECT_STREQ(LcdState.contrastText, "128");
  EXPECT_STREQ(LcdState.gpoText, "Off");
  EXPECT_EQ(LcdState.cursorCol, 1);
  EXPECT_EQ(LcdState.cursorRow, 1);
  // Reset neither hides the cursor nor draws anything; the front-end shows the new status values.
  EXPECT_EQ(TakePanelCalls(), "");
}

TEST_F(LcdStateTest, ResetKeepsGeometryAndDisplayMemory) {
  Start(16, 2);
  Feed(Bytes({'A', 'B'}));
  Place(16, 2);
  Feed(Bytes({'Z'}));
  ResetModule();
  EXPECT_EQ(LcdState.columns, 16);
  EXPECT_EQ(LcdState.rows, 2);
  EXPECT_EQ(Cell(1, 1), 'A');
  EXPECT_EQ(Cell(2, 1), 'B');
  EXPECT_EQ(Cell(16, 2), 'Z');
}

struct TContrastCase {
  uint8_t contrast;
  const char* text;
};
class ContrastText : public CoreTest, public ::testing::WithParamInterface<TContrastCase> {};

// The field is set directly, so the text is out of date until UpdateStatusTexts rebuilds it. The
// number is right-aligned in three characters: 5 gives two spaces and a 5.
TEST_P(ContrastText, IsPaddedOnTheLeft) {
  LcdState.contrast = GetParam().contrast;
  UpdateStatusTexts();
  EXPECT_STREQ(LcdState.contrastText, GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Values, ContrastText,
                         ::testing::Values(TContrastCase{0, "  0"}, TContrastCase{5, "  5"},
                                           TContrastCase{10, " 10"}, TContrastCase{99, " 99"},
                                           TContrastCase{100, "100"}, TContrastCase{128, "128"},
                                           TContrastCase{255, "255"}),
    [](const auto& info) { return "Contrast" + std::to_string(info.param.contrast); });

TEST_F(LcdStateTest, OnOffTexts) {
  for (bool on : {false, true}) {
    LcdState.backlight = on;
    // GPO gets the opposite value, so texts swapped between the two flags are noticed.
    LcdState.gpo = !on;
    UpdateStatusTexts();
    EXPECT_STREQ(LcdState.backlightText, on ? " On" : "Off");
    EXPECT_STREQ(LcdState.gpoText, on ? "Off" : " On");
  }
}

TEST_F(LcdStateTest, MemoryIsColumnByColumn) {
  Place(1, 1);
  PutCell('a');
  Place(1, 2);
  PutCell('b');
  Place(2, 1);
  PutCell('c');
  Place(40, 4);
  PutCell('d');
  EXPECT_EQ(LcdState.displayMemory[0], 'a');
  EXPECT_EQ(LcdState.displayMemory[1], 'b');
  EXPECT_EQ(LcdState.displayMemory[8], 'c');
  // The index is (column - 1) * 8 + (row - 1): column 2, row 1 is 8, and column 40, row 4 is 39 *
  // 8 + 3 = 315. Each column takes eight bytes, more than the four rows tested here.
  EXPECT_EQ(LcdState.displayMemory[39 * 8 + 3], 'd');
  EXPECT_EQ(TakePanelCalls(), "cell 1,1=97 cell 1,2=98 cell 2,1=99 cell 40,4=100");
}

// All of memory is blanked, not only the 16 by 2 window, and the cursor stays at 9,2. The panel
// gets one glass call in place of a call per cell.
TEST_F(LcdStateTest, ClearDisplayFillsAllOfMemoryAndPaintsTheGlass) {
  Start(16, 2);
  for (uint16_t i = 0; i < kMemorySize; ++i) LcdState.displayMemory[i] = static_cast<uint8_t>(i);
  Place(9, 2);
  ClearDisplay();
  for (uint16_t i = 0; i < kMemorySize; ++i) ASSERT_EQ(LcdState.displayMemory[i], ' ') << i;
  EXPECT_EQ(LcdState.cursorCol, 9);
  EXPECT_EQ(LcdState.cursorRow, 2);
  EXPECT_EQ(TakePanelCalls(), "glass");
}

TEST_F(LcdStateTest, WriteCharHidesTheCursorBeforeDrawing) {
  Place(3, 2);
  WriteChar(0x0D);  // no control characters: a carriage return is a cell like any other
  EXPECT_EQ(TakePanelCalls(), "hide cell 3,2=13");
  EXPECT_EQ(Cell(3, 2), 0x0D);
  EXPECT_EQ(LcdState.cursorCol, 4);
}

// --- Cursor motion past an edge -----------------------------------------------------------------

enum class TMotion { Write, Forward, Back };

struct TEdgeCase {
  TMotion motion;
  uint8_t rows;
  bool lineWrap;
  bool autoScroll;
  uint8_t fromRow;
  uint8_t toRow;
  bool scrolls;
};

class RowOrder : public CoreTest, public ::testing::WithParamInterface<TEdgeCase> {};

TEST_P(RowOrder, PassingTheEdge) {
  const TEdgeCase& t = GetParam();
  Start(20, t.rows);
  LcdState.lineWrap = t.lineWrap;
  LcdState.autoScroll = t.autoScroll;
  // A marker in row 2 shows whether display memory scrolled.
  Place(5, 2);
  PutCell('m');
  const bool back = t.motion == TMotion::Back;
  // Back leaves a row at column 1, the other two motions at column 20.
  Place(back ? 1 : 20, t.fromRow);
  // Drops the call made by the marker, so that the hide is the first one in the log.
  PanelCalls.clear();
  switch (t.motion) {
    case TMotion::Write: WriteChar('w'); break;
    case TMotion::Forward: CursorForward(); break;
    case TMotion::Back: CursorBack(); break;
  }
  EXPECT_EQ(LcdState.cursorCol, back ? 20 : 1);
  EXPECT_EQ(LcdState.cursorRow, t.toRow);
  // The marker is in column 5, away from the written cell, and reaches row 1 only by a scroll.
  EXPECT_EQ(Cell(5, 1) == 'm', t.scrolls);
  EXPECT_EQ(PanelCalls.front(), "hide");
}

constexpr TMotion W = TMotion::Write, F = TMotion::Forward, B = TMotion::Back;
// The first row reads: writing in the last column of row 1 on four rows with both flags clear
// leaves the cursor in row 3. On two rows with both flags clear, text stays on its row, while
// CursorForward goes from row 1 to row 2, so the two motions cannot share one rule.
INSTANTIATE_TEST_SUITE_P(
    Table, RowOrder,
    ::testing::Values(
        // four rows, text, lineWrap clear
        TEdgeCase{W, 4, false, false, 1, 3, false}, TEdgeCase{W, 4, false, false, 2, 4, false},
        TEdgeCase{W, 4, false, false, 3, 2, false}, TEdgeCase{W, 4, false, false, 4, 1, false},
        // four rows, text, lineWrap set
        TEdgeCase{W, 4, true, false, 1, 2, false}, TEdgeCase{W, 4, true, false, 2, 3, false},
        TEdgeCase{W, 4, true, false, 3, 4, false}, TEdgeCase{W, 4, true, false, 4, 1, false},
        // autoScroll: only the end of the last row scrolls, whatever lineWrap says
        TEdgeCase{W, 4, false, true, 4, 4, true}, TEdgeCase{W, 4, true, true, 4, 4, true},
        TEdgeCase{W, 4, false, true, 3, 2, false}, TEdgeCase{W, 4, true, true, 3, 4, false},
        TEdgeCase{W, 4, false, true, 1, 3, false},
        // two rows, text
        TEdgeCase{W, 2, false, false, 1, 1, false}, TEdgeCase{W, 2, false, false, 2, 2, false},
        TEdgeCase{W, 2, true, false, 1, 2, false}, TEdgeCase{W, 2, true, false, 2, 1, false},
        TEdgeCase{W, 2, false, true, 2, 2, true}, TEdgeCase{W, 2, true, true, 2, 2, true},
        TEdgeCase{W, 2, true, true, 1, 2, false}, TEdgeCase{W, 2, false, true, 1, 1, false},
        // CursorForward ignores lineWrap and autoScroll
        TEdgeCase{F, 4, false, false, 1, 3, false}, TEdgeCase{F, 4, false, false, 2, 4, false},
        TEdgeCase{F, 4, false, false, 3, 2, false}, TEdgeCase{F, 4, false, false, 4, 1, false},
        TEdgeCase{F, 4, true, true, 1, 3, false}, TEdgeCase{F, 4, true, true, 4, 1, false},
        TEdgeCase{F, 2, false, false, 1, 2, false}, TEdgeCase{F, 2, false, false, 2, 1, false},
        TEdgeCase{F, 2, true, true, 2, 1, false},
        // CursorBack runs the order backwards
        TEdgeCase{B, 4, false, false, 1, 4, false}, TEdgeCase{B, 4, false, false, 2, 3, false},
        TEdgeCase{B, 4, false, false, 3, 1, false}, TEdgeCase{B, 4, false, false, 4, 2, false},
        TEdgeCase{B, 4, true, true, 1, 4, false}, TEdgeCase{B, 2, false, false, 1, 2, false},
        TEdgeCase{B, 2, false, false, 2, 1, false}, TEdgeCase{B, 2, true, true, 2, 1, false}),
    [](const auto& info) {
      const TEdgeCase& t = info.param;
      const char* motion = t.motion == TMotion::Write ? "Write" : t.motion == TMotion::Forward ? "Forward" : "Back";
      return std::string(motion) + "_" + std::to_string(t.rows) + "rows" + (t.lineWrap ? "_wrap" : "") +
             (t.autoScroll ? "_scroll" : "") + "_from" + std::to_string(t.fromRow);
    });

TEST_F(LcdStateTest, MotionWithinARowStaysOnIt) {
  Place(7, 3);
  CursorForward();
  EXPECT_EQ(LcdState.cursorCol, 8);
  CursorBack();
  CursorBack();
  EXPECT_EQ(LcdState.cursorCol, 6);
  WriteChar('x');
  EXPECT_EQ(LcdState.cursorCol, 7);
  EXPECT_EQ(LcdState.cursorRow, 3);
  // Four hides for four motions; only the write adds a cell call, at column 6 where it began.
  EXPECT_EQ(TakePanelCalls(), "hide hide hide hide cell 6,3=120");
}

struct TFillCase {
  uint8_t columns, rows;
  bool lineWrap;
  std::vector<uint8_t> rowOrder;  // the row each successive line of text lands on
};
class TextFill : public CoreTest, public ::testing::WithParamInterface<TFillCase> {};

TEST_P(TextFill, LinesOfTextFollowTheRowOrder) {
  const TFillCase& t = GetParam();
  Start(t.columns, t.rows);
  LcdState.lineWrap = t.lineWrap;
  // Each pass writes exactly one row of text, so its last character carries the cursor to the row
  // tested next. The lists name row 1 again at the end to show that the order starts over.
  for (size_t line = 0; line < t.rowOrder.size(); ++line) {
    EXPECT_EQ(LcdState.cursorCol, 1);
    EXPECT_EQ(LcdState.cursorRow, t.rowOrder[line]) << "line " << line;
    for (uint8_t c = 0; c < t.columns; ++c) WriteChar(static_cast<uint8_t>('a' + line));
  }
}
INSTANTIATE_TEST_SUITE_P(Geometries, TextFill,
                         ::testing::Values(TFillCase{20, 4, false, {1, 3, 2, 4, 1}},
                                           TFillCase{20, 4, true, {1, 2, 3, 4, 1}},
                                           TFillCase{40, 4, false, {1, 3, 2, 4, 1}},
                                           TFillCase{16, 2, false, {1, 1, 1}},
                                           TFillCase{16, 2, true, {1, 2, 1}},
                                           TFillCase{40, 2, true, {1, 2, 1}}),
    [](const auto& info) {
      const TFillCase& t = info.param;
      return std::to_string(t.columns) + "x" + std::to_string(t.rows) + (t.lineWrap ? "_wrap" : "");
    });

TEST_F(LcdStateTest, SeventeenthCharacterOfA16x2LineOverwritesColumnOne) {
  Start(16, 2);
  // Sixteen characters fill row 1, and with lineWrap clear on two rows the cursor returns to 1,1
  // instead of going to row 2.
  for (int i = 0; i < 16; ++i) WriteChar('a');
  WriteChar('q');
  EXPECT_EQ(Cell(1, 1), 'q');
  EXPECT_EQ(Cell(1, 2), ' ');
  EXPECT_EQ(LcdState.cursorCol, 2);
  EXPECT_EQ(LcdState.cursorRow, 1);
}

// --- Scroll -------------------------------------------------------------------------------------

struct TScrollCase {
  uint8_t columns, rows;
};
class Scroll : public CoreTest, public ::testing::WithParamInterface<TScrollCase> {};

TEST_P(Scroll, MovesOnlyVisibleCellsUp) {
  const auto [C, R] = GetParam();
  Start(C, R);
  LcdState.autoScroll = true;
  // Every cell of memory gets its own value, so any stray move shows.
  for (uint16_t i = 0; i < kMemorySize; ++i) LcdState.displayMemory[i] = static_cast<uint8_t>(i % 251);
  uint8_t before[kMemorySize];
  std::memcpy(before, LcdState.displayMemory, kMemorySize);
  // Writing in the last visible cell with autoScroll set is what triggers the scroll.
  Place(C, R);
  PanelCalls.clear();
  WriteChar('Z');
  // The character is stored before the scroll, so it moves up with its row: on 20 by 4 the Z ends
  // at 20,3.
  before[MemoryIndex(C, R)] = 'Z';
  for (uint8_t c = 1; c <= kMemoryColumns; ++c)
    for (uint8_t r = 1; r <= kMemoryRows; ++r) {
      // Three outcomes: on 16 by 2, cell 3,1 takes what 3,2 held, 3,2 becomes blank, and cells
      // outside the window such as 17,1 or 3,3 keep their value. Row 3 exists in memory but must
      // not be pulled up into row 2.
      uint8_t expected = before[MemoryIndex(c, r)];
      if (c <= C && r < R) expected = before[MemoryIndex(c, r + 1)];
      if (c <= C && r == R) expected = ' ';
      ASSERT_EQ(Cell(c, r), expected) << "cell " << int(c) << "," << int(r);
    }
  EXPECT_EQ(LcdState.cursorCol, 1);
  EXPECT_EQ(LcdState.cursorRow, R);
  // The character is drawn where it was written, then the panel catches up with the scroll.
  EXPECT_EQ(TakePanelCalls(), "hide cell " + std::to_string(C) + "," + std::to_string(R) + "=90 redraw");
}
INSTANTIATE_TEST_SUITE_P(Geometries, Scroll,
                         ::testing::Values(TScrollCase{16, 2}, TScrollCase{16, 4}, TScrollCase{20, 2},
                                           TScrollCase{20, 4}, TScrollCase{40, 2}, TScrollCase{40, 4}),
    [](const auto& info) {
      return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
    });

}  // namespace
