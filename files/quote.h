// Text from outside (an argument, a file name, a line of a file) made safe to print: a byte outside
// printable ASCII cannot move the terminal's cursor, change its title or cut the message short, and a
// huge argument does not fill the screen. Shared by every program's messages and by the decoder's text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// How many characters of a quoted argument or line a message shows at most before "...".
constexpr size_t kQuotedLimit = 80;

// Every byte outside 0x20..0x7E, and each byte of alsoEscaped, as \xNN (upper-case hex).
std::string EscapedBytes(const uint8_t* bytes, size_t count, const char* alsoEscaped = "");
std::string EscapedText(const std::string& text);

// 'text' for a message: escaped, and cut with "..." where more than kQuotedLimit characters would show.
std::string Quoted(const std::string& text);
