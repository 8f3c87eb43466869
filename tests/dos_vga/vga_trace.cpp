/*
 * Records port words and video-memory accesses in call order, and rebuilds from them the register
 * state behind each memory write. The wrappers append to the shared Events list and then forward
 * to the real functions, so the model still changes. VgaWrites replays that list from its start,
 * so clearing it also resets the assumed registers and latches.
 */
#include "tests/dos_vga/vga_trace.h"

#include <iomanip>

#include "raster/vga/vga.h"

namespace {
std::vector<TVgaEvent> Events;
}

std::ostream& operator<<(std::ostream& out, const TVgaEvent& e) {
  const auto flags = out.flags();
  out << std::hex << std::uppercase;
  switch (e.kind) {
    case TVgaAccess::OutWord:
      out << "out " << e.where << "h <- " << std::setw(4) << std::setfill('0') << e.value << "h";
      break;
    case TVgaAccess::Read:
      out << "read A000:" << e.where;
      break;
    case TVgaAccess::Write:
      out << "write A000:" << e.where << " <- " << e.value << "h";
      break;
  }
  out.flags(flags);
  return out;
}

TVgaEvent Gc(uint8_t index, uint8_t value) {
  // The index goes in the low byte and the value in the high byte: Gc(5, 3) holds 0x0305.
  return {TVgaAccess::OutWord, kGraphicsControllerPort, static_cast<uint16_t>(value << 8 | index)};
}
TVgaEvent Rd(uint16_t offset) { return {TVgaAccess::Read, offset, 0}; }
TVgaEvent Wr(uint16_t offset, uint8_t value) { return {TVgaAccess::Write, offset, value}; }

std::ostream& operator<<(std::ostream& out, const TVgaWrite& w) {
  const auto flags = out.flags();
  // The int casts make the uint8_t fields print as numbers; a stream would print them as
  // characters.
  out << std::hex << std::uppercase << "write A000:" << w.offset << " <- " << int(w.value) << "h mode "
      << int(w.mode) << " mask " << int(w.bitMask) << "h set/reset " << int(w.setReset) << " enabled "
      << int(w.enableSetReset) << "h latches ";
  if (w.latchedFrom < 0)
    out << "none";
  else
    out << "A000:" << w.latchedFrom;
  out.flags(flags);
  return out;
}

std::vector<TVgaWrite> VgaWrites() {
  uint8_t gc[9] = {};
  gc[8] = 0xFF;
  // Signed and wider than an offset, so that -1 cannot be mistaken for a real one.
  int32_t latched = -1;
  std::vector<TVgaWrite> writes;
  for (const TVgaEvent& e : Events) {
    switch (e.kind) {
      case TVgaAccess::OutWord:
        // Indexes of 9 and above are skipped, which keeps the store inside gc.
        if (e.where == kGraphicsControllerPort && (e.value & 0xFF) < 9) gc[e.value & 0xFF] = static_cast<uint8_t>(e.value >> 8);
        break;
      case TVgaAccess::Read:
        latched = e.where;
        break;
      case TVgaAccess::Write:
        writes.push_back({e.where, static_cast<uint8_t>(e.value), gc[5], gc[8], gc[0], gc[1], latched});
        break;
    }
  }
  return writes;
}

const std::vector<TVgaEvent>& VgaTrace() { return Events; }
void ClearVgaTrace() { Events.clear(); }

// The linker's --wrap sends the drawing code's calls here; __real_ is the PC model's function.
extern "C" {
// C linkage keeps these names exactly as spelled. They embed the mangled parameter types, so
// changing a wrapped function's signature means renaming its pair here.
void __real__Z7OutWordtt(uint16_t port, uint16_t value);
uint8_t __real__Z11ReadFarBytett(uint16_t segment, uint16_t offset);
void __real__Z12WriteFarBytetth(uint16_t segment, uint16_t offset, uint8_t value);

void __wrap__Z7OutWordtt(uint16_t port, uint16_t value) {
  Events.push_back({TVgaAccess::OutWord, port, value});
  __real__Z7OutWordtt(port, value);
}
uint8_t __wrap__Z11ReadFarBytett(uint16_t segment, uint16_t offset) {
  // Accesses to other segments are forwarded but not recorded, since an event holds no segment.
  if (segment == kVideoSegment) Events.push_back({TVgaAccess::Read, offset, 0});
  return __real__Z11ReadFarBytett(segment, offset);
}
void __wrap__Z12WriteFarBytetth(uint16_t segment, uint16_t offset, uint8_t value) {
  if (segment == kVideoSegment) Events.push_back({TVgaAccess::Write, offset, value});
  __real__Z12WriteFarBytetth(segment, offset, value);
}
}
