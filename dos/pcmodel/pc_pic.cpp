// The PC model's 8259 interrupt controller: edge-triggered requests, priorities and in-service bits,
// end of interrupt, the mask, and delivery to the program's handlers.
#include "dos/pcmodel/pc_devices.h"

namespace {

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;

void CallIrqVector(int irq) {
  if (THandlerRoutine routine = RoutineAt(VectorInMemory(static_cast<uint8_t>(8 + irq)))) {
    routine();
  } else {
    // A handler outside the program (the BIOS's): it acknowledges and returns.
    ++PcModel.unhandledIrqs;
    PcModel.picInService &= static_cast<uint8_t>(~(1u << irq));
  }
}

void PicCommand(uint8_t value) {
  PcModel.picCommands.push_back(value);
  if (value == 0x20) {
    ++PcModel.endOfInterrupts;
    for (int n = 0; n < 8; ++n)
      if (PcModel.picInService >> n & 1) {
        PcModel.picInService &= static_cast<uint8_t>(~(1u << n));
        break;
      }
  } else if ((value & 0xF8) == 0x60) {
    ++PcModel.endOfInterrupts;
    PcModel.picInService &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

}  // namespace

namespace pc_devices {

// The 8259 is edge-triggered: a rising request latches IRR; a request that falls before it is
// acknowledged is lost (a real PIC would then report a spurious IRQ 7).
void PicLine(uint8_t irq, bool was, bool level) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  if (level && !was) PcModel.picRequests |= bit;
  if (!level) PcModel.picRequests &= static_cast<uint8_t>(~bit);
}

void DeliverInterrupts() {
  for (;;) {
    if (!PcModel.interruptsEnabled) return;
    const uint8_t pending = PcModel.picRequests & static_cast<uint8_t>(~PcModel.picMask);
    int irq = -1;
    for (int n = 0; n < 8; ++n) {
      // Blocked by an IRQ of the same or higher priority still in service.
      if (PcModel.picInService & ((2u << n) - 1)) break;
      if (pending >> n & 1) {
        irq = n;
        break;
      }
    }
    if (irq < 0) return;
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    PcModel.picRequests &= static_cast<uint8_t>(~bit);
    PcModel.picInService |= bit;
    ++PcModel.deliveredIrqs;
    // The CPU clears IF on entry; IRET restores it.
    PcModel.interruptsEnabled = false;
    CallIrqVector(irq);
    PcModel.interruptsEnabled = true;
  }
}

bool PicPortIn(uint16_t port, uint8_t& value) {
  switch (port) {
    case kPicCommand:
      value = PcModel.picRequests;
      return true;
    case kPicMaskPort:
      value = PcModel.picMask;
      return true;
    default:
      return false;
  }
}

bool PicPortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kPicCommand:
      PicCommand(value);
      DeliverInterrupts();
      return true;
    case kPicMaskPort:
      PcModel.picMask = value;
      DeliverInterrupts();
      return true;
    default:
      return false;
  }
}

}  // namespace pc_devices
