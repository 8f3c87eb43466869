#include "core/choices.h"

namespace {

template <typename T, size_t N>
int IndexIn(const T (&values)[N], uint32_t value) {
  for (size_t i = 0; i < N; ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

// Plain decimal of one to three digits without a leading zero, from text up to (not including) end.
bool ParseSmallDecimal(const char* text, const char* end, uint32_t& value) {
  const long length = end - text;
  if (length < 1 || length > 3 || (length > 1 && text[0] == '0')) return false;
  value = 0;
  for (const char* p = text; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
  }
  return true;
}

}  // namespace

int ColumnChoiceIndex(uint8_t columns) { return IndexIn(kColumnChoices, columns); }
int RowChoiceIndex(uint8_t rows) { return IndexIn(kRowChoices, rows); }
bool ValidGeometry(uint8_t columns, uint8_t rows) { return ColumnChoiceIndex(columns) >= 0 && RowChoiceIndex(rows) >= 0; }
int LineSpeedIndex(uint32_t baud) { return IndexIn(kLineSpeeds, baud); }

bool ParseGeometry(const char* text, TGeometry& geometry) {
  const char* x = text;
  while (*x != '\0' && *x != 'x' && *x != 'X') ++x;
  if (*x == '\0') return false;
  const char* end = x + 1;
  while (*end != '\0') ++end;
  uint32_t columns = 0, rows = 0;
  if (!ParseSmallDecimal(text, x, columns) || !ParseSmallDecimal(x + 1, end, rows)) return false;
  if (columns > 255 || rows > 255 || !ValidGeometry(static_cast<uint8_t>(columns), static_cast<uint8_t>(rows)))
    return false;
  geometry = {static_cast<uint8_t>(columns), static_cast<uint8_t>(rows)};
  return true;
}
