// Builders of host byte streams for tests: a command with its argument bytes, a cursor move, and a
// run of character codes.
#pragma once
#include <initializer_list>
#include <string>

namespace glimr_test {

inline std::string Cmd(char command, std::initializer_list<int> args = {}) {
  std::string s = "\xFE";
  s += command;
  for (int a : args) s += static_cast<char>(a);
  return s;
}

inline std::string Goto(int col, int row) { return Cmd('G', {col, row}); }

// Every code from `from` to `to`, leaving out the command byte, which would open a command.
inline std::string Codes(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c)
    if (c != 0xFE) s += static_cast<char>(c);
  return s;
}

}  // namespace glimr_test
