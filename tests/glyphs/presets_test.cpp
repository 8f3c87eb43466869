/*
 * Checks that each preset loader writes its eight glyphs into slots 0 to 7 and leaves the other
 * codes alone. The expected sets are built here from pictures; a PresetCase ties one of them to
 * its loader, and the parameterised test runs the same body for each. That body spoils the slots
 * after a fresh load, calls the loader and compares. The last test looks at single slots that were
 * defined just before a load.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "glyphs/fonts.h"
#include "tests/glyphs/glyph_art.h"

namespace {

using Rows = std::array<TGlyphRow, 8>;
using Set = std::array<Rows, 8>;

// Slots 0-3 grow from the left edge, 4-7 from the right edge; every row alike.
Set HBarSet() {
  const char* const every[8] = {"#....", "##...", "###..", "####.", "....#", "...##", "..###", ".####"};
  Set set{};
  for (int slot = 0; slot < 8; ++slot) set[slot].fill(ArtRow(every[slot]));
  return set;
}

// Slot 0 is the full bar; slot k lights only its bottom k rows.
Set VBarSet(const char* barArt) {
  const TGlyphRow bar = ArtRow(barArt);
  Set set{};
  set[0].fill(bar);
  for (int k = 1; k < 8; ++k) {
    // The first lit row is 8 - k: slot 3 lights rows 5, 6 and 7, slot 7 leaves only row 0 dark.
    for (int r = 8 - k; r < 8; ++r) set[k][r] = bar;
  }
  return set;
}

// Slot 2 mirrors slot 0 and slot 3 mirrors slot 1. Slots 4 and 5 light the lower and upper five
// rows.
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

// GoogleTest finds this through the argument's namespace, so it must stay in the one that holds
// PresetCase.
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

// PresetCase::load takes no argument, so each width needs a wrapper of its own.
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
  // 248 is 256 - 8, the entries after the user slots.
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
                                           PresetCase{"NarrowVBar", LoadNarrow, VBarSet(".###.")},
                                           PresetCase{"WideVBar", LoadWide, VBarSet("#####")},
                                           PresetCase{"BigDigit", LoadBigDigitGlyphs, BigDigitSet()}),
                         [](const ::testing::TestParamInfo<PresetCase>& info) { return info.param.name; });

TEST(PresetSets, LoadingASetReplacesADefinedGlyph) {
  LoadCharGen();
  const uint8_t rows[8] = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
  // A fully lit glyph differs from what both sets hold in the slots used here, so one left in
  // place would show.
  DefineUserGlyph(3, rows);
  LoadHBarGlyphs();
  EXPECT_EQ(RowsOf(CharGen[3]), HBarSet()[3]);
  DefineUserGlyph(1, rows);
  LoadVBarGlyphs(false);
  EXPECT_EQ(RowsOf(CharGen[1]), VBarSet(".###.")[1]);
}

}  // namespace
