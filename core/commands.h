// The module's command set as one table: every command byte, its character, its whole length in each
// command set and a short name. The intake frames commands with it; the stream decoder names them with it.
#pragma once
#include <cstdint>

// The command set the intake follows. Standard: the module's 27 commands. Extended: those plus the
// commands of the later modules (an option, off by default). Numbered: extended, and FE 56 / FE 57 take an
// output number (a module with several general-purpose outputs).
enum class TCommandSet : uint8_t { Standard, Extended, Numbered };

struct TCommandInfo {
  uint8_t byte;           // the command byte, after 0xFE
  char letter;            // the byte as a printable character, or 0 when it is none
  uint8_t length;         // whole length in the standard set, 0xFE and command byte included; 0: unassigned
  uint8_t extendedLength; // whole length in the extended set; 0: unassigned there too
  uint8_t numberedLength; // whole length in the extended set with numbered outputs
  uint8_t replyBytes;     // reply bytes the command sends back (in every set that knows it)
  const char* name;
};

inline constexpr TCommandInfo kCommandTable[] = {
    {0x23, '#', 4, 4, 4, 0, "large digit"},
    {0x37, '7', 2, 2, 2, 1, "reply"},
    {0x3D, '=', 4, 4, 4, 0, "vertical bar"},
    {0x42, 'B', 3, 3, 3, 0, "backlight on"},
    {0x43, 'C', 2, 2, 2, 0, "line wrap on"},
    {0x44, 'D', 2, 2, 2, 0, "line wrap off"},
    {0x46, 'F', 2, 2, 2, 0, "backlight off"},
    {0x47, 'G', 4, 4, 4, 0, "set position"},
    {0x48, 'H', 2, 2, 2, 0, "home"},
    {0x4A, 'J', 2, 2, 2, 0, "underline cursor on"},
    {0x4B, 'K', 2, 2, 2, 0, "underline cursor off"},
    {0x4C, 'L', 2, 2, 2, 0, "cursor back"},
    {0x4D, 'M', 2, 2, 2, 0, "cursor forward"},
    {0x4E, 'N', 11, 11, 11, 0, "define user glyph"},
    {0x50, 'P', 3, 3, 3, 0, "contrast"},
    {0x51, 'Q', 2, 2, 2, 0, "auto scroll on"},
    {0x52, 'R', 2, 2, 2, 0, "auto scroll off"},
    {0x53, 'S', 2, 2, 2, 0, "block cursor on"},
    {0x54, 'T', 2, 2, 2, 0, "block cursor off"},
    {0x56, 'V', 2, 2, 3, 0, "GPO off"},
    {0x57, 'W', 2, 2, 3, 0, "GPO on"},
    {0x58, 'X', 2, 2, 2, 0, "clear display"},
    {0x68, 'h', 2, 2, 2, 0, "load horizontal-bar glyphs"},
    {0x6E, 'n', 2, 2, 2, 0, "load large-digit glyphs"},
    {0x73, 's', 2, 2, 2, 0, "load narrow vertical-bar glyphs"},
    {0x76, 'v', 2, 2, 2, 0, "load wide vertical-bar glyphs"},
    {0x7C, '|', 6, 6, 6, 0, "horizontal bar"},
    // Known only to the extended set.
    {0x26, '&', 0, 2, 2, 1, "poll held key"},
    {0x35, '5', 0, 2, 2, 2, "serial number"},
    {0x36, '6', 0, 2, 2, 1, "firmware version"},
    {0x41, 'A', 0, 2, 2, 0, "keys sent as pressed"},
    {0x45, 'E', 0, 2, 2, 0, "clear held keys"},
    {0x4F, 'O', 0, 2, 2, 0, "keys held until polled"},
    {0x55, 'U', 0, 3, 3, 0, "key debounce"},
    {0x7E, '~', 0, 3, 3, 0, "key auto-repeat"},
    {0x99, 0, 0, 3, 3, 0, "backlight brightness"},
    {0xC0, 0, 0, 4, 4, 0, "output PWM"},
};
inline constexpr uint8_t kCommandCount = sizeof kCommandTable / sizeof kCommandTable[0];

// The text byte that the extended set takes as "clear the display" (form feed); text in the standard set.
inline constexpr uint8_t kExtendedClearByte = 0x0C;

// The table's entry for a command byte, or null when no command set knows it.
constexpr const TCommandInfo* FindCommandInfo(uint8_t byte) {
  for (const TCommandInfo& info : kCommandTable)
    if (info.byte == byte) return &info;
  return nullptr;
}

// Whole length of a command in one set; 0 when that set does not know the byte.
constexpr uint8_t CommandLength(const TCommandInfo& info, TCommandSet set) {
  return set == TCommandSet::Standard  ? info.length
         : set == TCommandSet::Extended ? info.extendedLength
                                        : info.numberedLength;
}
constexpr uint8_t CommandLength(uint8_t byte, TCommandSet set) {
  const TCommandInfo* info = FindCommandInfo(byte);
  return info ? CommandLength(*info, set) : 0;
}
