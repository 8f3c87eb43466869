// The cross-check drawing as a real-mode program: draws, then keeps the screen until a key (or
// about half a minute) so the test can take its picture, and restores the text mode.
#include "core/lcd_state.h"
#include "dos/machine.h"
#include "panel/dos_screen.h"
#include "tests/dosbox_vga/scene.h"

int main() {
  InitModule();
  if (!DrawCrossCheckScene()) {
    WriteStandardOutput(kNoAdapterMessage);
    WriteStandardOutput("\r\n");
    return 0;
  }
  for (uint16_t waited = 0; waited < 600 && !KeyWaiting(); ++waited) DelayMs(50);
  if (KeyWaiting()) (void)ReadKey();
  DonePanel();
  return 0;
}
