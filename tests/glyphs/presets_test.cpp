#include <gtest/gtest.h>

#include <cstring>

#include "glyphs/fonts.h"
#include "tests/glyphs/glyph_art.h"

namespace {

using Rows = std::array<TGlyphRow, 8>;
using Set = std::array<Rows, 8>;

Set HBarSet() {
  const TGlyphRow every[8] = {0xC000, 0xF000, 0xFC00, 0xFF00, 0x00C0, 0x03C0, 0x0FC0, 0x3FC0};
  Set set{};
  for (int slot = 0; slot < 8; ++slot) set[slot].fill(every[slot]);
  return set;
}

// Slot 0 is the full bar; slot k lights only its bottom k rows.
Set VBarSet(TGlyphRow bar) {
  Set set{};
  set[0].fill(bar);
  for (int k = 1; k < 8; ++k) {
    for (int r = 8 - k; r < 8; ++r) set[k][r] = bar;
  }
  return set;
}

Set BigDigitSet() {
  return {
      ArtGlyph({".....", ".....", ".....", "....#", "...##", "..###", ".####", "#####"}),
      ArtGlyph({"#####", "####.", "###..", "##...", "#....", ".....", ".....", "....."}),
      ArtGlyph({".....", ".....", ".....", "#....", "##...", "###..", "####.", "#####"}),
      ArtGlyph({"#####", ".####", "..###", "...##", "....#", ".....", ".....", "....."}),
      ArtGlyph({".....", ".....", ".....", "#####", "#####", "#####", "#####", "#####"}),
      ArtGlyph({"#####", "#####", "#####", "#####", "#####", ".....", ".....", "....."}),
      ArtGlyph({"#####", "#####", "####.", "####.", "###..", "###..", "##...", "#...."}),
      ArtGlyph({"#....", "##...", "###..", "###..", "####.", "#####", "#####", "#####"}),
  };
}

struct PresetCase {
  const char* name;
  void (*load)();
  Set expected;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

void LoadNarrow() { LoadVBarGlyphs(false); }
void LoadWide() { LoadVBarGlyphs(true); }

class PresetTest : public ::testing::TestWithParam<PresetCase> {
 protected:
  void SetUp() override { LoadCharGen(); }
};

TEST_P(PresetTest, LoadsExactlyTheSetIntoSlotsZeroToSeven) {
  // Start from something that is none of the sets, so every slot must be written.
  const uint8_t checker[8] = {0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A};
  for (uint8_t slot = 0; slot < 8; ++slot) DefineUserGlyph(slot, checker);
  TGlyph fixed[248];
  std::memcpy(fixed, CharGen + 8, sizeof fixed);

  GetParam().load();

  for (int slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(RowsOf(CharGen[slot]), GetParam().expected[slot]) << "slot " << slot;
  }
  EXPECT_EQ(std::memcmp(fixed, CharGen + 8, sizeof fixed), 0) << "codes 8..255 must not change";
}

INSTANTIATE_TEST_SUITE_P(Sets, PresetTest,
                         ::testing::Values(PresetCase{"HBar", LoadHBarGlyphs, HBarSet()},
                                           PresetCase{"NarrowVBar", LoadNarrow, VBarSet(0x3F00)},
                                           PresetCase{"WideVBar", LoadWide, VBarSet(0xFFC0)},
                                           PresetCase{"BigDigit", LoadBigDigitGlyphs, BigDigitSet()}),
                         [](const ::testing::TestParamInfo<PresetCase>& info) { return info.param.name; });

TEST(PresetSets, LargeDigitSetMatchesItsDotRows) {
  // The same glyphs written as dot-row bytes, the form the character generator table uses for codes 0..7.
  const uint8_t dots[8][8] = {
      {0x00, 0x00, 0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F}, {0x1F, 0x1E, 0x1C, 0x18, 0x10, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x10, 0x18, 0x1C, 0x1E, 0x1F}, {0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}, {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x00, 0x00, 0x00},
      {0x1F, 0x1F, 0x1E, 0x1E, 0x1C, 0x1C, 0x18, 0x10}, {0x10, 0x18, 0x1C, 0x1C, 0x1E, 0x1F, 0x1F, 0x1F},
  };
  LoadBigDigitGlyphs();
  for (int slot = 0; slot < 8; ++slot) {
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(CharGen[slot].rows[r], DotsToGlyphRow(dots[slot][r])) << "slot " << slot << " row " << r;
    }
  }
}

TEST(PresetSets, LoadingASetReplacesADefinedGlyph) {
  LoadCharGen();
  const uint8_t rows[8] = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
  DefineUserGlyph(3, rows);
  LoadHBarGlyphs();
  EXPECT_EQ(RowsOf(CharGen[3]), HBarSet()[3]);
  DefineUserGlyph(1, rows);
  LoadVBarGlyphs(false);
  EXPECT_EQ(RowsOf(CharGen[1]), VBarSet(0x3F00)[1]);
}

}  // namespace
