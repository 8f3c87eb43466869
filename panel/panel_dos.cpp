// The DOS program's side of the panel: adapter check, graphics mode, its colours and the blink
// taken from the DOS clock.
#include "dos/machine.h"
#include "panel/video.h"
#include "raster/vga/vga.h"

namespace {

// Both bits set: the machine started in the monochrome text mode.
constexpr uint16_t kMonochromeStartBits = 0x0030;

constexpr TColour kColourGlass = 10;
constexpr TColour kMonochromeGlass = 11;
constexpr TColour kColourFrame = 7;
constexpr TColour kMonochromeFrame = 13;
constexpr TColour kLitDots = 0;
constexpr uint8_t kTextRows = 30;

uint8_t ClockHundredths() { return GetDosTime().hundredths; }

}  // namespace

void InitPanel() {
  PanelState.colourAdapter = (EquipmentWord() & kMonochromeStartBits) != kMonochromeStartBits;
  if (!VgaPresent()) {
    WriteStandardOutput("EGA/VGA Video Adapter Not Detected.\r\n");
    ExitProgram(0);
  }
  EnterGraphics();
  PanelState.textRowLimit = kTextRows;
  PanelState.lcdBackground = PanelState.colourAdapter ? kColourGlass : kMonochromeGlass;
  PanelState.frameColour = PanelState.colourAdapter ? kColourFrame : kMonochromeFrame;
  PanelState.surfaceColour = 0;
  PanelState.glassInRedraw = false;
  PanelState.blinkClock = ClockHundredths;
  SetGlyphColours(kLitDots, PanelState.lcdBackground);
}

void DonePanel() { LeaveGraphics(); }
