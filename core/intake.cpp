/*
 * Turns received bytes into display changes, replies and status results. IntakeByte appends a byte
 * to the caller's pending buffer and ActOnPending either consumes it as text at once or hands the
 * buffer to InterpretCommand, which waits until the command is whole. Resetting pending.count
 * marks the end of a unit, and ExtendedState.commandSet decides how long each command is.
 */
#include "core/intake.h"

#include "core/bars.h"
#include "core/commands.h"
#include "core/extended.h"
#include "core/framing.h"
#include "core/lcd_state.h"
#include "core/panel_ops.h"

namespace {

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
    // The whole buffer is emptied though one byte is used, so a caller must act after each append
    // or lose text that follows.
    pending.count = 0;
    // Count 0 asks for the role of a byte between commands; 0xFE was ruled out above, leaving
    // clear byte or text.
    if (NextByteRole(pending.bytes, 0, code, ExtendedState.commandSet) == TByteRole::Single) {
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
  const uint8_t length = kCommandLengths.Of(command, set);
  // An unknown command ends at two bytes, so whatever follows it is taken as text.
  if (length == 0) {
    pending.count = 0;
    return kIntakeNothing;
  }
  // Comes before the completeness test, so it runs from the command byte on, at every pass while
  // arguments are awaited, and before the drawing moves the cursor.
  if (command == '#' || command == '=' || command == '|') UpdateCursor(true);
  if (!CommandWhole(pending.count, command, set)) return kIntakeNothing;

  const uint8_t* arg = &pending.bytes[2];
  TIntakeResult result = kIntakeNothing;
  // The extended set's own commands, and the output commands, which it keeps per output.
  const bool extendedCommand = set != TCommandSet::Standard && (kCommandLengths.Of(command, TCommandSet::Standard) == 0 ||
                                                                 command == 'V' || command == 'W');
  // Outside the standard set V and W leave here, so their cases in the switch serve the standard
  // set only.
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
      // Must be cleared before UpdateStatusTexts, which would otherwise keep showing a nonzero
      // brightness number instead of On.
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
      // Runs while the style is still on; after the next line UpdateCursor would find it already
      // off. The block cursor below keeps the same order.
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
      // Column and row are corrected separately: on 20 x 4, position 25, 3 becomes 1, 3.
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
      // arg[0] is the slot and arg[1] to arg[8] are the rows, which makes this the longest command
      // at 11 bytes. The redraw lets cells already on the panel take the new shape, as after the
      // glyph loads below.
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
  // Reached by every command of the switch; without it the next byte would be appended to a
  // finished command and run it again.
  pending.count = 0;
  return result;
}
