// One door to the PC: every port access, far-memory access and BIOS/DOS service the DOS code uses.
// Two implementations: the real one (real mode, inline assembly) and a model of the PC for host tests.
#pragma once
#include <cstdint>

// Register record of an interrupt call; the same fields come back with the values on return.
// DS is not part of it: interrupt calls run with the program's DS.
struct TRegs {
  uint16_t ax, bx, cx, dx, si, di, es;
  uint16_t flags;  // in: ignored; out: the flags the service returned
};
constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;
constexpr uint16_t kInterruptFlag = 0x0200;

constexpr uint8_t HighByte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
constexpr uint8_t LowByte(uint16_t v) { return static_cast<uint8_t>(v); }
constexpr uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) | low);
}

struct TFarPtr {
  uint16_t offset;
  uint16_t segment;
};
constexpr bool operator==(TFarPtr a, TFarPtr b) {
  return a.offset == b.offset && a.segment == b.segment;
}

// --- Ports and far memory -------------------------------------------------------------------

// One far segment selected for a run of accesses, so the drawing code does not name (and the real
// build does not reload) the video segment on every byte. A selection holds until the next
// SelectFarSegment or the next access that names a segment number; interrupt handlers and
// CallInterrupt leave it alone.
struct TFarSegment {
  uint16_t segment;
};

#if GLIMR_DOS
// The same operations, inline: they are the drawing code's inner loop.
#include "dos/rt/machine_inline.h"
#else
uint8_t InByte(uint16_t port);
void OutByte(uint16_t port, uint8_t value);
void OutWord(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

uint8_t ReadFarByte(uint16_t segment, uint16_t offset);
uint16_t ReadFarWord(uint16_t segment, uint16_t offset);
void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value);

// The host build passes every access through a selection on to the functions above.
inline TFarSegment SelectFarSegment(uint16_t segment) { return TFarSegment{segment}; }
inline uint8_t ReadFarByte(TFarSegment selected, uint16_t offset) {
  return ReadFarByte(selected.segment, offset);
}
inline void WriteFarByte(TFarSegment selected, uint16_t offset, uint8_t value) {
  WriteFarByte(selected.segment, offset, value);
}
#endif

// --- Interrupts ------------------------------------------------------------------------------

void CallInterrupt(uint8_t number, TRegs& regs);

TFarPtr GetInterruptVector(uint8_t vector);                // DOS int 21h, AH = 35h
void SetInterruptVector(uint8_t vector, TFarPtr handler);  // DOS int 21h, AH = 25h

void DisableInterrupts();
void EnableInterrupts();

// An interrupt handler routine of the program. In the real build it is an assembly entry point
// that ends with IRET (declare it extern "C" and define it in a .S file); in the host build it is
// an ordinary function that the PC model calls when it delivers the interrupt.
using THandlerRoutine = void (*)();
// The far address to put into a vector for that routine (CS:offset in the real build; in the
// model an address it maps back to the host function).
TFarPtr HandlerAddress(THandlerRoutine routine);

// Points int 23h and int 1Bh at a stub that does nothing, so Ctrl+C / Ctrl+Break cannot end the
// program while it has an IRQ vector hooked. The BIOS keyboard handler calls int 1Bh on
// Ctrl+Break; DOS's handler there would make the next int 21h call echo "^C" through the BIOS
// teletype (over a graphics screen) before it calls int 23h. DOS restores int 23h itself when
// the program ends, but not int 1Bh: ExitProgram puts the previous int 1Bh back. DOS's break
// checking (int 21h AX = 3301h) is switched off too, so a typed Ctrl+C is not taken at a DOS call.
void InstallBreakStub();
// Puts back DOS's break checking and the int 1Bh vector InstallBreakStub replaced (the vector
// only if it still points at the stub).
void RemoveBreakStub();

// --- Time --------------------------------------------------------------------------------------

// Calibrated busy wait. The real build measures the loop once, in the start-up code before main
// (55 to 110 ms with interrupts on for that time), so no call stalls for the measurement.
void DelayMs(uint16_t ms);

struct TDosTime {
  uint8_t hour, minute, second, hundredths;
};
TDosTime GetDosTime();  // int 21h, AH = 2Ch

// --- Program, console and keyboard ---------------------------------------------------------

uint16_t ProgramSegment();  // CS = DS = SS = the PSP segment of the .COM

// Ends the program with an exit code (int 21h, AH = 4Ch), after RemoveBreakStub. Returning from
// main ends the program the same way.
[[noreturn]] void ExitProgram(uint8_t code);

// Writes to DOS standard output (int 21h, AH = 40h, handle 1), so it can be redirected or piped.
void WriteStandardOutput(const char* text, uint16_t length);
void WriteStandardOutput(const char* text);  // a 0-terminated text

// The DOS command tail (PSP 81h, length at 80h) as typed, without the closing CR; at most
// kCommandTailMax characters are copied to `text`, which is then 0-terminated. Returns the length.
constexpr uint8_t kCommandTailMax = 127;
uint8_t GetCommandTail(char (&text)[kCommandTailMax + 1]);
// The command tail split at blanks and control characters: the number of arguments, and
// argument `index` (1-based) copied 0-terminated into `buffer` of `size` bytes (cut to fit;
// empty when there is no such argument).
uint8_t ArgumentCount();
void GetArgument(uint8_t index, char* buffer, uint16_t size);

// Keyboard through BIOS int 16h. KeyWaiting: AH = 01h; ReadKey: AH = 00h, waits for a key and
// returns scan code (high byte) and character (low byte); an extended key has character 0.
bool KeyWaiting();
uint16_t ReadKey();

// --- Idle and the machine's equipment ------------------------------------------------------

void DosIdle();               // int 28h
uint8_t ReleaseTimeSlice();   // int 2Fh, AX = 1680h; returns AL (0: released, 80h: not supported)
uint16_t EquipmentWord();     // BIOS data area 0040:0010
uint16_t BiosTicks();         // BIOS data area 0040:006C, low word: timer ticks (18.2 a second)
uint16_t BiosComBase(uint8_t port);  // BIOS data area 0040:0000 + 2 * port (0 = COM1, 1 = COM2)
