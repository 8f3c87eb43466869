// The serial driver: register orders, the vector hook and the receive rings.
#include "dos/uart/uart.h"

#include "dos/machine.h"

TUartPort UartPorts[kUartPortCount];
uint8_t PortIrq[kUartPortCount];
TSavedVector SavedVector[kUartPortCount];
volatile uint8_t RxRing[kUartPortCount][kRxRingSize];
volatile uint16_t RxHead[kUartPortCount];
volatile uint16_t RxTail[kUartPortCount];
volatile uint16_t RxDropped[kUartPortCount];
THostLine HostLine[kUartPortCount];

const uint8_t ParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};
const uint8_t DataBitsBits[4] = {0x00, 0x01, 0x02, 0x03};
const uint8_t StopBitsBits[2] = {0x00, 0x04};
const TIrqLine IrqLines[kIrqLineCount] = {
    {3, 0x0B, 0x08}, {4, 0x0C, 0x10}, {5, 0x0D, 0x20}, {7, 0x0F, 0x80}};

namespace {

constexpr uint8_t kDivisorLatchAccess = 0x80;
constexpr uint8_t kReceivedDataInterrupt = 0x01;
constexpr uint8_t kDtrRtsOut2 = 0x0B;
constexpr uint8_t kTransmitHoldingEmpty = 0x20;
constexpr uint8_t kDataReady = 0x01;

const TIrqLine* FindIrqLine(uint8_t irq) {
  for (const TIrqLine& line : IrqLines)
    if (line.irq == irq) return &line;
  return nullptr;
}

uint8_t MaskBit(uint8_t port) {
  const TIrqLine* line = FindIrqLine(PortIrq[port]);
  // An IRQ outside the table yields 0, which leaves the PIC mask unchanged in OpenPort and
  // ClosePort.
  return line ? line->maskBit : 0;
}

}  // namespace

void UartInit() {
  for (uint8_t port = 0; port < kUartPortCount; ++port) {
    const uint16_t base = BiosComBase(port);
    TUartPort& p = UartPorts[port];
    p.divisorLow = base;
    p.divisorHigh = static_cast<uint16_t>(base + 1);
    p.transmitHolding = base;
    p.receiveBuffer = base;
    p.interruptEnable = static_cast<uint16_t>(base + 1);
    p.lineControl = static_cast<uint16_t>(base + 3);
    p.modemControl = static_cast<uint16_t>(base + 4);
    p.lineStatus = static_cast<uint16_t>(base + 5);
  }
  PortIrq[0] = 4;
  PortIrq[1] = 3;
}

// Change the IRQ only while the port is closed: ClosePort works out the mask bit from the current
// PortIrq, not from the one used at opening.
void SetPortIrq(uint8_t port, uint8_t irq) {
  if (port < kUartPortCount && FindIrqLine(irq)) PortIrq[port] = irq;
}

// A BIOS base word of 0 means no port, and divisorLow holds that base unchanged.
bool PortPresent(uint8_t port) { return port < kUartPortCount && UartPorts[port].divisorLow > 0; }

// Hooking twice into the same slot without a restore between would save our own handler as the
// previous one.
void HookIrqVector(uint8_t vector, void (*handler)(), TSavedVector& saved) {
  saved.vector = vector;
  const TFarPtr previous = GetInterruptVector(vector);
  saved.offset = previous.offset;
  saved.segment = previous.segment;
  SetInterruptVector(vector, HandlerAddress(handler));
}

void RestoreIrqVector(const TSavedVector& saved) {
  SetInterruptVector(saved.vector, TFarPtr{saved.offset, saved.segment});
}

uint16_t BaudDivisor(uint32_t baudRate) {
  if (baudRate == 0 || baudRate >= kUartClockBaud) return 1;
  const uint32_t divisor = kUartClockBaud / baudRate;
  return divisor > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(divisor);
}

void OpenPort(uint8_t port, uint32_t baudRate, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  const TUartPort& p = UartPorts[port];
  HookIrqVector(static_cast<uint8_t>(kIrqVectorBase + PortIrq[port]),
                port == 0 ? Com1Handler : Com2Handler, SavedVector[port]);
  OutByte(kPicMaskPort, static_cast<uint8_t>(InByte(kPicMaskPort) & ~MaskBit(port)));
  OutByte(p.lineControl, kDivisorLatchAccess);
  const uint16_t divisor = BaudDivisor(baudRate);
  OutByte(p.divisorHigh, HighByte(divisor));
  OutByte(p.divisorLow, LowByte(divisor));
  OutByte(p.lineControl, static_cast<uint8_t>(ParityBits[parity % 5] | DataBitsBits[dataBits % 4] |
                                              StopBitsBits[stopBits % 2]));
  OutByte(p.interruptEnable, kReceivedDataInterrupt);
  OutByte(p.modemControl, kDtrRtsOut2);
  RxHead[port] = 0;
  RxTail[port] = 0;
  // A byte that reached the receiver while the port was closed may never raise the interrupt
  // now enabled (the line was already up, or the UART only signals on new data), and the
  // receiver takes nothing more until it is read: read it out. Only reads, after the enable, so
  // the register writes above keep their order; the byte belongs to before the run anyway.
  for (uint8_t i = 0; i < kReceiverDepth && (InByte(p.lineStatus) & kDataReady); ++i)
    InByte(p.receiveBuffer);
  // The lines as they stand now; a change before the run is no host change within it.
  HostLine[port] = {static_cast<uint8_t>(ReadModemStatus(port) & (kModemDsr | kModemDcd)), false, 0};
}

void ClosePort(uint8_t port) {
  const TUartPort& p = UartPorts[port];
  OutByte(kPicMaskPort, static_cast<uint8_t>(InByte(kPicMaskPort) | MaskBit(port)));
  // Clears the latch bit so that the following write to base + 1 reaches interrupt enable.
  OutByte(p.lineControl, static_cast<uint8_t>(InByte(p.lineControl) & 0x7F));
  OutByte(p.interruptEnable, 0x00);
  OutByte(p.modemControl, 0x00);
  RestoreIrqVector(SavedVector[port]);
}

bool ByteWaiting(uint8_t port) { return RxHead[port] != RxTail[port]; }

// Blocks without a timeout while the ring is empty; check ByteWaiting first to avoid that.
uint8_t ReadByte(uint8_t port) {
  while (RxHead[port] == RxTail[port]) DelayMs(10);
  const uint16_t tail = RxTail[port];
  const uint8_t b = RxRing[port][tail];
  // The byte is copied before its slot is released; the mask wraps the index to 0 at the ring's
  // end.
  RxTail[port] = static_cast<uint16_t>((tail + 1) & kRxRingMask);
  return b;
}

uint8_t ReadModemStatus(uint8_t port) {
  return InByte(static_cast<uint16_t>(UartPorts[port].transmitHolding + kModemStatusOffset));
}

bool HostChanged(uint8_t port) {
  THostLine& line = HostLine[port];
  const uint8_t status = ReadModemStatus(port);
  const uint8_t up = status & (kModemDsr | kModemDcd);
  // A line that was up and is down now, or changed twice since the last read (down and up again).
  const uint8_t changed = static_cast<uint8_t>(((status & kModemDeltaDsr) ? kModemDsr : 0) |
                                               ((status & kModemDeltaDcd) ? kModemDcd : 0));
  if (line.up & (static_cast<uint8_t>(~up) | changed)) {
    line.changePending = true;
    line.changeAt = RxHead[port];
  }
  line.up = up;
  if (!line.changePending || RxTail[port] != line.changeAt) return false;
  line.changePending = false;
  return true;
}

void SendByte(uint8_t port, uint8_t value) {
  const TUartPort& p = UartPorts[port];
  while (!(InByte(p.lineStatus) & kTransmitHoldingEmpty)) DelayMs(1);
  OutByte(p.transmitHolding, value);
}
