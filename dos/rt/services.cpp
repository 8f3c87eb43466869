// The DOS and BIOS services of the seam that need nothing but CallInterrupt and far reads, shared
// by the real build and the PC model, so the model runs the same register usage.
#include <cstddef>
#include <cstdint>

#include "dos/machine.h"

// The int 23h / int 1Bh stub: an IRET in the real build, a function of the PC model in the host one.
extern "C" void GlimrBreakStub();

namespace {

constexpr uint16_t kBiosSegment = 0x40;
constexpr uint16_t kEquipmentOffset = 0x10;
constexpr uint16_t kTickCountOffset = 0x6C;
constexpr uint16_t kTailLengthOffset = 0x80;
constexpr uint16_t kTailOffset = 0x81;

constexpr uint8_t kBreakVector = 0x23;
constexpr uint8_t kBiosBreakVector = 0x1B;

bool IsSeparator(char c) { return static_cast<uint8_t>(c) <= ' '; }

TFarPtr SavedBiosBreak;
bool BiosBreakSaved = false;
uint8_t SavedBreakChecking;
bool BreakCheckingSaved = false;

// DOS's own break checking (BREAK=ON) takes a typed Ctrl+C at any DOS call, echoes "^C" over the
// graphics screen and calls int 23h: it is switched off while the program runs.
void SwitchOffBreakChecking() {
  TRegs regs{};
  regs.ax = 0x3300;
  CallInterrupt(0x21, regs);
  if (!BreakCheckingSaved) {
    SavedBreakChecking = LowByte(regs.dx);
    BreakCheckingSaved = true;
  }
  regs = TRegs{};
  regs.ax = 0x3301;
  CallInterrupt(0x21, regs);
}

void RestoreBreakChecking() {
  if (!BreakCheckingSaved) return;
  TRegs regs{};
  regs.ax = 0x3301;
  regs.dx = SavedBreakChecking;
  CallInterrupt(0x21, regs);
  BreakCheckingSaved = false;
}

}  // namespace

void InstallBreakStub() {
  const TFarPtr stub = HandlerAddress(GlimrBreakStub);
  SetInterruptVector(kBreakVector, stub);
  SwitchOffBreakChecking();
  const TFarPtr previous = GetInterruptVector(kBiosBreakVector);
  // Installed before: the vector saved then is the one to restore.
  if (BiosBreakSaved && previous == stub) return;
  SavedBiosBreak = previous;
  BiosBreakSaved = true;
  SetInterruptVector(kBiosBreakVector, stub);
}

// The vector itself tells whether the stub is in place, so a program that never installed it
// (or removed it already) leaves int 1Bh alone.
void RemoveBreakStub() {
  RestoreBreakChecking();
  if (GetInterruptVector(kBiosBreakVector) == HandlerAddress(GlimrBreakStub)) {
    SetInterruptVector(kBiosBreakVector, SavedBiosBreak);
    BiosBreakSaved = false;
  }
}

TFarPtr GetInterruptVector(uint8_t vector) {
  TRegs regs{};
  regs.ax = static_cast<uint16_t>(0x3500 | vector);
  CallInterrupt(0x21, regs);
  return TFarPtr{regs.bx, regs.es};
}

TDosTime GetDosTime() {
  TRegs regs{};
  regs.ax = 0x2C00;
  CallInterrupt(0x21, regs);
  return TDosTime{HighByte(regs.cx), LowByte(regs.cx), HighByte(regs.dx), LowByte(regs.dx)};
}

void ExitProgram(uint8_t code) {
  RemoveBreakStub();
  TRegs regs{};
  regs.ax = static_cast<uint16_t>(0x4C00 | code);
  CallInterrupt(0x21, regs);
  for (;;) {
  }
}

void WriteStandardOutput(const char* text) {
  uint16_t length = 0;
  while (text[length]) ++length;
  if (length) WriteStandardOutput(text, length);
}

uint8_t GetCommandTail(char (&text)[kCommandTailMax + 1]) {
  const uint16_t psp = ProgramSegment();
  uint8_t length = ReadFarByte(psp, kTailLengthOffset);
  if (length > kCommandTailMax) length = kCommandTailMax;
  uint8_t n = 0;
  // DOS ends the tail with CR; a length byte that runs past it is not trusted.
  for (; n < length; ++n) {
    const char c = static_cast<char>(ReadFarByte(psp, static_cast<uint16_t>(kTailOffset + n)));
    if (c == '\r') break;
    text[n] = c;
  }
  text[n] = 0;
  return n;
}

uint8_t ArgumentCount() {
  char tail[kCommandTailMax + 1];
  GetCommandTail(tail);
  uint8_t count = 0;
  for (const char* c = tail; *c;) {
    while (*c && IsSeparator(*c)) ++c;
    if (!*c) break;
    ++count;
    while (*c && !IsSeparator(*c)) ++c;
  }
  return count;
}

void GetArgument(uint8_t index, char* buffer, uint16_t size) {
  if (size == 0) return;
  buffer[0] = 0;
  char tail[kCommandTailMax + 1];
  GetCommandTail(tail);
  uint8_t count = 0;
  for (const char* c = tail; *c;) {
    while (*c && IsSeparator(*c)) ++c;
    if (!*c) break;
    ++count;
    const char* start = c;
    while (*c && !IsSeparator(*c)) ++c;
    if (count == index) {
      uint16_t n = 0;
      for (; start + n < c && n + 1 < size; ++n) buffer[n] = start[n];
      buffer[n] = 0;
      return;
    }
  }
}

bool KeyWaiting() {
  TRegs regs{};
  regs.ax = 0x0100;
  CallInterrupt(0x16, regs);
  return (regs.flags & kZeroFlag) == 0;
}

uint16_t ReadKey() {
  TRegs regs{};
  regs.ax = 0x0000;
  CallInterrupt(0x16, regs);
  return regs.ax;
}

void DosIdle() {
  TRegs regs{};
  CallInterrupt(0x28, regs);
}

uint8_t ReleaseTimeSlice() {
  TRegs regs{};
  regs.ax = 0x1680;
  CallInterrupt(0x2F, regs);
  return LowByte(regs.ax);
}

uint16_t EquipmentWord() { return ReadFarWord(kBiosSegment, kEquipmentOffset); }

uint16_t BiosTicks() { return ReadFarWord(kBiosSegment, kTickCountOffset); }

uint16_t BiosComBase(uint8_t port) {
  return ReadFarWord(kBiosSegment, static_cast<uint16_t>(2 * port));
}
