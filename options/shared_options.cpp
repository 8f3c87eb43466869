/*
 * Checks option values and lays out help text for the option tables. Each Take function parses
 * into a local or tests the parse first, and stores the result only once it is in range; otherwise
 * it returns through Bad, which builds the message. The two help functions are independent of
 * these and only build strings.
 */
#include "options/shared_options.h"

#include "core/decimal.h"
#include "core/extended.h"
#include "files/quote.h"

namespace {

// "bad --name 'value': expected what".
bool Bad(const TSharedOption& option, const std::string& value, const char* what, std::string& error) {
  // Returning false lets a caller set the message and fail in one statement.
  error = std::string("bad ") + option.name + " " + Quoted(value) + ": expected " + what;
  return false;
}

}  // namespace

bool TakeSizeValue(const std::string& value, TGeometry& geometry, std::string& error) {
  // ParseGeometry gets a C string, which ends at the first NUL: without this test "20x4", a NUL
  // and more text would pass as "20x4".
  if (value.find('\0') == std::string::npos && ParseGeometry(value.c_str(), geometry)) return true;
  return Bad(kSizeOption, value, kGeometryList.text, error);
}

bool TakeOutputsValue(const std::string& value, uint8_t& outputs, std::string& error) {
  uint64_t n = 0;
  // The parser takes only an upper limit, so the lower one is tested here.
  if (!ParseWholeNumber(value, kMaxOutputs, n) || n < kMinNumberedOutputs)
    return Bad(kOutputsOption, value, "a whole number from 2 to 8", error);
  outputs = static_cast<uint8_t>(n);
  return true;
}

bool TakeTypeCodeValue(const std::string& value, uint8_t& typeCode, std::string& error) {
  uint64_t n = 0;
  if (!ParseWholeNumber(value, 255, n)) return Bad(kTypeCodeOption, value, "a whole number from 0 to 255", error);
  typeCode = static_cast<uint8_t>(n);
  return true;
}

bool TakeIdleDropValue(const std::string& value, uint32_t& seconds, std::string& error) {
  uint64_t n = 0;
  // 0 is refused rather than read as "never".
  if (!ParseWholeNumber(value, 86400, n) || n < 1) return Bad(kIdleDropOption, value, "whole seconds from 1 to 86400", error);
  seconds = static_cast<uint32_t>(n);
  return true;
}

std::string HelpSentence(const std::string& phrase) {
  std::string out = phrase;
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out + ".";
}

// With column 20, "--size CxR" is padded from 12 characters to 20; with column 13 it gets two
// blanks and its text starts at 14. Empty text gives an empty string, without the option's name.
std::string HelpItem(const std::string& left, const std::string& text, size_t column, size_t width) {
  std::string prefix = "  " + left;
  if (prefix.size() + 2 <= column) prefix.resize(column, ' ');  // at least two blanks before the text
  else prefix += "  ";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.size();
    if (width > 0 && prefix.size() + (end - at) > width) {
      // The last blank that keeps the line within width; a word longer than the room stays whole.
      const size_t room = width > prefix.size() ? width - prefix.size() : 0;
      // A blank exactly at at + room still fits, since it is not printed: width 20 and a prefix of
      // 10 allow ten characters of text.
      size_t blank = text.rfind(' ', at + room);
      if (blank == std::string::npos || blank <= at) blank = text.find(' ', at);
      end = blank == std::string::npos ? text.size() : blank;
    }
    out += prefix + text.substr(at, end - at) + "\n";
    prefix = std::string(column, ' ');
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return out;
}
