/*
 * Checks the glyph table CharGen and the functions that fill it. The fixture overwrites the table
 * with garbage and loads it before each of its tests, so a test sees what that load and its own
 * calls wrote. Glyphs are held against pictures or rules on their bits, while Snapshot copies the
 * whole table to show that a call changed nothing beyond its target. CharGen is global, so what a
 * test defines stays there until the next load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "glyphs/fonts.h"
#include "tests/glyphs/glyph_art.h"

namespace {

class CharGenTest : public ::testing::Test {
 protected:
  // Until the first load the table holds nothing meaningful; garbage shows any entry the load skips.
  void SetUp() override {
    // An entry that still holds this fill has 0x25 in its low six bits, so
    // EveryRowIsInDoubledDotForm fails on it.
    std::memset(CharGen, 0xA5, sizeof CharGen);
    LoadCharGen();
  }

  static bool IsBlank(int code) {
    for (TGlyphRow row : CharGen[code].rows) {
      if (row != 0) return false;
    }
    return true;
  }

  static std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> bytes(sizeof CharGen);
    std::memcpy(bytes.data(), CharGen, sizeof CharGen);
    return bytes;
  }
};

// The codes expected to show something. Codes 8..0x20 and 0x80..0xA0 are expected to be blank; the
// callers do not ask about 0..7, the user slots.
bool IsFixedPatternCode(int code) { return (code >= 0x21 && code <= 0x7F) || code >= 0xA1; }

TEST(DotsToGlyphRow, ConvertsEachDotToABitPair) {
  struct Case {
    uint8_t dots;
    TGlyphRow row;
  };
  // Dot bit 4, the leftmost, becomes bits 15 and 14, and bit 0 becomes bits 7 and 6. So 0x15 gives
  // 0xC000 | 0x0C00 | 0x00C0 = 0xCCC0, and 0xE5 gives the same as 0x05.
  const Case cases[] = {
      {0x00, 0x0000}, {0x10, 0xC000}, {0x08, 0x3000}, {0x04, 0x0C00}, {0x02, 0x0300},
      {0x01, 0x00C0}, {0x1F, 0xFFC0}, {0x0E, 0x3F00}, {0x11, 0xC0C0}, {0x15, 0xCCC0},
      // Bits 7..5 carry nothing.
      {0xFF, 0xFFC0}, {0xE5, 0x0CC0}, {0xE0, 0x0000}, {0x20, 0x0000}, {0x80, 0x0000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DotsToGlyphRow(c.dots), c.row) << "dots 0x" << std::hex << int(c.dots);
  }
}

TEST_F(CharGenTest, EveryRowIsInDoubledDotForm) {
  for (int code = 0; code < 256; ++code) {
    for (int r = 0; r < 8; ++r) {
      const TGlyphRow row = CharGen[code].rows[r];
      // Five dots of two bits each take up bits 15 to 6, which leaves the low six bits without a
      // dot.
      EXPECT_EQ(row & 0x003F, 0) << "code " << code << " row " << r;
      for (int k = 0; k < 5; ++k) {
        const bool left = row & (1u << (15 - 2 * k));
        const bool right = row & (1u << (14 - 2 * k));
        EXPECT_EQ(left, right) << "code " << code << " row " << r << " dot " << k;
      }
    }
  }
}

TEST_F(CharGenTest, BottomRowIsBlankInEveryFixedPatternButTheFullBlock) {
  // The loop starts at 8 because the user slots may light their bottom row, as slot 0 does after
  // loading, and stops before 0xFF, which is checked on its own below.
  for (int code = 8; code < 0xFF; ++code) {
    EXPECT_EQ(CharGen[code].rows[7], 0) << "code " << code;
  }
  for (int r = 0; r < 8; ++r) EXPECT_EQ(CharGen[0xFF].rows[r], 0xFFC0) << "row " << r;
}

TEST_F(CharGenTest, BlankAndFixedRanges) {
  for (int code = 8; code < 256; ++code) {
    EXPECT_EQ(IsBlank(code), !IsFixedPatternCode(code)) << "code 0x" << std::hex << code;
  }
  EXPECT_TRUE(IsBlank(0x20));
  EXPECT_TRUE(IsBlank(0xA0));
}

TEST_F(CharGenTest, CodesEightToFifteenDoNotRepeatTheUserGlyphs) {
  // With all eight slots fully lit, a code in 8..15 that showed the slot eight below it would no
  // longer be blank.
  const uint8_t lit[8] = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
  for (uint8_t slot = 0; slot < 8; ++slot) DefineUserGlyph(slot, lit);
  for (int code = 8; code < 16; ++code) EXPECT_TRUE(IsBlank(code)) << "code " << code;
}

TEST_F(CharGenTest, FixedPatternsMatchTheirPictures) {
  struct Case {
    int code;
    std::array<std::string, 8> art;
  };
  const Case cases[] = {
      {0x21, {"..#..", "..#..", "..#..", "..#..", ".....", ".....", "..#..", "....."}},
      {0x30, {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", "....."}},
      {0x41, {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "....."}},
      {0x5C, {"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."}},
      {0x67, {".....", ".####", "#...#", "#...#", ".####", "....#", ".###.", "....."}},
      {0x7E, {".....", "..#..", "...#.", "#####", "...#.", "..#..", ".....", "....."}},
      {0x7F, {".....", "..#..", ".#...", "#####", ".#...", "..#..", ".....", "....."}},
      {0xA1, {".....", ".....", ".....", ".....", "###..", "#.#..", "###..", "....."}},
      {0xB1, {"#####", "....#", "..#.#", "..##.", "..#..", "..#..", ".#...", "....."}},
      {0xDF, {"###..", "#.#..", "###..", ".....", ".....", ".....", ".....", "....."}},
      {0xE0, {".....", ".....", ".#..#", "#.#.#", "#..#.", "#..#.", ".##.#", "....."}},
      {0xFD, {".....", "..#..", ".....", "#####", ".....", "..#..", ".....", "....."}},
      {0xFE, {".....", ".....", ".....", ".....", ".....", ".....", "#####", "....."}},
      {0xFF, {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowsOf(CharGen[c.code]), ArtGlyph(c.art)) << "code 0x" << std::hex << c.code;
  }
}

TEST_F(CharGenTest, UserSlotsHoldTheLargeDigitSetAfterLoading) {
  const std::vector<uint8_t> loaded = Snapshot();
  LoadBigDigitGlyphs();
  // Loading the large digit set again changes nothing, so LoadCharGen must have left that very set
  // in the slots. The picture of slot 0 below adds a check that does not rest on either loader.
  EXPECT_EQ(Snapshot(), loaded);
  EXPECT_EQ(RowsOf(CharGen[0]),
            ArtGlyph({".....", ".....", ".....", "....#", "...##", "..###", ".####", "#####"}));
}

TEST_F(CharGenTest, DefineUserGlyphStoresEachSlotAndIgnoresHighBits) {
  for (uint8_t slot = 0; slot < 8; ++slot) {
    // A different pattern per slot, with bits 7..5 set in every byte.
    uint8_t rows[8];
    // Slot 1 gets 0xE8, 0xED, 0xF2 and so on: the low five bits are the dots, and the 0xE0 part
    // must leave no trace in the table.
    for (int r = 0; r < 8; ++r) rows[r] = static_cast<uint8_t>(0xE0 | ((slot * 8 + r * 5) & 0x1F));
    const std::vector<uint8_t> before = Snapshot();
    DefineUserGlyph(slot, rows);
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(CharGen[slot].rows[r], DotsToGlyphRow(rows[r] & 0x1F)) << "slot " << int(slot) << " row " << r;
    }
    // No other entry moved.
    std::vector<uint8_t> after = Snapshot();
    // Puts the slot's old bytes back into the new snapshot, so that the comparison covers just the
    // other 255 entries.
    std::memcpy(after.data() + slot * sizeof(TGlyph), before.data() + slot * sizeof(TGlyph), sizeof(TGlyph));
    EXPECT_EQ(after, before) << "slot " << int(slot);
  }
}

TEST_F(CharGenTest, DefineUserGlyphBeyondSlotSevenChangesNothing) {
  const uint8_t rows[8] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x1F};
  const std::vector<uint8_t> before = Snapshot();
  // The low three bits of these values name real slots: 8 and 0x80 give 0, 9 and 0x41 give 1, 15
  // and 0xFF give 7. A definition that masked the slot number instead of refusing it would change
  // one of them and fail here.
  for (int slot : {8, 9, 15, 0x20, 0x41, 0x80, 0xFF}) {
    DefineUserGlyph(static_cast<uint8_t>(slot), rows);
    EXPECT_EQ(Snapshot(), before) << "slot " << slot;
  }
}

TEST_F(CharGenTest, LoadCharGenReplacesEarlierDefinitionsAndPresets) {
  const std::vector<uint8_t> fresh = Snapshot();
  const uint8_t rows[8] = {0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A};
  DefineUserGlyph(0, rows);
  DefineUserGlyph(7, rows);
  // If the definitions had left the table as it was, the comparison after the reload would prove
  // nothing.
  ASSERT_NE(Snapshot(), fresh);
  LoadCharGen();
  EXPECT_EQ(Snapshot(), fresh);

  LoadHBarGlyphs();
  LoadCharGen();
  EXPECT_EQ(Snapshot(), fresh);
}

}  // namespace
