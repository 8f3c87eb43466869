/*
 * Turns arbitrary bytes into printable ASCII; Quoted passes its text through EscapedBytes one byte
 * at a time, so its cut never splits an escape.
 */
#include "files/quote.h"

#include <cstring>

std::string EscapedBytes(const uint8_t* bytes, size_t count, const char* alsoEscaped) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    // The range test comes first, so strchr never gets a zero byte, which would match the list's
    // terminator.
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
  // Cut by what is shown: a run of escaped bytes is four characters a byte.
  std::string out(1, '\'');
  size_t shown = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string piece = EscapedBytes(reinterpret_cast<const uint8_t*>(text.data()) + i, 1);
    // With 78 characters shown, an escaped byte would make 82 and is cut, while a plain one still
    // fits.
    if (shown + piece.size() > kQuotedLimit) {
      out += "...'";
      return out;
    }
    out += piece;
    shown += piece.size();
  }
  out += '\'';
  return out;
}
