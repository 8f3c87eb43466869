/*
 * Looks user choices up in the shared tables and parses a panel size, accepting only values the
 * tables hold.
 */
#include "core/choices.h"

#include "core/decimal.h"

namespace {

template <typename T, size_t N>
int IndexIn(const T (&values)[N], uint32_t value) {
  for (size_t i = 0; i < N; ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

}  // namespace

int ColumnChoiceIndex(uint8_t columns) { return IndexIn(kColumnChoices, columns); }
int RowChoiceIndex(uint8_t rows) { return IndexIn(kRowChoices, rows); }
bool ValidGeometry(uint8_t columns, uint8_t rows) { return ColumnChoiceIndex(columns) >= 0 && RowChoiceIndex(rows) >= 0; }
int LineSpeedIndex(uint32_t baud) { return IndexIn(kLineSpeeds, baud); }

// Splits at the first x, so "20x4" gives lengths 2 and 1, and a second x fails as a non-digit. The
// 8-bit limit refuses "300x4" instead of wrapping it to 44. geometry is written only on success.
bool ParseGeometry(const char* text, TGeometry& geometry) {
  const char* x = text;
  while (*x != '\0' && *x != 'x' && *x != 'X') ++x;
  if (*x == '\0') return false;
  const char* end = x + 1;
  while (*end != '\0') ++end;
  uint8_t columns = 0, rows = 0;
  if (!ParseWholeNumber(text, static_cast<size_t>(x - text), uint8_t{255}, columns) ||
      !ParseWholeNumber(x + 1, static_cast<size_t>(end - x - 1), uint8_t{255}, rows) || !ValidGeometry(columns, rows))
    return false;
  geometry = {columns, rows};
  return true;
}
