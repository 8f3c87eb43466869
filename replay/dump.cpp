/*
 * Serializes what a run leaves behind: the global module state plus the counters and bytes in
 * TReplayResult. WriteReplayJson streams its object piece by piece, so the order of the statements
 * and the commas inside their literals are the syntax. Both writers read LcdState, and the JSON
 * one also ExtendedState, KeypadState and CharGen, so they have to run before another start resets
 * the module. Small integers are converted to unsigned first, because a uint8_t would be streamed
 * as a character.
 */
#include "replay/dump.h"

#include <cstdio>
#include <ostream>

#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "glyphs/fonts.h"

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

namespace {

template <typename T>
void JsonArray(std::ostream& out, const T* values, size_t count) {
  out << '[';
  for (size_t i = 0; i < count; ++i) out << (i ? "," : "") << static_cast<unsigned>(values[i]);
  out << ']';
}

const char* Bool(bool b) { return b ? "true" : "false"; }

void WriteExtendedJson(std::ostream& out) {
  const TExtendedState& x = ExtendedState;
  const TKeypadState& k = KeypadState;
  out << ",\n \"extended\":{\"mode\":\"" << (x.commandSet == TCommandSet::Numbered ? "numbered" : "extended")
      << "\",\"outputCount\":" << unsigned(x.outputCount) << ",\"brightness\":" << unsigned(x.brightness)
      << ",\"outputs\":[";
  for (uint8_t n = 0; n < kMaxOutputs; ++n)
    out << (n ? "," : "") << "{\"on\":" << Bool(x.outputs[n]) << ",\"pwm\":" << unsigned(x.pwm[n]) << '}';
  out << "],\n  \"keypad\":{\"mode\":\""
      << (k.mode == TKeypadMode::HoldUntilPolled ? "hold until polled" : "send as pressed")
      << "\",\"held\":";
  JsonArray(out, k.held, k.heldCount);
  // The two braces close keypad and extended; WriteReplayJson closes the outer object.
  out << ",\"lostKeys\":" << k.lostKeys << ",\"debounce\":" << unsigned(k.debounce)
      << ",\"autoRepeat\":" << unsigned(k.autoRepeat) << "}}";
}

}  // namespace

void WriteReplayJson(std::ostream& out, const TReplayResult& result) {
  const TLcdState& s = LcdState;
  out << "{\"columns\":" << unsigned(s.columns) << ",\"rows\":" << unsigned(s.rows) << ",\"cursor\":["
      << unsigned(s.cursorCol) << ',' << unsigned(s.cursorRow) << "],\n";
  out << " \"flags\":{\"lineWrap\":" << Bool(s.lineWrap) << ",\"autoScroll\":" << Bool(s.autoScroll)
      << ",\"underlineCursor\":" << Bool(s.underlineCursor) << ",\"blockCursor\":" << Bool(s.blockCursor)
      << ",\"backlight\":" << Bool(s.backlight) << ",\"gpo\":" << Bool(s.gpo) << "},\n";
  out << " \"contrast\":" << unsigned(s.contrast) << ",\"status\":[" << JsonString(s.backlightText) << ','
      << JsonString(s.contrastText) << ',' << JsonString(s.gpoText) << "],\n";
  out << " \"display\":[";
  for (uint8_t r = 1; r <= s.rows; ++r) {
    out << (r > 1 ? ",\n  " : "\n  ") << '[';
    for (uint8_t c = 1; c <= s.columns; ++c)
      out << (c > 1 ? "," : "") << unsigned(s.displayMemory[MemoryIndex(c, r)]);
    out << ']';
  }
  out << "],\n \"memory\":";
  // The whole memory in storage order, whatever the geometry; display above picks the visible
  // cells through MemoryIndex.
  JsonArray(out, s.displayMemory, kMemorySize);
  out << ",\n \"glyphs\":[";
  for (uint8_t slot = 0; slot < 8; ++slot) {
    out << (slot ? ",\n  " : "\n  ");
    JsonArray(out, CharGen[slot].rows, 8);
  }
  out << "],\n \"pending\":";
  JsonArray(out, result.pending.bytes, result.pending.count);
  out << ",\"replies\":";
  JsonArray(out, result.replies.data(), result.replies.size());
  // Written only when replies were dropped, so a reader has to take a missing key as zero.
  if (result.repliesNotKept) out << ",\"repliesNotKept\":" << result.repliesNotKept;
  out << ",\"statusChanges\":" << result.statusChanges;
  if (ExtendedModeOn()) WriteExtendedJson(out);
  out << "}\n";
}

char ReplayTextChar(uint8_t code) {
  // The order of the tests matters: codes 0 to 7 would otherwise turn into blanks below, and FF
  // into '?'. For example 03 gives '*', 90 a blank, A1 '?' and 41 'A'.
  if (code < 8) return '*';
  if (code == 0xFF) return '#';
  if (code <= 0x20 || (code >= 0x80 && code <= 0xA0)) return ' ';
  if (code == 0x5C || code >= 0x7E) return '?';
  return static_cast<char>(code);
}

void WriteReplayText(std::ostream& out) {
  const TLcdState& s = LcdState;
  for (uint8_t r = 1; r <= s.rows; ++r) {
    std::string line;
    // Trailing blanks stay, so each line is exactly s.columns characters long.
    for (uint8_t c = 1; c <= s.columns; ++c) line += ReplayTextChar(s.displayMemory[MemoryIndex(c, r)]);
    out << line << '\n';
  }
}

