// The PC model's devices, each in a file of its own, as the seam (pc_model.cpp) and one another reach them.
// Not for tests: they use pc_model.h.
#pragma once
#include <cstdint>

#include "dos/pcmodel/pc_model.h"

namespace pc_devices {

// Memory (pc_model.cpp): 1 MB, A0000h..AFFFFh routed to the VGA planes.
constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kVgaWindow = 0xA0000;
constexpr uint32_t kVgaWindowSize = 0x10000;
constexpr uint16_t kBiosSegment = 0x40;
uint32_t Linear(uint16_t segment, uint16_t offset);
void PokeWord(uint32_t linear, uint16_t value);
uint16_t PeekWord(uint32_t linear);

// The VGA (pc_vga.cpp): its planes through the window, its sequencer and graphics controller ports.
void ResetVgaRegisters(bool graphics);
uint8_t VgaRead(uint32_t offset);
void VgaWrite(uint32_t offset, uint8_t value);
void SetVideoMode(uint8_t al);
// False for a port that is not the VGA's.
bool VgaPortIn(uint16_t port, uint8_t& value);
bool VgaPortOut(uint16_t port, uint8_t value);

// The 8259 (pc_pic.cpp).
void PicLine(uint8_t irq, bool was, bool level);
void DeliverInterrupts();
bool PicPortIn(uint16_t port, uint8_t& value);
bool PicPortOut(uint16_t port, uint8_t value);

// The 8250s (pc_uart.cpp).
bool UartPortIn(uint16_t port, uint8_t& value);
bool UartPortOut(uint16_t port, uint8_t value);

// BIOS, DOS, timer and keyboard (pc_bios.cpp).
void Poll(TPollReason reason);
void DosBreakCheck();
void UpdateBiosTick();
void VideoService(TRegs& regs);
void KeyboardService(TRegs& regs);
void DosService(TRegs& regs);

}  // namespace pc_devices
