#include "core/intake.h"

#include "core/bars.h"
#include "core/commands.h"
#include "core/extended.h"
#include "core/lcd_state.h"
#include "core/panel_ops.h"

namespace {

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
constexpr TCommandLengths kCommands;
static_assert(kCommands.Of('N', TCommandSet::Standard) == kLongestCommand);
static_assert(kCommands.Of('W', TCommandSet::Numbered) == 3 && kCommands.Of(0x99, TCommandSet::Standard) == 0);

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

TIntakeResult ActOnPending(TRxPending& pending) {
  if (pending.count == 0) return kIntakeNothing;
  if (pending.bytes[0] != kCommandByte) {
    uint8_t code = pending.bytes[0];
    pending.count = 0;
    if (code == kExtendedClearByte && ExtendedModeOn()) {
      ClearDisplay();  // as FE X does
      SetCursor(1, 1);
    } else {
      WriteChar(code);
    }
    return kIntakeNothing;
  }
  return InterpretCommand(pending);
}

TIntakeResult IntakeByte(TRxPending& pending, uint8_t byte) {
  AppendPending(pending, byte);
  return ActOnPending(pending);
}

TIntakeResult InterpretCommand(TRxPending& pending) {
  if (pending.count < 2) return kIntakeNothing;
  const uint8_t command = pending.bytes[1];
  const TCommandSet set = ExtendedState.commandSet;
  const uint8_t length = kCommands.Of(command, set);
  if (length == 0) {
    pending.count = 0;
    return kIntakeNothing;
  }
  if (command == '#' || command == '=' || command == '|') UpdateCursor(true);
  if (pending.count < length) return kIntakeNothing;

  const uint8_t* arg = &pending.bytes[2];
  TIntakeResult result = kIntakeNothing;
  // The extended set's own commands, and the output commands, which it keeps per output.
  const bool extendedCommand = set != TCommandSet::Standard && (kCommands.Of(command, TCommandSet::Standard) == 0 ||
                                                                 command == 'V' || command == 'W');
  if (extendedCommand) {
    result = InterpretExtended(command, arg);
    pending.count = 0;
    return result;
  }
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
      result = IntakeReply(ModuleOptions.typeCode);
      break;
    case 'B':
      LcdState.backlight = true;
      ExtendedState.brightnessShown = false;
      UpdateStatusTexts();
      result = kIntakeStatus;
      break;
    case 'F':
      LcdState.backlight = false;
      ExtendedState.brightnessShown = false;
      UpdateStatusTexts();
      result = kIntakeStatus;
      break;
    case 'P':
      LcdState.contrast = arg[0];
      UpdateStatusTexts();
      result = kIntakeStatus;
      break;
    case 'V':
      LcdState.gpo = false;
      UpdateStatusTexts();
      result = kIntakeStatus;
      break;
    case 'W':
      LcdState.gpo = true;
      UpdateStatusTexts();
      result = kIntakeStatus;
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
