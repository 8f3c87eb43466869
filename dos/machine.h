// One door to the PC: every port access, far-memory access and BIOS/DOS service the DOS code uses.
// Two implementations: the real one (real mode, inline assembly) and a model of the PC for host tests.
#pragma once
#include <cstdint>

// Register record of an interrupt call; the same fields come back with the values on return.
struct TRegs {
  uint16_t ax, bx, cx, dx, si, di, es;
  uint16_t flags;  // bit 0: carry
};
constexpr uint8_t HighByte(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
constexpr uint8_t LowByte(uint16_t v) { return static_cast<uint8_t>(v); }

struct TFarPtr {
  uint16_t offset;
  uint16_t segment;
};

uint8_t InByte(uint16_t port);
void OutByte(uint16_t port, uint8_t value);
void OutWord(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

uint8_t ReadFarByte(uint16_t segment, uint16_t offset);
uint16_t ReadFarWord(uint16_t segment, uint16_t offset);
void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value);

void CallInterrupt(uint8_t number, TRegs& regs);

TFarPtr GetInterruptVector(uint8_t vector);                // DOS int 21h, AH = 35h
void SetInterruptVector(uint8_t vector, TFarPtr handler);  // DOS int 21h, AH = 25h

void DisableInterrupts();
void EnableInterrupts();
void DelayMs(uint16_t ms);  // calibrated busy wait
