/*
 * Checks the bar graph and large digit commands by feeding their bytes to the display code and
 * comparing the resulting cells and cursor with hand-written pictures. Each test first fills the
 * display memory with a marker, so the pictures show which cells were written as well as what they
 * hold. The parameterised tests take a command's arguments and its expected result from a table,
 * and the digit map itself is compared with a printed copy of its documentation.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/bars.h"
#include "core/lcd_state.h"
#include "tests/core/core_fixture.h"

namespace {

// The large-digit map as the module's documentation prints it: per entry, four rows of three codes.
const char* const kDocumentedMap[kBigDigitEntries] = {
    "00 04 02|FF 20 FF|FF 20 FF|03 05 01", "00 04 20|20 FF 20|20 FF 20|05 05 05",
    "00 04 02|20 00 06|00 01 20|05 05 05", "00 04 02|20 00 06|00 03 07|03 05 01",
    "04 20 04|FF 04 FF|20 20 FF|20 20 05", "04 04 04|FF 02 20|20 03 07|03 05 01",
    "00 04 02|FF 20 20|FF 05 FF|03 05 01", "04 04 04|20 20 FF|20 20 FF|20 20 05",
    "00 04 02|FF 04 FF|FF 20 FF|03 05 01", "00 04 02|FF 04 FF|20 20 FF|03 05 01",
    "00 20 20|20 20 20|01 01 01|01 01 01", "01 01 01|01 01 01|01 01 01|01 01 01",
    "01 01 01|01 01 01|01 01 01|00 00 00", "20 20 20|20 00 00|00 20 20|20 20 20",
    "00 00 20|20 20 20|20 20 00|20 20 20", "00 00 00|00 FF 03|05 01 00|20 20 20",
    "20 20 20|00 00 03|00 00 00|00 00 20", "00 00 00|00 00 00|00 00 00|00 00 00",
};

// BigDigitMap is indexed by entry, column and then row, while the documentation prints row by row,
// so the row is the outer loop here. Entry 8 comes out as "00 04 02|FF 04 FF|FF 20 FF|03 05 01".
std::string EntryRows(uint8_t d) {
  std::string out;
  // Room for a space, two hex digits and the terminating zero.
  char hex[4];
  for (uint8_t j = 0; j < 4; ++j) {
    if (j) out += '|';
    for (uint8_t k = 0; k < 3; ++k) {
      std::snprintf(hex, sizeof hex, k ? " %02X" : "%02X", BigDigitMap[d][k][j]);
      out += hex;
    }
  }
  return out;
}

TEST(BigDigitMap, MatchesTheDocumentedTable) {
  // EXPECT lets the loop go on, so one run reports all differing entries; the cast prints the
  // number instead of a character.
  for (uint8_t d = 0; d < kBigDigitEntries; ++d) EXPECT_EQ(EntryRows(d), kDocumentedMap[d]) << "entry " << int(d);
}

// Cells are shown one character each: '#' code 255, ' ' code 32, '0'..'7' codes 0..7, '.' a cell
// the command did not write (every cell starts as '.').
class BarTest : public CoreTest {
 protected:
  // Start comes before the fill so that nothing it leaves in the memory survives among the
  // markers. The whole memory is filled, not just the visible part, because
  // UntouchedOutsideVisible looks for the marker in the hidden cells. The cursor position given
  // here is what a test expects back when a command is ignored.
  void Prepare(uint8_t columns, uint8_t rows, uint8_t col, uint8_t row) {
    Start(columns, rows);
    for (uint16_t i = 0; i < kMemorySize; ++i) LcdState.displayMemory[i] = '.';
    Place(col, row);
  }
  // A written blank (code 32) stays distinct from an untouched cell (code 46). Codes with no
  // picture become '?', which no expected string contains, so they make the comparison fail.
  static char Show(uint8_t code) {
    if (code == 255) return '#';
    if (code < 8) return static_cast<char>('0' + code);
    if (code == ' ' || code == '.') return static_cast<char>(code);
    return '?';
  }
  // Columns and rows count from 1, as the cursor does.
  std::string Row(uint8_t r) const {
    std::string s;
    for (uint8_t c = 1; c <= LcdState.columns; ++c) s += Show(Cell(c, r));
    return s;
  }
  std::string Column(uint8_t c) const {
    std::string s;
    for (uint8_t r = 1; r <= LcdState.rows; ++r) s += Show(Cell(c, r));
    return s;
  }
  // The whole visible display, rows top to bottom separated by '/'.
  std::string Screen() const {
    std::string s;
    for (uint8_t r = 1; r <= LcdState.rows; ++r) s += (r > 1 ? "/" : "") + Row(r);
    return s;
  }
  // Catches writes that miss the visible display but still land in its memory, which the row and
  // column pictures cannot show. The uint8_t counters need both memory dimensions to be below 255,
  // or the loops would not end.
  bool UntouchedOutsideVisible() const {
    for (uint8_t c = 1; c <= kMemoryColumns; ++c)
      for (uint8_t r = 1; r <= kMemoryRows; ++r)
        if ((c > LcdState.columns || r > LcdState.rows) && Cell(c, r) != '.') return false;
    return true;
  }
};

// For a vertical bar args holds column and height; for a horizontal one it holds column, row,
// direction and length. The cells string must cover the panel's full height or width, because it
// is compared with a whole column or row. The name becomes part of the test's name, so it must be
// unique within its table and made of letters, digits or underscores.
struct TBarCase {
  const char* name;
  uint8_t columns, rows;
  std::vector<uint8_t> args;  // after 0xFE and the command byte
  uint8_t column;             // the column (vertical) or row (horizontal) the bar lands in
  const char* cells;          // that column top to bottom, or that row left to right
  uint8_t endCol, endRow;
};

// Separate from HorizontalBar although both use TBarCase: a TEST_P body runs for every case
// instantiated for its suite, and the two tables need different commands.
class VerticalBar : public BarTest, public ::testing::WithParamInterface<TBarCase> {};

TEST_P(VerticalBar, FillsOneColumnFromTheBottom) {
  const TBarCase& t = GetParam();
  Prepare(t.columns, t.rows, 9, 1);
  std::vector<uint8_t> bytes = {0xFE, '='};
  bytes.insert(bytes.end(), t.args.begin(), t.args.end());
  Feed(bytes);
  EXPECT_EQ(Column(t.column), t.cells);
  for (uint8_t c = 1; c <= t.columns; ++c)
    if (c != t.column) {
      // The assertion ends the test at the first stray column, so one misplaced bar does not
      // produce a failure for each column.
      ASSERT_EQ(Column(c), std::string(t.rows, '.')) << "column " << int(c);
    }
  EXPECT_TRUE(UntouchedOutsideVisible());
  EXPECT_EQ(LcdState.cursorCol, t.endCol);
  EXPECT_EQ(LcdState.cursorRow, t.endRow);
}
// Heights are in dots, eight to a cell, and a full cell is code 0. Twelve gives one full cell at
// the bottom and code 4 above it, hence "  40" from the top. Heights above the panel's are cut to
// full up to 127, while 128 and more draw an empty bar; a column off the panel means column 1 with
// height 0. The cursor ends one column right of the cell above the partly filled one, but no
// higher than row 1: Twelve ends in row 2. After the last column it wraps, and on four rows row 2
// continues in row 4.
INSTANTIATE_TEST_SUITE_P(
    Heights, VerticalBar,
    ::testing::Values(TBarCase{"Twelve", 20, 4, Bytes({3, 12}), 3, "  40", 4, 2},
                      TBarCase{"Full", 20, 4, Bytes({3, 32}), 3, "0000", 4, 1},
                      TBarCase{"Zero", 20, 4, Bytes({3, 0}), 3, "    ", 4, 3},
                      TBarCase{"One", 20, 4, Bytes({3, 1}), 3, "   1", 4, 3},
                      TBarCase{"OneCell", 20, 4, Bytes({3, 8}), 3, "   0", 4, 2},
                      TBarCase{"AllButOneDot", 20, 4, Bytes({3, 31}), 3, "7000", 4, 1},
                      TBarCase{"AboveFullUpTo127", 20, 4, Bytes({3, 100}), 3, "0000", 4, 1},
                      TBarCase{"Height127", 20, 4, Bytes({3, 127}), 3, "0000", 4, 1},
                      TBarCase{"128IsEmpty", 20, 4, Bytes({3, 128}), 3, "    ", 4, 3},
                      TBarCase{"200IsEmpty", 20, 4, Bytes({3, 200}), 3, "    ", 4, 3},
                      TBarCase{"ColumnZeroDropsHeight", 20, 4, Bytes({0, 25}), 1, "    ", 2, 3},
                      TBarCase{"ColumnTooFarDropsHeight", 20, 4, Bytes({21, 25}), 1, "    ", 2, 3},
                      TBarCase{"LastColumnWraps", 16, 2, Bytes({16, 9}), 16, "10", 1, 2},
                      TBarCase{"TwoRowsEmpty", 16, 2, Bytes({5, 200}), 5, "  ", 6, 1},
                      TBarCase{"TwoRowsFull", 40, 2, Bytes({40, 16}), 40, "00", 1, 2},
                      TBarCase{"TwoRowsHalf", 40, 2, Bytes({7, 4}), 7, " 4", 8, 1},
                      TBarCase{"LastColumnFourRows", 20, 4, Bytes({20, 12}), 20, "  40", 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

class HorizontalBar : public BarTest, public ::testing::WithParamInterface<TBarCase> {};

TEST_P(HorizontalBar, FillsOneRowFromTheStartColumn) {
  const TBarCase& t = GetParam();
  // ColumnTooFar expects this start position back, since that command must leave both the cells
  // and the cursor alone.
  Prepare(t.columns, t.rows, 7, 2);
  std::vector<uint8_t> bytes = {0xFE, '|'};
  bytes.insert(bytes.end(), t.args.begin(), t.args.end());
  Feed(bytes);
  EXPECT_EQ(Row(t.column), t.cells);
  for (uint8_t r = 1; r <= t.rows; ++r)
    if (r != t.column) {
      ASSERT_EQ(Row(r), std::string(t.columns, '.')) << "row " << int(r);
    }
  EXPECT_TRUE(UntouchedOutsideVisible());
  EXPECT_EQ(LcdState.cursorCol, t.endCol);
  EXPECT_EQ(LcdState.cursorRow, t.endRow);
}
// Lengths are in dots, five to a cell, and a full cell is code 255. A rest of n dots is code n - 1
// when drawing right and n + 3 when drawing left, so 12 to the right is "##1" and 7 to the left
// ends in "5#". The remaining cells up to the panel's edge in that direction are blanked.
// Direction 0 is right; the nonzero values used here all go left. Column 0 means column 1 with no
// length, and a bad row means row 1. Drawing right leaves the cursor where the wrap from the last
// column puts it; drawing left leaves it in column 2.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HorizontalBar,
    ::testing::Values(
        TBarCase{"RightTwelve", 20, 4, Bytes({1, 2, 0, 12}), 2, "##1                 ", 1, 4},
        TBarCase{"LeftSeven", 20, 4, Bytes({10, 3, 1, 7}), 3, "        5#..........", 2, 3},
        TBarCase{"LeftThreeFromEdge", 20, 4, Bytes({20, 4, 9, 3}), 4, "                   6", 2, 4},
        TBarCase{"ColumnTooFar", 20, 4, Bytes({25, 1, 0, 10}), 1, "....................", 7, 2},
        TBarCase{"ColumnZeroLeft", 20, 4, Bytes({0, 1, 1, 40}), 1, " ...................", 2, 1},
        TBarCase{"ColumnZeroRight", 20, 4, Bytes({0, 1, 0, 40}), 1, "                    ", 1, 3},
        TBarCase{"BadRowIsRowOne", 20, 4, Bytes({18, 9, 0, 7}), 1, ".................#1 ", 1, 3},
        TBarCase{"RowZeroIsRowOne", 20, 4, Bytes({18, 0, 0, 4}), 1, ".................3  ", 1, 3},
        TBarCase{"CutAtTheEdge", 20, 4, Bytes({3, 1, 0, 100}), 1, "..##################", 1, 3},
        TBarCase{"LastColumnAllowed", 16, 2, Bytes({16, 2, 0, 5}), 2, "...............#", 1, 1},
        TBarCase{"ExactCells", 40, 2, Bytes({38, 1, 0, 10}), 1,
                 ".....................................## ", 1, 2},
        TBarCase{"LeftOneDot", 16, 2, Bytes({4, 1, 0xFE, 1}), 1, "   4............", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The screen string holds the whole panel, so stray writes anywhere in view fail the same
// comparison.
struct TDigitCase {
  const char* name;
  uint8_t column, digit;
  const char* screen;
  uint8_t endCol, endRow;
};
class LargeDigit : public BarTest, public ::testing::WithParamInterface<TDigitCase> {};

TEST_P(LargeDigit, PlacesTheMapEntry) {
  const TDigitCase& t = GetParam();
  Prepare(20, 4, 5, 2);
  Feed(Bytes({0xFE, '#', t.column, t.digit}));
  EXPECT_EQ(Screen(), t.screen);
  EXPECT_TRUE(UntouchedOutsideVisible());
  EXPECT_EQ(LcdState.cursorCol, t.endCol);
  EXPECT_EQ(LcdState.cursorRow, t.endRow);
}
// A digit covers three columns on all four rows, and the cursor ends just right of its bottom row:
// column 1 gives column 4, row 4. From column 18 the bottom row ends at the edge, so the cursor
// wraps to column 1, row 1. Columns 0 and 21 are drawn at column 1, and digits above 17 show entry
// 17, which is all code 0.
INSTANTIATE_TEST_SUITE_P(
    Digits, LargeDigit,
    ::testing::Values(
        TDigitCase{"EightAtOne", 1, 8,
                   "042................./#4#................./# #................./351.................",
                   4, 4},
        TDigitCase{"FourAtTen", 10, 4,
                   ".........4 4......../.........#4#......../.........  #......../.........  5........",
                   13, 4},
        TDigitCase{"EndsAtTheLastColumn", 18, 0,
                   ".................042/.................# #/.................# #/.................351",
                   1, 1},
        // The third column of rows 1, 2, 3, 4 lands at column 1 of rows 3, 4, 2, 1.
        TDigitCase{"WrapsNearTheEdge", 19, 8,
                   "1.................04/#.................#4/2.................# /#.................35",
                   2, 1},
        TDigitCase{"ColumnZero", 0, 7,
                   "444................./  #................./  #................./  5.................",
                   4, 4},
        TDigitCase{"ColumnTooFar", 21, 1,
                   "04 ................./ # ................./ # ................./555.................",
                   4, 4},
        TDigitCase{"DigitAbove17IsEntry17", 1, 25,
                   "000................./000................./000................./000.................",
                   4, 4},
        TDigitCase{"Entry15", 1, 15,
                   "000................./0#3................./510................./   .................",
                   4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarTest, LargeDigitNeedsFourRows) {
  Prepare(40, 2, 6, 2);
  EXPECT_EQ(Feed(Bytes({0xFE, '#', 1, 3})), Bytes({0, 0, 0, 0}));
  // The command and both its arguments must be used up even though nothing is drawn, or later
  // bytes would be taken for arguments.
  EXPECT_EQ(pending.count, 0);
  EXPECT_EQ(Screen(), std::string(40, '.') + "/" + std::string(40, '.'));
  EXPECT_EQ(LcdState.cursorCol, 6);
  EXPECT_EQ(LcdState.cursorRow, 2);
  // Called directly it does nothing either.
  DrawLargeDigit(1, 3);
  // The recorded calls must be exactly three hides; one more, one fewer or one of another kind
  // fails here.
  EXPECT_EQ(TakePanelCalls(), "hide hide hide");
}

}  // namespace
