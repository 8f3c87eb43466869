// VGA forms of the raster primitives. Each primitive leaves Bit Mask FFh and write mode 0 behind,
// the state the BIOS and every other user of the screen expect; the other graphics-controller
// registers keep their mode-12h defaults (all planes, no rotate, replace).
#include "raster/vga/vga.h"

#include "dos/machine.h"
#include "glyphs/fonts.h"

uint8_t SavedVideoMode;
uint8_t FillColour;
uint8_t LitColour;
uint8_t UnlitColour;

namespace {

void SetRegister(uint8_t index, uint8_t value) {
  OutWord(kGraphicsControllerPort, static_cast<uint16_t>(index | (value << 8)));
}

void RestoreRegisters() {
  SetRegister(kBitMaskIndex, 0xFF);
  SetRegister(kModeIndex, 0x00);
}

// The read loads the latches with the old pixels, which the write then merges under its mask.
void LatchAndWrite(TFarSegment video, uint16_t offset, uint8_t value) {
  (void)ReadFarByte(video, offset);
  WriteFarByte(video, offset, value);
}

uint16_t RowOffset(uint16_t y) { return static_cast<uint16_t>(y * kBytesPerScanLine); }

}  // namespace

bool VgaPresent() {
  TRegs regs{};
  regs.ax = 0x1A00;
  CallInterrupt(0x10, regs);
  return LowByte(regs.ax) == 0x1A;
}

void EnterGraphics() {
  TRegs regs{};
  regs.ax = 0x0F00;
  CallInterrupt(0x10, regs);
  SavedVideoMode = LowByte(regs.ax);
  regs = TRegs{};
  regs.ax = kGraphicsMode;
  CallInterrupt(0x10, regs);
}

void LeaveGraphics() {
  TRegs regs{};
  regs.ax = SavedVideoMode;
  CallInterrupt(0x10, regs);
}

void SetGlyphColours(TColour lit, TColour unlit) {
  LitColour = static_cast<uint8_t>(lit);
  UnlitColour = static_cast<uint8_t>(unlit);
}

void SetFillColour(TColour colour) { FillColour = static_cast<uint8_t>(colour); }

void FillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  // Write mode 3: each set bit of the written byte paints its pixel in the Set/Reset colour.
  SetRegister(kSetResetIndex, FillColour);
  SetRegister(kModeIndex, 0x03);
  const uint16_t left = x1 / 8;
  const uint16_t right = x2 / 8;
  const uint8_t leftMask = static_cast<uint8_t>(0xFF >> (x1 % 8));
  const uint8_t rightMask = static_cast<uint8_t>(0xFF << (7 - x2 % 8));
  const uint16_t first = RowOffset(y1);
  const uint16_t last = RowOffset(y2);
  const TFarSegment video = SelectFarSegment(kVideoSegment);
  if (right <= left) {
    const uint8_t mask = leftMask & rightMask;
    for (uint16_t row = first; row <= last; row += kBytesPerScanLine) {
      LatchAndWrite(video, static_cast<uint16_t>(row + right), mask);
    }
  } else {
    for (uint16_t row = first; row <= last; row += kBytesPerScanLine) {
      LatchAndWrite(video, static_cast<uint16_t>(row + left), leftMask);
    }
    for (uint16_t row = first; row <= last; row += kBytesPerScanLine) {
      for (uint16_t col = left + 1; col < right; ++col) {
        LatchAndWrite(video, static_cast<uint16_t>(row + col), 0xFF);
      }
    }
    for (uint16_t row = first; row <= last; row += kBytesPerScanLine) {
      LatchAndWrite(video, static_cast<uint16_t>(row + right), rightMask);
    }
  }
  RestoreRegisters();
}

void PutPixel(uint16_t x, uint16_t y, TColour colour) {
  const uint16_t offset = static_cast<uint16_t>(RowOffset(y) + x / 8);
  // Write mode 2: the colour goes to the pixels the Bit Mask selects, the rest keep the latches.
  SetRegister(kBitMaskIndex, static_cast<uint8_t>(1 << (7 - x % 8)));
  SetRegister(kModeIndex, 0x02);
  LatchAndWrite(SelectFarSegment(kVideoSegment), offset, static_cast<uint8_t>(colour));
  RestoreRegisters();
}

namespace {

// One byte of a dot row, on both of its scan lines: the lit pixels, then the unlit ones, each
// under its Bit Mask (already combined with the register index for the one word write). Both scan
// lines are written from the latches of the upper one, so in the lower line the pixels of the
// byte outside the cell take the upper line's values. A colour with no pixel in the byte is not
// written: the other colour's writes alone leave the same pixels (they copy the outside pixels to
// the lower line just as well), with half the accesses.
[[gnu::always_inline]] inline void PaintCellByte(TFarSegment video, uint16_t at, uint16_t litMaskWord, uint16_t unlitMaskWord,
                                                 uint8_t litColour, uint8_t unlitColour) {
  const uint16_t below = static_cast<uint16_t>(at + kBytesPerScanLine);
  constexpr uint16_t kNoPixels = 0xFF00;
  if ((litMaskWord & kNoPixels) != 0) {
    (void)ReadFarByte(video, at);
    OutWord(kGraphicsControllerPort, litMaskWord);
    WriteFarByte(video, at, litColour);
    WriteFarByte(video, below, litColour);
  }
  if ((unlitMaskWord & kNoPixels) != 0) {
    (void)ReadFarByte(video, at);
    OutWord(kGraphicsControllerPort, unlitMaskWord);
    WriteFarByte(video, at, unlitColour);
    WriteFarByte(video, below, unlitColour);
  }
}

// Colours that differ in planes where the unlit colour is set in some and the lit one in others:
// each colour written under its own mask.
void DrawTwoColourCell(uint16_t x, uint16_t y, uint8_t code) {
  const uint8_t shift = static_cast<uint8_t>(x % 8);
  uint16_t offset = static_cast<uint16_t>(RowOffset(y) + x / 8);
  const uint16_t cellMask = static_cast<uint16_t>(0xFFC0u >> shift);
  // Copies the colours cannot change while the accesses run, so they stay in registers.
  const uint8_t litColour = LitColour;
  const uint8_t unlitColour = UnlitColour;
  const TGlyphRow* rows = CharGen[code].rows;
  SetRegister(kModeIndex, 0x02);
  const TFarSegment video = SelectFarSegment(kVideoSegment);
  for (uint8_t r = 0; r < 8; ++r) {
    const uint16_t lit = static_cast<uint16_t>(rows[r] >> shift);
    const uint16_t unlit = static_cast<uint16_t>(~lit & cellMask);
    PaintCellByte(video, offset, static_cast<uint16_t>((lit & 0xFF00) | kBitMaskIndex),
                  static_cast<uint16_t>((unlit & 0xFF00) | kBitMaskIndex), litColour, unlitColour);
    PaintCellByte(video, static_cast<uint16_t>(offset + 1), static_cast<uint16_t>((lit << 8) | kBitMaskIndex),
                  static_cast<uint16_t>((unlit << 8) | kBitMaskIndex), litColour, unlitColour);
    offset = static_cast<uint16_t>(offset + 2 * kBytesPerScanLine);
  }
  RestoreRegisters();
}

}  // namespace

// Both colours in one write per byte and scan line when they allow it (the program's black on
// green or cyan does): in write mode 0, Set/Reset gives the planes in which the colours agree their
// common value, and the written byte the others, which are all set in one colour and clear in the
// other; the Bit Mask keeps the pixels outside the cell, from the latches as ever.
void DrawGlyphCell(uint16_t x, uint16_t y, uint8_t code) {
  const uint8_t differ = static_cast<uint8_t>((LitColour ^ UnlitColour) & 0x0F);
  const bool unlitSetsThem = (UnlitColour & differ) == differ;
  if (!unlitSetsThem && (LitColour & differ) != differ) {
    DrawTwoColourCell(x, y, code);
    return;
  }
  const uint8_t shift = static_cast<uint8_t>(x % 8);
  const uint16_t cellMask = static_cast<uint16_t>(0xFFC0u >> shift);
  const uint16_t invert = unlitSetsThem ? 0xFFFF : 0x0000;  // the byte written: unlit or lit pixels
  const TGlyphRow* rows = CharGen[code].rows;
  SetRegister(kModeIndex, 0x00);
  SetRegister(kSetResetIndex, static_cast<uint8_t>(LitColour & UnlitColour));
  SetRegister(kEnableSetResetIndex, static_cast<uint8_t>(~differ & 0x0F));
  const TFarSegment video = SelectFarSegment(kVideoSegment);
  // The left byte of every dot row, then the right one: the Bit Mask is the cell's part of the byte.
  for (uint8_t half = 0; half < 2; ++half) {
    const uint8_t byteShift = half == 0 ? 8 : 0;
    SetRegister(kBitMaskIndex, static_cast<uint8_t>(cellMask >> byteShift));
    uint16_t at = static_cast<uint16_t>(RowOffset(y) + x / 8 + half);
    for (uint8_t r = 0; r < 8; ++r) {
      const uint8_t data = static_cast<uint8_t>((((rows[r] >> shift) ^ invert) & cellMask) >> byteShift);
      (void)ReadFarByte(video, at);
      WriteFarByte(video, at, data);
      WriteFarByte(video, static_cast<uint16_t>(at + kBytesPerScanLine), data);
      at = static_cast<uint16_t>(at + 2 * kBytesPerScanLine);
    }
  }
  SetRegister(kEnableSetResetIndex, 0x00);
  SetRegister(kBitMaskIndex, 0xFF);
}
