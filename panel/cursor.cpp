// The underline and the blinking block cursor.
#include "core/lcd_state.h"
#include "panel/video.h"

void UpdateCursor(bool hide) {
  if (hide) {
    PanelState.blinkPhase = kBlinkHiddenHalf;
  } else {
    ReadBlinkClock();
  }

  // The cell spans (x + 2, y + 2) to (x + 11, y + 17).
  const uint16_t x = static_cast<uint16_t>(kCellPitchX * LcdState.cursorCol - 1);
  const uint16_t y = static_cast<uint16_t>(kCellPitchY * LcdState.cursorRow - 7);

  // A hide paints the strip in the glass colour, erasing whatever dots of the character lie in it.
  if (LcdState.underlineCursor) {
    SettleCell(LcdState.cursorCol, LcdState.cursorRow);
    SetFillColour(hide ? PanelState.lcdBackground : clBlack);
    FillRectangle(x + 2, y + 15, x + 11, y + 17);
    MarkCellDamaged(LcdState.cursorCol, LcdState.cursorRow);
  }

  SetFillColour(clBlack);
  if (PanelState.blinkPhase < kBlinkHiddenHalf) {
    if (!PanelState.blockShown) {
      PanelState.blockShown = true;
      if (LcdState.blockCursor) {
        SettleCell(LcdState.cursorCol, LcdState.cursorRow);
        FillRectangle(x + 2, y + 2, x + 11, y + 15);
        MarkCellDamaged(LcdState.cursorCol, LcdState.cursorRow);
      }
    }
  } else if (PanelState.blockShown) {
    PanelState.blockShown = false;
    if (LcdState.blockCursor) {
      DrawCell(LcdState.cursorCol, LcdState.cursorRow,
               LcdState.displayMemory[MemoryIndex(LcdState.cursorCol, LcdState.cursorRow)]);
    }
  }
}
