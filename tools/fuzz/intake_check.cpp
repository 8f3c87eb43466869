#include "tools/fuzz/intake_check.h"

#include "core/choices.h"
#include "core/extended.h"
#include "core/intake.h"
#include "core/lcd_state.h"

bool IntakeInvariantsHold(const TRxPending& pending) {
  if (LcdState.cursorCol < 1 || LcdState.cursorCol > LcdState.columns) return false;
  if (LcdState.cursorRow < 1 || LcdState.cursorRow > LcdState.rows) return false;
  if (pending.count > kLongestCommand) return false;
  // Text is never left waiting: whatever is pending is a command.
  return pending.count == 0 || pending.bytes[0] == kCommandByte;
}

bool CheckIntakeStream(const uint8_t* data, size_t size, size_t* failedAt) {
  if (size == 0) return true;
  const TGeometry g = GeometryAt(data[0] % kGeometryCount);
  // The rest of byte 0 picks the command set: standard, extended, or extended with four numbered outputs.
  const uint8_t set = data[0] / kGeometryCount % 3;
  SetExtendedMode(set != 0, set == 2 ? 4 : 0);
  // As a start does it: ResetModule, then what SetGeometry does to the record.
  InitModule();
  ResetModule();
  LcdState.columns = g.columns;
  LcdState.rows = g.rows;
  ClearDisplay();
  TRxPending pending{};
  for (size_t i = 1; i < size; ++i) {
    const TIntakeResult result = IntakeByte(pending, data[i]);
    if (!IntakeInvariantsHold(pending) || result.replyCount > kMaxReplyBytes) {
      if (failedAt) *failedAt = i;
      return false;
    }
  }
  return true;
}
