// The one grammar of whole decimal numbers (and of seconds and speeds with a fraction), as a table.
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct TWholeCase {
  std::string text;
  uint64_t limit;
  bool accepted;
  uint64_t value;  // when accepted
};

// What each program's --outputs, --type-code, port and switch used to read differently is one case here.
const TWholeCase kWholeCases[] = {
    {"0", 255, true, 0},
    {"7", 255, true, 7},
    {"255", 255, true, 255},  // the bound itself
    {"256", 255, false, 0},   // one past it
    {"8", 8, true, 8},
    {"9", 8, false, 0},
    {"65535", 65535, true, 65535},
    {"65536", 65535, false, 0},
    {"", 255, false, 0},
    {"02", 8, false, 0},     // a leading zero
    {"007", 255, false, 0},
    {"00", 255, false, 0},
    {"+1", 255, false, 0},   // a sign
    {"-1", 255, false, 0},
    {"1e3", 100000, false, 0},  // an exponent
    {"1.0", 255, false, 0},
    {" 1", 255, false, 0},   // blanks
    {"1 ", 255, false, 0},
    {"0x10", 255, false, 0},
    {std::string("1\0" "2", 3), 255, false, 0},  // a NUL inside is no end of the text
    {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
    {"18446744073709551616", UINT64_MAX, false, 0},  // beyond 64 bits: refused, not wrapped
    {"99999999999999999999999", UINT64_MAX, false, 0},
    {"9999999999", 9999999999ull, true, 9999999999ull},
    {"10000000000", 9999999999ull, false, 0},
};

class WholeNumber : public ::testing::TestWithParam<TWholeCase> {};

TEST_P(WholeNumber, FollowsTheGrammar) {
  const TWholeCase& c = GetParam();
  uint64_t value = 12345;
  EXPECT_EQ(ParseWholeNumber(c.text, c.limit, value), c.accepted);
  EXPECT_EQ(value, c.accepted ? c.value : 12345u) << "a refused text leaves the value as it was";
}

std::string CaseName(const testing::TestParamInfo<TWholeCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (char c : info.param.text) name += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Texts, WholeNumber, ::testing::ValuesIn(kWholeCases), CaseName);

// The narrow types the freestanding callers use (the DOS switches, the geometry) refuse what they cannot
// hold instead of wrapping, whatever the limit says.
TEST(WholeNumber, NarrowTypesRefuseWhatTheyCannotHold) {
  uint8_t small = 1;
  EXPECT_TRUE(ParseWholeNumber("255", 3, uint8_t{255}, small));
  EXPECT_EQ(small, 255);
  EXPECT_FALSE(ParseWholeNumber("256", 3, uint8_t{255}, small));
  EXPECT_FALSE(ParseWholeNumber("2560", 4, uint8_t{255}, small));
  EXPECT_EQ(small, 255);
  uint16_t mid = 0;
  EXPECT_TRUE(ParseWholeNumber("65535", 5, uint16_t{65535}, mid));
  EXPECT_FALSE(ParseWholeNumber("65536", 5, uint16_t{65535}, mid));
  uint32_t wide = 0;
  EXPECT_TRUE(ParseWholeNumber("4294967295", 10, UINT32_MAX, wide));
  EXPECT_FALSE(ParseWholeNumber("4294967296", 10, UINT32_MAX, wide));
  EXPECT_EQ(wide, UINT32_MAX);
}

// It is constexpr: the choices' parser and the DOS program use it without any run-time library.
static_assert([] {
  uint8_t v = 0;
  return ParseWholeNumber("40", 2, uint8_t{255}, v) && v == 40 && !ParseWholeNumber("040", 3, uint8_t{255}, v);
}());

struct TFractionCase {
  const char* text;
  bool accepted;
  double value;
};

// --for SECONDS (0.1 to 86400) and glimr-play --speed X read this.
const TFractionCase kFractionCases[] = {
    {"0.1", true, 0.1},   {"2", true, 2},        {"2.5", true, 2.5},   {"86400", true, 86400},
    {"86400.0", true, 86400}, {"0.09", false, 0}, {"86400.1", false, 0}, {"", false, 0},
    {".5", false, 0},     {"2.", false, 0},      {"02", false, 0},     {"02.5", false, 0},
    {"+1", false, 0},     {"-1", false, 0},      {"1e3", false, 0},    {"1.5e1", false, 0},
    {" 1", false, 0},     {"1..2", false, 0},    {"1.2.3", false, 0},  {"inf", false, 0},
    {"nan", false, 0},    {"0x1p3", false, 0},
};

class DecimalFraction : public ::testing::TestWithParam<TFractionCase> {};

TEST_P(DecimalFraction, FollowsTheGrammar) {
  const TFractionCase& c = GetParam();
  double value = -7;
  EXPECT_EQ(ParseDecimalFraction(c.text, 0.1, 86400, value), c.accepted) << c.text;
  EXPECT_EQ(value, c.accepted ? c.value : -7) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, DecimalFraction, ::testing::ValuesIn(kFractionCases),
                         [](const testing::TestParamInfo<TFractionCase>& info) {
                           std::string name = std::to_string(info.index) + "_";
                           for (const char* c = info.param.text; *c; ++c) name += (*c >= '0' && *c <= '9') ? *c : '_';
                           return name;
                         });

}  // namespace
