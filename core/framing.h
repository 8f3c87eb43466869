// How the module divides its input into units: a command is 0xFE, a command byte and as many argument
// bytes as the command set gives it (a command byte the set does not know ends it at two: it is dropped);
// the extended set's clear byte is a command of one byte; every other byte is text, and a run of text up to
// the next command is one unit. The intake carries commands out by this rule; the stream decoder's lines
// and the web page's command steps divide the stream by it.
#pragma once
#include <cstdint>

#include "core/commands.h"
#include "core/intake.h"

// Whole length of each command byte in each command set, taken from the command table at compile time
// (the names stay out of the program); 0 for a byte that set does not know.
struct TCommandLengths {
  uint8_t entry[256];  // 1 + index into kCommandTable, 0 for no entry
  uint8_t length[kCommandCount][3];
  constexpr TCommandLengths() : entry(), length() {
    for (uint8_t i = 0; i < kCommandCount; ++i) {
      const TCommandInfo& info = kCommandTable[i];
      entry[info.byte] = static_cast<uint8_t>(i + 1);
      for (uint8_t set = 0; set < 3; ++set) length[i][set] = CommandLength(info, static_cast<TCommandSet>(set));
    }
  }
  constexpr uint8_t Of(uint8_t command, TCommandSet set) const {
    return entry[command] == 0 ? 0 : length[entry[command] - 1][static_cast<uint8_t>(set)];
  }
};
inline constexpr TCommandLengths kCommandLengths;
static_assert(kCommandLengths.Of('N', TCommandSet::Standard) == kLongestCommand);
static_assert(kCommandLengths.Of('W', TCommandSet::Numbered) == 3 && kCommandLengths.Of(0x99, TCommandSet::Standard) == 0);

// Whether the command whose first count bytes have come (0xFE, its command byte, its arguments) is whole.
constexpr bool CommandWhole(uint8_t count, uint8_t command, TCommandSet set) {
  const uint8_t length = kCommandLengths.Of(command, set);
  return count >= 2 && (length == 0 || count >= length);
}

enum class TByteRole : uint8_t {
  Text,    // a character between commands
  Single,  // the extended set's clear byte between commands: a command of one byte
  Opener,  // 0xFE between commands: a command begins
  Inside,  // a byte of a command that wants more
  Last,    // a command's last byte: it is carried out (or dropped) as it comes
};

// The role of the next byte, after count bytes of a command (0: between commands) held in received.
constexpr TByteRole NextByteRole(const uint8_t* received, uint8_t count, uint8_t byte, TCommandSet set) {
  if (count == 0) {
    if (byte == kCommandByte) return TByteRole::Opener;
    return byte == kExtendedClearByte && set != TCommandSet::Standard ? TByteRole::Single : TByteRole::Text;
  }
  const uint8_t command = count == 1 ? byte : received[1];
  return CommandWhole(static_cast<uint8_t>(count + 1), command, set) ? TByteRole::Last : TByteRole::Inside;
}

// Whether a byte of that role begins a unit, after a byte of role before (Last where a unit ended, as at
// the stream's start); and whether it ends one (a run of text ends only where the next unit begins).
constexpr bool BeginsUnit(TByteRole role, TByteRole before) {
  return role == TByteRole::Opener || role == TByteRole::Single || (role == TByteRole::Text && before != TByteRole::Text);
}
constexpr bool EndsUnit(TByteRole role) { return role == TByteRole::Last || role == TByteRole::Single; }
