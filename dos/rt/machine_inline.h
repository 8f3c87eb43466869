// The port and far-memory operations of dos/machine.h for the real-mode build, inline: the glyph
// drawing makes over a hundred of them per cell, and an out-of-line call with its 32-bit argument
// pushes cost several times the access itself. Included by dos/machine.h only; the host build
// keeps them as ordinary functions of the PC model.
//
// Each one is a volatile asm with a memory clobber, so the compiler keeps them in program order
// and never moves a program-memory access across one, exactly as it must for the out-of-line
// calls they replace.
#pragma once
#include <cstdint>

#include "dos/machine.h"  // TFarSegment

[[gnu::always_inline]] inline uint8_t InByte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

[[gnu::always_inline]] inline void OutByte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

// Low byte to port, high byte to port + 1.
[[gnu::always_inline]] inline void OutWord(uint16_t port, uint16_t value) {
  asm volatile("outw %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

// gcc never uses FS, so it may be loaded freely. The offset goes through a 32-bit register
// because 16-bit addressing allows only BX, SI, DI and BP as a base; its high half is zero, so
// the address stays inside the segment.
[[gnu::always_inline]] inline uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

[[gnu::always_inline]] inline uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

[[gnu::always_inline]] inline void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

// The selected segment lives in FS, which nothing else of the program changes between two far
// accesses: the accessors above reload it, GlimrIntCall saves it, the interrupt handlers never
// touch it.
[[gnu::always_inline]] inline TFarSegment SelectFarSegment(uint16_t segment) {
  asm volatile("movw %w0, %%fs" : : "r"(segment) : "memory");
  return TFarSegment{segment};
}

[[gnu::always_inline]] inline uint8_t ReadFarByte(TFarSegment, uint16_t offset) {
  uint8_t value;
  asm volatile("movb %%fs:(%1), %0" : "=q"(value) : "r"(static_cast<uint32_t>(offset)) : "memory");
  return value;
}

[[gnu::always_inline]] inline void WriteFarByte(TFarSegment, uint16_t offset, uint8_t value) {
  asm volatile("movb %1, %%fs:(%0)" : : "r"(static_cast<uint32_t>(offset)), "q"(value) : "memory");
}
