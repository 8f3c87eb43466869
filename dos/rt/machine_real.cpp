// The machine seam on a real-mode PC: the interrupt call, vectors, the calibrated delay and the
// start-up code's calls into C++. With machine_inline.h, the only C++ source of the program with inline asm.
#include <cstddef>
#include <cstdint>

#include "dos/machine.h"

extern "C" void GlimrIntCall(uint32_t number, TRegs* regs);

// InByte, OutByte, OutWord and the far-memory accessors are inline, in machine_inline.h.

void CallInterrupt(uint8_t number, TRegs& regs) { GlimrIntCall(number, &regs); }

// Function 25h takes the handler in DS:DX, so DS is switched for the one instruction.
void SetInterruptVector(uint8_t vector, TFarPtr handler) {
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | vector)), "d"(handler.offset), "r"(handler.segment)
               : "memory");
}

void DisableInterrupts() { asm volatile("cli" : : : "memory"); }
void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

uint16_t ProgramSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

TFarPtr HandlerAddress(THandlerRoutine routine) {
  return TFarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(routine)), ProgramSegment()};
}

void WriteStandardOutput(const char* text, uint16_t length) {
  TRegs regs{};
  regs.ax = 0x4000;
  regs.bx = 1;
  regs.cx = length;
  regs.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  CallInterrupt(0x21, regs);
}

// DelayMs counts passes of one loop whose rate is measured once against the BIOS timer tick
// (0040:006C, 1193182 / 65536 Hz, one tick per 54.925 ms). The loop reads that counter on every
// pass, so a pass costs the same when calibrating and when waiting, and each pass includes a
// memory read that a faster CPU does not shorten much.
namespace {

constexpr uint16_t kBiosSegment = 0x40;
constexpr uint16_t kTickOffset = 0x6C;
// Passes to wait for a tick before deciding that the timer does not run. A fast CPU makes about
// 10^8 passes per tick; a stopped timer costs a slow one minutes here, but only once.
constexpr uint32_t kTickWaitLimit = 0x40000000;
constexpr uint32_t kFallbackPassesPerMs = 2000;

uint32_t PassesPerMs = 0;

// Runs up to `limit` passes; with `tickMask` FFFFh it stops early when the tick differs from
// `tick`. Both uses execute the same instructions per pass (noipa: no copy specialised on the
// mask), so a calibrated pass is a waiting pass.
[[gnu::noipa]] uint32_t Spin(uint32_t limit, uint16_t tick, uint16_t tickMask) {
  uint32_t passes = 0;
  while (passes < limit) {
    if ((ReadFarWord(kBiosSegment, kTickOffset) ^ tick) & tickMask) break;
    ++passes;
  }
  return passes;
}

bool InterruptsEnabled() {
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return (flags & kInterruptFlag) != 0;
}

}  // namespace

// Called by the start-up code once .bss is clear, before main: the one measurement of the loop.
extern "C" void GlimrCalibrateDelay() {
  const bool wasEnabled = InterruptsEnabled();
  EnableInterrupts();
  const uint16_t start = ReadFarWord(kBiosSegment, kTickOffset);
  uint32_t passes = kTickWaitLimit;
  if (Spin(kTickWaitLimit, start, 0xFFFF) < kTickWaitLimit) {
    const uint16_t edge = ReadFarWord(kBiosSegment, kTickOffset);
    passes = Spin(kTickWaitLimit, edge, 0xFFFF);
  }
  if (!wasEnabled) DisableInterrupts();
  // 54.925 ms per tick = 2197 / 40 ms, computed without overflowing 32 bits.
  PassesPerMs = passes < kTickWaitLimit ? passes / 2197 * 40 + passes % 2197 * 40 / 2197
                                        : kFallbackPassesPerMs;
  if (PassesPerMs == 0) PassesPerMs = 1;
}

void DelayMs(uint16_t ms) {
  for (; ms; --ms) Spin(PassesPerMs, 0, 0);
}

// main's result, from the start-up code: the program ends as through ExitProgram.
extern "C" [[noreturn]] void GlimrExit(uint32_t code) { ExitProgram(static_cast<uint8_t>(code)); }
