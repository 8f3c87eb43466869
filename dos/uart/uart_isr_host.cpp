// The receive interrupt handlers of the host build: the steps of uart_isr.S, run by the PC model
// when its UART raises the port's IRQ line.
#include "dos/machine.h"
#include "dos/uart/uart.h"

namespace {

constexpr uint8_t kDataReady = 0x01;

void Receive(uint8_t port) {
  const TUartPort& p = UartPorts[port];
  uint8_t taken = 0;
  do {
    const uint8_t b = InByte(p.receiveBuffer);
    // The slot at RxHead is never unread, so it may be written even when the ring is full.
    const uint16_t head = RxHead[port];
    RxRing[port][head] = b;
    const uint16_t next = static_cast<uint16_t>((head + 1) & kRxRingMask);
    if (next == RxTail[port])
      RxDropped[port] = static_cast<uint16_t>(RxDropped[port] + 1);
    else
      RxHead[port] = next;
  } while (++taken < kReceiveDrainLimit && (InByte(p.lineStatus) & kDataReady));
  DisableInterrupts();
  OutByte(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace

extern "C" void Com1Handler() { Receive(0); }
extern "C" void Com2Handler() { Receive(1); }
