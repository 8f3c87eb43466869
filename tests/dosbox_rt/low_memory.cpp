// Starts the program named by the first argument (with the command tail " /?") three times, each
// time with only so much memory left free, and reports how each run ended. DOS gives a .COM a
// block smaller than 64 KB then, with SP at its top.
#include <cstdint>

#include "dos/machine.h"

namespace {

struct TExecBlock {
  uint16_t environment;  // 0: a copy of ours
  TFarPtr tail;
  TFarPtr fcb1;
  TFarPtr fcb2;
};

const uint8_t kTail[] = {3, ' ', '/', '?', '\r'};

void WriteHex(uint16_t value) {
  char text[4];
  for (uint8_t i = 0; i < 4; ++i) {
    const uint8_t nibble = (value >> (12 - 4 * i)) & 0xF;
    text[i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
  }
  WriteStandardOutput(text, 4);
}

TRegs Dos(uint16_t ax, uint16_t bx = 0, uint16_t es = 0, uint16_t dx = 0) {
  TRegs regs{};
  regs.ax = ax;
  regs.bx = bx;
  regs.es = es;
  regs.dx = dx;
  CallInterrupt(0x21, regs);
  return regs;
}

uint16_t Offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

int main() {
  char name[80];
  GetArgument(1, name, sizeof name);
  const uint16_t psp = ProgramSegment();
  // Keep 64 KB for this program (its stack is at the top of them), give the rest back.
  if (Dos(0x4A00, 0x1000, psp).flags & kCarryFlag) return 1;
  static const uint16_t kFreeParagraphs[] = {0x0800, 0x0C00, 0x1400};
  for (uint16_t free : kFreeParagraphs) {
    const uint16_t largest = Dos(0x4800, 0xFFFF).bx;
    if (largest <= free) return 2;
    const TRegs filler = Dos(0x4800, static_cast<uint16_t>(largest - free));
    if (filler.flags & kCarryFlag) return 3;
    TExecBlock block{0, {Offset(kTail), psp}, {0x5C, psp}, {0x6C, psp}};
    TRegs exec{};
    exec.ax = 0x4B00;
    exec.dx = Offset(name);
    exec.bx = Offset(&block);
    exec.es = psp;
    CallInterrupt(0x21, exec);
    WriteStandardOutput("free ");
    WriteHex(free);
    if (exec.flags & kCarryFlag) {
      WriteStandardOutput(" exec error ");
      WriteHex(exec.ax);
    } else {
      WriteStandardOutput(" exit ");
      WriteHex(Dos(0x4D00).ax);
    }
    WriteStandardOutput("\r\n");
    Dos(0x4900, 0, filler.ax);
  }
  return 0;
}
