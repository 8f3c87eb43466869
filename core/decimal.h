// Whole decimal numbers as every program reads them (options, switches, control commands, listen ports,
// recordings): digits only, no sign, blank or exponent, no leading zero except "0" itself, and a bound that
// the caller states. One grammar, so that "02" or "007" means the same (refused) wherever it is typed.
// Freestanding (the DOS program's switches read it too): header only, no division at run time.
#pragma once
#include <cstddef>
#include <cstdint>

// text[0] to text[length - 1] as a whole number from 0 to limit: true with value set, or false with value
// untouched. TNumber is unsigned; a number beyond what it holds is refused, never wrapped.
template <typename TNumber>
constexpr bool ParseWholeNumber(const char* text, size_t length, TNumber limit, TNumber& value) {
  static_assert(TNumber(0) < TNumber(-1), "an unsigned type");
  if (length == 0 || (length > 1 && text[0] == '0')) return false;
  constexpr TNumber kMost = TNumber(-1);
  TNumber n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const TNumber digit = static_cast<TNumber>(text[i] - '0');
    if (n > kMost / 10 || static_cast<TNumber>(n * 10) > kMost - digit) return false;
    n = static_cast<TNumber>(n * 10 + digit);
    if (n > limit) return false;
  }
  value = n;
  return true;
}

#if __STDC_HOSTED__
#include <cstdlib>
#include <string>

// The same over a whole string (a NUL inside it is no digit, so it is refused).
inline bool ParseWholeNumber(const std::string& text, uint64_t limit, uint64_t& value) {
  return ParseWholeNumber(text.data(), text.size(), limit, value);
}

// Seconds or a speed: a whole number of the grammar above, then, if any, a point and one or more digits
// ("0.5", "2", "86400"; not ".5", "2.", "02", "1e3"), from least to most.
inline bool ParseDecimalFraction(const std::string& text, double least, double most, double& value) {
  const size_t point = text.find('.');
  uint64_t whole = 0;
  if (!ParseWholeNumber(text.data(), point == std::string::npos ? text.size() : point, UINT64_MAX, whole)) return false;
  if (point != std::string::npos) {
    if (point + 1 == text.size()) return false;
    for (size_t i = point + 1; i < text.size(); ++i)
      if (text[i] < '0' || text[i] > '9') return false;
  }
  const double parsed = std::strtod(text.c_str(), nullptr);
  if (parsed < least || parsed > most) return false;
  value = parsed;
  return true;
}
#endif
