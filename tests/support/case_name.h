// Readable, stable names for the cases of parameterised suites: ctest lists every case by name, and
// a case named by its raw bytes would change at every build. GoogleTest takes letters, digits and
// '_' only; every other character becomes '_'.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace glimr_test {

inline std::string CaseName(std::string text) {
  for (char& c : text) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!word) c = '_';
  }
  return text.empty() ? std::string("none") : text;
}

// The name of a command byte: its character where it is one, else its value in hex.
inline std::string ByteName(int byte) {
  const char c = static_cast<char>(byte);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("x") + kHex[(byte >> 4) & 15] + kHex[byte & 15];
}

// For suites whose cases carry a `name`.
struct TByName {
  template <typename T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace glimr_test
