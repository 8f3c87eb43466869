// What a user chooses before a run: the panel's columns and rows, and the line speed. Each has one
// table here, read by every program, tool, fuzz table and menu, so a size or speed added to a table
// is offered, parsed, named and recorded everywhere. Freestanding (the DOS menu reads it too).
#pragma once
#include <cstddef>
#include <cstdint>

struct TGeometry {
  uint8_t columns;
  uint8_t rows;
};

// Columns and rows are chosen apart (a list each in both programs), so every pair of the two is valid.
constexpr uint8_t kColumnChoices[] = {16, 20, 40};
constexpr uint8_t kRowChoices[] = {2, 4};
constexpr uint8_t kColumnChoiceCount = sizeof kColumnChoices;
constexpr uint8_t kRowChoiceCount = sizeof kRowChoices;
constexpr uint8_t kGeometryCount = kColumnChoiceCount * kRowChoiceCount;
constexpr uint8_t kDefaultColumnIndex = 1;
constexpr uint8_t kDefaultRowIndex = 1;
constexpr TGeometry kDefaultGeometry = {kColumnChoices[kDefaultColumnIndex], kRowChoices[kDefaultRowIndex]};
static_assert(kDefaultGeometry.columns == 20 && kDefaultGeometry.rows == 4, "the module starts as 20 x 4");

// The valid pairs by columns, then rows: 16x2, 16x4, 20x2, ... (fuzz inputs pick one by this order).
constexpr TGeometry GeometryAt(uint8_t index) {
  return {kColumnChoices[index / kRowChoiceCount], kRowChoices[index % kRowChoiceCount]};
}

// Index in kColumnChoices / kRowChoices, or -1 for a value that is not offered.
int ColumnChoiceIndex(uint8_t columns);
int RowChoiceIndex(uint8_t rows);
bool ValidGeometry(uint8_t columns, uint8_t rows);

// The speeds the programs offer; a recording may name any other.
constexpr uint32_t kLineSpeeds[] = {1200, 2400, 4800, 9600, 19200};
constexpr uint8_t kLineSpeedCount = sizeof kLineSpeeds / sizeof kLineSpeeds[0];
constexpr uint8_t kDefaultLineSpeedIndex = kLineSpeedCount - 1;
constexpr uint32_t kDefaultLineSpeed = kLineSpeeds[kDefaultLineSpeedIndex];
static_assert(kDefaultLineSpeed == 19200, "the module's line runs at 19200 by default");
int LineSpeedIndex(uint32_t baud);  // -1 when not offered

// Room for any name or list below, with its terminating NUL.
constexpr size_t kChoiceTextSize = 96;
struct TChoiceText {
  char text[kChoiceTextSize];
};

namespace choice_text {

constexpr size_t AppendDecimal(TChoiceText& t, size_t at, uint32_t value) {
  char digits[10] = {};
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0 && at + 1 < kChoiceTextSize) t.text[at++] = digits[--n];
  t.text[at] = '\0';
  return at;
}

constexpr size_t Append(TChoiceText& t, size_t at, const char* piece) {
  while (*piece != '\0' && at + 1 < kChoiceTextSize) t.text[at++] = *piece++;
  t.text[at] = '\0';
  return at;
}

constexpr size_t AppendGeometry(TChoiceText& t, size_t at, TGeometry geometry) {
  at = AppendDecimal(t, at, geometry.columns);
  at = Append(t, at, "x");
  return AppendDecimal(t, at, geometry.rows);
}

// "a, b or c" of count items, each appended by item(t, at, index).
template <typename TItem>
constexpr TChoiceText List(size_t count, TItem item) {
  TChoiceText t{};
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) at = Append(t, at, i + 1 == count ? " or " : ", ");
    at = item(t, at, i);
  }
  return t;
}

}  // namespace choice_text

// Decimal digits of value ("19200"): the item text of a column, row or speed choice.
constexpr TChoiceText DecimalText(uint32_t value) {
  TChoiceText t{};
  choice_text::AppendDecimal(t, 0, value);
  return t;
}
// "20x4".
constexpr TChoiceText GeometryName(TGeometry geometry) {
  TChoiceText t{};
  choice_text::AppendGeometry(t, 0, geometry);
  return t;
}
// "CxR" (or "CXR") naming a valid pair, C and R plain decimal without a leading zero; text ends at NUL.
bool ParseGeometry(const char* text, TGeometry& geometry);

// The choices as a user reads them in help and error texts.
constexpr TChoiceText kGeometryList = choice_text::List(kGeometryCount, [](TChoiceText& t, size_t at, size_t i) {
  return choice_text::AppendGeometry(t, at, GeometryAt(static_cast<uint8_t>(i)));
});  // "16x2, 16x4, 20x2, 20x4, 40x2 or 40x4"
constexpr TChoiceText kColumnList = choice_text::List(kColumnChoiceCount, [](TChoiceText& t, size_t at, size_t i) {
  return choice_text::AppendDecimal(t, at, kColumnChoices[i]);
});  // "16, 20 or 40"
constexpr TChoiceText kRowList = choice_text::List(kRowChoiceCount, [](TChoiceText& t, size_t at, size_t i) {
  return choice_text::AppendDecimal(t, at, kRowChoices[i]);
});  // "2 or 4"
constexpr TChoiceText kLineSpeedList = choice_text::List(kLineSpeedCount, [](TChoiceText& t, size_t at, size_t i) {
  return choice_text::AppendDecimal(t, at, kLineSpeeds[i]);
});  // "1200, 2400, 4800, 9600 or 19200"
