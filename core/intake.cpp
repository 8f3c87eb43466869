#include "core/intake.h"

#include "core/bars.h"
#include "core/lcd_state.h"
#include "core/panel_ops.h"

namespace {

// Whole length of each command, opener and command byte included; 0 for an unassigned byte.
struct TCommandLengths {
  uint8_t length[256];
  constexpr TCommandLengths() : length() {
    const char* twoByte = "7CDFHJKLMQRSTVWXhnsv";
    for (const char* c = twoByte; *c; ++c) length[static_cast<uint8_t>(*c)] = 2;
    length['B'] = 3;
    length['P'] = 3;
    length['#'] = 4;
    length['='] = 4;
    length['G'] = 4;
    length['|'] = 6;
    length['N'] = 11;
  }
};
constexpr TCommandLengths kCommands;

void SetCursor(uint8_t col, uint8_t row) {
  LcdState.cursorCol = col;
  LcdState.cursorRow = row;
}

}  // namespace

void AppendPending(TRxPending& pending, uint8_t byte) {
  // A complete command is consumed as its last byte arrives, so a full buffer only happens if the
  // caller appends twice without acting; the surplus byte is dropped rather than overrun the buffer.
  if (pending.count < kLongestCommand) pending.bytes[pending.count++] = byte;
}

uint8_t ActOnPending(TRxPending& pending) {
  if (pending.count == 0) return kResultNone;
  if (pending.bytes[0] != kCommandByte) {
    uint8_t code = pending.bytes[0];
    pending.count = 0;
    WriteChar(code);
    return kResultNone;
  }
  return InterpretCommand(pending);
}

uint8_t IntakeByte(TRxPending& pending, uint8_t byte) {
  AppendPending(pending, byte);
  return ActOnPending(pending);
}

uint8_t InterpretCommand(TRxPending& pending) {
  if (pending.count < 2) return kResultNone;
  const uint8_t command = pending.bytes[1];
  const uint8_t length = kCommands.length[command];
  if (length == 0) {
    pending.count = 0;
    return kResultNone;
  }
  if (command == '#' || command == '=' || command == '|') UpdateCursor(true);
  if (pending.count < length) return kResultNone;

  const uint8_t* arg = &pending.bytes[2];
  uint8_t result = kResultNone;
  switch (command) {
    case '#':
      DrawLargeDigit(arg[0], arg[1]);
      break;
    case '=':
      DrawVerticalBar(arg[0], arg[1]);
      break;
    case '|':
      DrawHorizontalBar(arg[0], arg[1], arg[2], arg[3]);
      break;
    case '7':
      result = 5;
      break;
    case 'B':
      LcdState.backlight = true;
      UpdateStatusTexts();
      result = kResultStatus;
      break;
    case 'F':
      LcdState.backlight = false;
      UpdateStatusTexts();
      result = kResultStatus;
      break;
    case 'P':
      LcdState.contrast = arg[0];
      UpdateStatusTexts();
      result = kResultStatus;
      break;
    case 'V':
      LcdState.gpo = false;
      UpdateStatusTexts();
      result = kResultStatus;
      break;
    case 'W':
      LcdState.gpo = true;
      UpdateStatusTexts();
      result = kResultStatus;
      break;
    case 'C':
      LcdState.lineWrap = true;
      break;
    case 'D':
      LcdState.lineWrap = false;
      break;
    case 'Q':
      LcdState.autoScroll = true;
      break;
    case 'R':
      LcdState.autoScroll = false;
      break;
    case 'J':
      LcdState.underlineCursor = true;
      break;
    case 'K':
      UpdateCursor(true);
      LcdState.underlineCursor = false;
      break;
    case 'S':
      LcdState.blockCursor = true;
      break;
    case 'T':
      UpdateCursor(true);
      LcdState.blockCursor = false;
      break;
    case 'G': {
      UpdateCursor(true);
      uint8_t col = arg[0];
      uint8_t row = arg[1];
      if (col == 0 || col > LcdState.columns) col = 1;
      if (row == 0 || row > LcdState.rows) row = 1;
      SetCursor(col, row);
      break;
    }
    case 'H':
      UpdateCursor(true);
      SetCursor(1, 1);
      break;
    case 'L':
      UpdateCursor(true);
      CursorBack();
      break;
    case 'M':
      CursorForward();
      break;
    case 'X':
      ClearDisplay();
      SetCursor(1, 1);
      break;
    case 'N':
      DefineUserGlyph(arg[0], &arg[1]);
      RedrawDisplay();
      break;
    case 'h':
      LoadHBarGlyphs();
      RedrawDisplay();
      break;
    case 'n':
      LoadBigDigitGlyphs();
      RedrawDisplay();
      break;
    case 's':
      LoadVBarGlyphs(false);
      RedrawDisplay();
      break;
    case 'v':
      LoadVBarGlyphs(true);
      RedrawDisplay();
      break;
  }
  pending.count = 0;
  return result;
}
