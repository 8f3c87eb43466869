// The choice tables as users meet them: every size a program offers parses back from its name, the
// texts of help and error messages list what is offered, and what no program offers is refused.
#include "core/choices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

TEST(Choices, EveryPairIsNamedParsedAndListedOnce) {
  std::set<std::pair<int, int>> seen;
  std::string listed;
  for (uint8_t i = 0; i < kGeometryCount; ++i) {
    const TGeometry g = GeometryAt(i);
    EXPECT_TRUE(ValidGeometry(g.columns, g.rows));
    EXPECT_TRUE(seen.insert({g.columns, g.rows}).second) << "pair " << int(i) << " twice";
    TGeometry back{};
    ASSERT_TRUE(ParseGeometry(GeometryName(g).text, back)) << GeometryName(g).text;
    EXPECT_EQ(back.columns, g.columns);
    EXPECT_EQ(back.rows, g.rows);
    listed += std::string(i ? ", " : "") + GeometryName(g).text;
  }
  EXPECT_EQ(seen.size(), size_t{kColumnChoiceCount} * kRowChoiceCount);
  // The list text ends with "or" instead of the last comma.
  const size_t last = listed.rfind(", ");
  EXPECT_EQ(std::string(kGeometryList.text), listed.replace(last, 2, " or "));
}

// The texts the programs print today; a size or speed added to a table shows up here.
TEST(Choices, ListTextsReadAsTheProgramsPrintThem) {
  EXPECT_STREQ(kGeometryList.text, "16x2, 16x4, 20x2, 20x4, 40x2 or 40x4");
  EXPECT_STREQ(kColumnList.text, "16, 20 or 40");
  EXPECT_STREQ(kRowList.text, "2 or 4");
  EXPECT_STREQ(kLineSpeedList.text, "1200, 2400, 4800, 9600 or 19200");
  EXPECT_STREQ(GeometryName(kDefaultGeometry).text, "20x4");
  EXPECT_STREQ(DecimalText(0).text, "0");
  EXPECT_STREQ(DecimalText(4294967295u).text, "4294967295");
}

TEST(Choices, SizesNoProgramOffersAreRefused) {
  const char* const bad[] = {"",     "20",    "x4",    "20x",   "20x3",   "24x4",  "020x4", "20x04",
                             "20x4x", "-20x4", "20 x4", "20x4 ", "+20x4", "1040x4", "x",     "0x0"};
  for (const char* text : bad) {
    TGeometry g{7, 7};
    EXPECT_FALSE(ParseGeometry(text, g)) << '"' << text << '"';
    EXPECT_EQ(g.columns, 7) << "left as it was";
  }
  TGeometry g{};
  EXPECT_TRUE(ParseGeometry("40X2", g));
  EXPECT_EQ(g.columns, 40);
  EXPECT_EQ(g.rows, 2);
}

TEST(Choices, IndexesOfOfferedValuesOnly) {
  EXPECT_EQ(ColumnChoiceIndex(kDefaultGeometry.columns), kDefaultColumnIndex);
  EXPECT_EQ(RowChoiceIndex(kDefaultGeometry.rows), kDefaultRowIndex);
  EXPECT_EQ(LineSpeedIndex(kDefaultLineSpeed), kDefaultLineSpeedIndex);
  EXPECT_EQ(ColumnChoiceIndex(0), -1);
  EXPECT_EQ(RowChoiceIndex(3), -1);
  EXPECT_EQ(LineSpeedIndex(9601), -1);
  EXPECT_FALSE(ValidGeometry(20, 0));
}

}  // namespace
