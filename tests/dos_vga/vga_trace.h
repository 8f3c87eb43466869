// The order of the VGA back-end's graphics-controller writes and video-memory accesses, interleaved.
// The test executable is linked with --wrap for OutWord, ReadFarByte and WriteFarByte, so every call
// the drawing code makes passes through here on its way to the PC model.
#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

enum class TVgaAccess : uint8_t { OutWord, Read, Write };

struct TVgaEvent {
  TVgaAccess kind;
  uint16_t where;  // port, or the offset in segment A000h
  uint16_t value;  // the word written to the port, or the byte written to memory (0 for a read)
  bool operator==(const TVgaEvent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TVgaEvent& event);

// Graphics controller register `index` set to `value` (one word to 3CEh).
TVgaEvent Gc(uint8_t index, uint8_t value);
TVgaEvent Rd(uint16_t offset);
TVgaEvent Wr(uint16_t offset, uint8_t value);

// A video-memory write as the hardware takes it: the graphics-controller registers in force and
// the offset whose read last loaded the latches (-1: none since the trace was cleared). Registers
// not written since the trace was cleared are taken as every primitive leaves them (Bit Mask FFh,
// Mode 00h, Set/Reset 0, Enable Set/Reset 0).
struct TVgaWrite {
  uint16_t offset;
  uint8_t value;
  uint8_t mode;
  uint8_t bitMask;
  uint8_t setReset;
  uint8_t enableSetReset;
  int32_t latchedFrom;
  auto operator<=>(const TVgaWrite&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TVgaWrite& write);
// The writes of the trace, in the order made.
std::vector<TVgaWrite> VgaWrites();

// Events since the last ClearVgaTrace.
const std::vector<TVgaEvent>& VgaTrace();
void ClearVgaTrace();
