// The raster primitives in VGA planar memory (BIOS mode 12h, 640 x 480, 16 colours) plus adapter
// detection, mode entry and exit and the glyph colours. Reaches the PC only through dos/machine.h.
#pragma once
#include <cstdint>

#include "raster/graph_de.h"  // SetFillColour, FillRectangle, PutPixel, DrawGlyphCell

constexpr uint8_t kGraphicsMode = 0x12;
constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint16_t kBytesPerScanLine = 80;

// Graphics controller: one 16-bit write to the index port, index in the low byte, value in the high.
constexpr uint16_t kGraphicsControllerPort = 0x3CE;
constexpr uint8_t kSetResetIndex = 0x00;
constexpr uint8_t kEnableSetResetIndex = 0x01;
constexpr uint8_t kModeIndex = 0x05;
constexpr uint8_t kBitMaskIndex = 0x08;

extern uint8_t SavedVideoMode;  // BIOS mode in force before EnterGraphics
extern uint8_t FillColour;
extern uint8_t LitColour;
extern uint8_t UnlitColour;

// True when the BIOS answers the display combination query (int 10h AX = 1A00h) with AL = 1Ah.
bool VgaPresent();
void EnterGraphics();  // saves the current mode, then sets mode 12h (the BIOS clears the screen)
void LeaveGraphics();  // sets the mode saved by EnterGraphics
void SetGlyphColours(TColour lit, TColour unlit);
