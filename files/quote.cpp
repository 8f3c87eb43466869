#include "files/quote.h"

#include <cstring>

std::string EscapedBytes(const uint8_t* bytes, size_t count, const char* alsoEscaped) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && !(alsoEscaped && *alsoEscaped && std::strchr(alsoEscaped, c))) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string EscapedText(const std::string& text) {
  return EscapedBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Quoted(const std::string& text) {
  const bool cut = text.size() > kQuotedLimit;
  const size_t shown = cut ? kQuotedLimit : text.size();
  std::string out(1, '\'');
  out += EscapedBytes(reinterpret_cast<const uint8_t*>(text.data()), shown);
  out += cut ? "...'" : "'";
  return out;
}
