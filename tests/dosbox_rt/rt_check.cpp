// A real-mode program that exercises the run-time and the real machine seam in DOSBox and reports
// what it saw on standard output, one fact per line; the test compares the report with the answers
// DOSBox gives (see dosbox_rt_test.sh).
#include <cstdint>

#include "dos/machine.h"

namespace {

struct TConstructed {
  uint16_t value;
  TConstructed() : value(0x1234) {}
};
TConstructed Constructed;  // needs the start-up code to run .init_array

uint8_t Zeroed[600];  // needs the start-up code to clear .bss

struct TShape {
  virtual ~TShape() = default;
  virtual uint16_t Corners() const = 0;
};
struct TSquare : TShape {
  uint16_t Corners() const override { return 4; }
};

void WriteHex(uint16_t value, uint8_t digits) {
  char text[5];
  for (uint8_t i = 0; i < digits; ++i) {
    const uint8_t nibble = (value >> (4 * (digits - 1 - i))) & 0xF;
    text[i] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
  }
  WriteStandardOutput(text, digits);
}

void WriteDecimal(uint32_t value) {
  char text[10];
  uint8_t n = 0;
  do {
    text[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) WriteStandardOutput(&text[--n], 1);
}

void Line(const char* label) {
  WriteStandardOutput(label);
}

void EndLine() { WriteStandardOutput("\r\n"); }

}  // namespace

extern "C" void RtCheckDummyHandler();
extern "C" void RtCheckClobber();
extern "C" uint32_t RtCheckFlags();

uint32_t StackPointer() {
  uint32_t esp;
  asm volatile("movl %%esp, %0" : "=r"(esp));
  return esp;
}

int main() {
  // A run before this one that left int 1Bh hooked left it pointing here.
  Line(GetInterruptVector(0x1B).segment == ProgramSegment() ? "1B here" : "1B elsewhere");
  EndLine();

  // Before any other delay: the start-up code has measured the loop already, so a first DelayMs
  // right behind a tick edge ends before the next one (a measurement here would take one to two
  // ticks).
  {
    const uint16_t t0 = ReadFarWord(0x40, 0x6C);
    while (ReadFarWord(0x40, 0x6C) == t0) {
    }
    const uint16_t edge = ReadFarWord(0x40, 0x6C);
    DelayMs(1);
    Line(ReadFarWord(0x40, 0x6C) == edge ? "first delay short" : "first delay long");
    EndLine();
  }

  Line("ctor ");
  WriteHex(Constructed.value, 4);
  EndLine();

  bool zero = true;
  for (uint8_t b : Zeroed) zero = zero && b == 0;
  Line(zero ? "bss zero" : "bss dirty");
  EndLine();

  TSquare square;
  const TShape& shape = square;
  Line("virtual ");
  WriteDecimal(shape.Corners());
  EndLine();

  Line("args ");
  WriteDecimal(ArgumentCount());
  EndLine();
  for (uint8_t i = 1; i <= ArgumentCount(); ++i) {
    char argument[kCommandTailMax + 1];
    GetArgument(i, argument, sizeof argument);
    Line("[");
    Line(argument);
    Line("]");
    EndLine();
  }
  char tail[kCommandTailMax + 1];
  GetCommandTail(tail);
  Line("tail <");
  Line(tail);
  Line(">");
  EndLine();

  TRegs regs{};
  regs.ax = 0x0F00;
  CallInterrupt(0x10, regs);
  Line("video mode ");
  WriteHex(LowByte(regs.ax), 2);
  EndLine();

  regs = TRegs{};
  regs.ax = 0x1A00;
  CallInterrupt(0x10, regs);
  Line("dcc ");
  WriteHex(LowByte(regs.ax), 2);
  EndLine();

  Line("com1 ");
  WriteHex(BiosComBase(0), 4);
  Line(" com2 ");
  WriteHex(BiosComBase(1), 4);
  EndLine();

  Line("multiplex ");
  WriteHex(ReleaseTimeSlice(), 2);
  EndLine();
  DosIdle();

  // Vector round trip on an unused user vector, then back.
  const TFarPtr before = GetInterruptVector(0x66);
  const TFarPtr mine = HandlerAddress(RtCheckDummyHandler);
  SetInterruptVector(0x66, mine);
  const bool hooked = GetInterruptVector(0x66) == mine;
  SetInterruptVector(0x66, before);
  const bool restored = GetInterruptVector(0x66) == before;
  Line(hooked && restored ? "vector ok" : "vector wrong");
  EndLine();
  Line(mine.segment == ProgramSegment() ? "handler in program segment" : "handler elsewhere");
  EndLine();

  // Far memory: the text screen is at B800h in mode 03h.
  WriteFarByte(0xB800, 2 * 79, 'Z');
  Line("far ");
  WriteHex(ReadFarByte(0xB800, 2 * 79), 2);
  Line(" ");
  WriteHex(ReadFarWord(0, 4 * 0x66 + 2) == before.segment ? 1 : 0, 1);
  EndLine();

  // No key is waiting in an unattended run; then F1 is put into the BIOS keyboard buffer
  // (0040:001E..003D, tail pointer at 0040:001C) as if typed.
  Line(KeyWaiting() ? "key waiting" : "no key");
  EndLine();
  DisableInterrupts();
  const uint16_t bufferTail = ReadFarWord(0x40, 0x1C);
  WriteFarByte(0x40, bufferTail, 0x00);
  WriteFarByte(0x40, static_cast<uint16_t>(bufferTail + 1), 0x3B);
  const uint16_t next = static_cast<uint16_t>(bufferTail + 2 == 0x3E ? 0x1E : bufferTail + 2);
  WriteFarByte(0x40, 0x1C, LowByte(next));
  WriteFarByte(0x40, 0x1D, HighByte(next));
  EnableInterrupts();
  const bool waiting = KeyWaiting();
  Line(waiting ? "key " : "still no key");
  if (waiting) WriteHex(ReadKey(), 4);
  Line(KeyWaiting() ? " more" : " taken");
  EndLine();

  // Port output round trip through the CRT controller's cursor-location register.
  OutByte(0x3D4, 0x0F);
  const uint8_t oldCursor = InByte(0x3D5);
  OutWord(0x3D4, 0x5A0F);
  OutByte(0x3D4, 0x0F);
  const uint8_t newCursor = InByte(0x3D5);
  OutWord(0x3D4, static_cast<uint16_t>((oldCursor << 8) | 0x0F));
  Line("port ");
  WriteHex(newCursor, 2);
  EndLine();

  // Everything a service may clobber comes back as the record or is restored.
  const TFarPtr saved67 = GetInterruptVector(0x67);
  SetInterruptVector(0x67, HandlerAddress(RtCheckClobber));
  {
    volatile uint32_t before1 = 0x600DF00D;
    uint32_t kept[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    TRegs clobbered{};
    CallInterrupt(0x67, clobbered);
    const bool directionClear = (RtCheckFlags() & 0x0400) == 0;
    const bool stackHighZero = (StackPointer() >> 16) == 0;
    const bool ok = directionClear && before1 == 0x600DF00D && kept[0] == 0x11111111 &&
                    kept[3] == 0x44444444;
    Line("clobber ");
    WriteHex(clobbered.ax, 4);
    WriteHex(clobbered.bx, 4);
    WriteHex(clobbered.cx, 4);
    WriteHex(clobbered.dx, 4);
    WriteHex(clobbered.si, 4);
    WriteHex(clobbered.di, 4);
    Line(" ");
    WriteHex(clobbered.es, 4);
    Line((clobbered.flags & 0x0400) ? " df" : " no df");
    Line(ok ? " kept" : " lost");
    Line(stackHighZero ? " esp" : " esp high");
    EndLine();
  }

  // A far segment selected before a service call (which loads FS with 0) and a timer interrupt
  // still is the one accessed after them. Offsets 2 * 76 and 2 * 77 of segment 0 are the vector
  // table: a write gone there shows.
  {
    const uint8_t vectorByte76 = ReadFarByte(0, 2 * 76);
    const uint8_t vectorByte77 = ReadFarByte(0, 2 * 77);
    const TFarSegment screen = SelectFarSegment(0xB800);
    WriteFarByte(screen, 2 * 76, 'Q');
    TRegs clobbered{};
    CallInterrupt(0x67, clobbered);
    asm volatile("sti\n\thlt" : : : "memory");  // until the next hardware interrupt
    WriteFarByte(screen, 2 * 77, 'R');
    const uint8_t q = ReadFarByte(screen, 2 * 76);
    const bool vectorsKept =
        ReadFarByte(0, 2 * 76) == vectorByte76 && ReadFarByte(0, 2 * 77) == vectorByte77;
    Line("far selected ");
    WriteHex(q, 2);
    WriteHex(ReadFarByte(0xB800, 2 * 77), 2);
    Line(vectorsKept ? " vectors kept" : " vectors written");
    EndLine();
  }
  SetInterruptVector(0x67, saved67);

  const TFarPtr bios1B = GetInterruptVector(0x1B);
  InstallBreakStub();
  const TFarPtr stub = GetInterruptVector(0x23);
  Line(stub.segment == ProgramSegment() ? "break stub" : "no break stub");
  Line(GetInterruptVector(0x1B) == stub ? " 1B" : " no 1B");
  RemoveBreakStub();
  Line(GetInterruptVector(0x1B) == bios1B ? " restored" : " not restored");
  EndLine();
  // Returning from main must put it back as well (the test reads the vector after the program).
  InstallBreakStub();

  // 1100 ms are 20 ticks of the BIOS clock.
  DisableInterrupts();
  EnableInterrupts();
  const uint16_t t0 = ReadFarWord(0x40, 0x6C);
  DelayMs(1100);
  const uint16_t ticks = static_cast<uint16_t>(ReadFarWord(0x40, 0x6C) - t0);
  Line("delay ticks ");
  WriteDecimal(ticks >= 18 && ticks <= 23 ? 20 : ticks);
  EndLine();

  const TDosTime time = GetDosTime();
  Line(time.hour < 24 && time.minute < 60 && time.second < 60 && time.hundredths < 100
           ? "time ok"
           : "time wrong");
  EndLine();

  return 40 + ArgumentCount();
}
