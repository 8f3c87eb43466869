// The PC model's 8250-family UARTs: their registers, the divisor latch, the modem status with its delta
// bits, the interrupt output into the PIC, and the host side's bytes and lines.
#include "dos/pcmodel/pc_devices.h"

using namespace pc_devices;

namespace {

// Turns port accesses and host-side events into changes of a UART's registers, the UART being
// found by port range or by exact base. Where a change can raise the interrupt output, the state
// is set first, then UpdateUartLine passes the edge to the PIC, then DeliverInterrupts may run the
// handler inside the same call. Received data is the one source of interrupts; modem changes and
// an empty transmitter raise none.
constexpr uint32_t kAbsentStatusReadLimit = 1000000;

TModelUart* UartOfPort(uint16_t port) {
  for (auto& u : PcModel.uarts)
    if (port >= u.base && port < u.base + 8) return &u;
  return nullptr;
}

// The UART's interrupt output: received data with its interrupt enabled, gated by OUT2.
void UpdateUartLine(TModelUart& u) {
  const bool level = u.Out2() && (u.ier & 0x01) && u.dataReady;
  PicLine(u.irq, u.interruptLine, level);
  u.interruptLine = level;
}

uint8_t UartRead(TModelUart& u, uint16_t reg) {
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0:
      if (dlab) return u.dll;
      ++u.rbrReads;
      u.dataReady = false;
      // The line can only stay low or fall here, so nothing needs delivering; the next byte can
      // then make a new rising edge.
      UpdateUartLine(u);
      return u.rbr;
    case 1:
      return dlab ? u.dlm : u.ier;
    case 2:
      return (u.dataReady && (u.ier & 0x01)) ? 0x04 : 0x01;
    case 3:
      return u.lcr;
    case 4:
      return u.mcr;
    case 5: {
      // The first million reads return FFh and the next one throws.
      if (u.absent) {
        // Nothing answers: the bus reads FFh. A driver that loops on it never ends by itself.
        if (++u.absentStatusReads > kAbsentStatusReadLimit)
          StopRun("line status of an absent UART read in an endless loop");
        return 0xFF;
      }
      uint8_t lsr = 0;
      if (u.dataReady) lsr |= 0x01;
      if (u.overrun) lsr |= 0x02;
      u.overrun = false;
      // With thrBusyReads = 2, two status reads after a write lack the 60h bits and the third has
      // them.
      if (u.busyLeft > 0) {
        --u.busyLeft;
      } else {
        lsr |= 0x60;
      }
      return lsr;
    }
    case 6: {
      const uint8_t msr = static_cast<uint8_t>((u.modemLines & 0xF0) | u.modemDeltas);
      u.modemDeltas = 0;
      return msr;
    }
    default:
      return u.scr;
  }
}

void UartWrite(TModelUart& u, uint16_t reg, uint8_t value) {
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0:
      if (dlab) {
        u.dll = value;
      } else {
        u.transmitted.push_back(value);
        u.busyLeft = u.thrBusyReads;
      }
      return;
    case 1:
      if (dlab) {
        u.dlm = value;
      } else {
        u.ier = value & 0x0F;
        UpdateUartLine(u);
        // A byte already waiting raises the line here if OUT2 is set, so the handler may run
        // before this write returns.
        DeliverInterrupts();
      }
      return;
    case 2:
      u.fcrWrites.push_back(value);
      return;
    case 3:
      u.lcr = value;
      return;
    case 4:
      u.mcr = value & 0x1F;
      UpdateUartLine(u);
      DeliverInterrupts();
      return;
    case 7:
      u.scr = value;
      return;
    default:
      return;
  }
}

}  // namespace

namespace pc_devices {

bool UartPortIn(uint16_t port, uint8_t& value) {
  TModelUart* u = UartOfPort(port);
  if (!u) return false;
  value = UartRead(*u, static_cast<uint16_t>(port - u->base));
  return true;
}

bool UartPortOut(uint16_t port, uint8_t value) {
  TModelUart* u = UartOfPort(port);
  if (!u) return false;
  UartWrite(*u, static_cast<uint16_t>(port - u->base), value);
  return true;
}

}  // namespace pc_devices

TModelUart& AddUart(uint16_t base, uint8_t irq) {
  if (TModelUart* u = FindUart(base)) {
    *u = TModelUart{};
    u->base = base;
    u->irq = irq & 7;
    return *u;
  }
  TModelUart u;
  u.base = base;
  u.irq = irq & 7;
  // Growing the vector may move the UARTs, so references and pointers taken earlier must not be
  // used afterwards.
  PcModel.uarts.push_back(u);
  return PcModel.uarts.back();
}

void RemoveUarts() { PcModel.uarts.clear(); }

TModelUart* FindUart(uint16_t base) {
  for (auto& u : PcModel.uarts)
    if (u.base == base) return &u;
  return nullptr;
}

void InjectByte(uint16_t base, uint8_t byte) {
  TModelUart* u = FindUart(base);
  if (!u) return;
  // The new byte replaces the unread one; the overrun flag lasts until the next line status read,
  // while the count stays.
  if (u->dataReady) {
    u->overrun = true;
    ++u->overruns;
  }
  u->rbr = byte;
  u->dataReady = true;
  UpdateUartLine(*u);
  DeliverInterrupts();
}

void InjectBytes(uint16_t base, std::string_view bytes) {
  // Each byte is offered for delivery before the next arrives. With interrupts off and an empty
  // buffer, injecting "AB" leaves B and one overrun.
  for (char c : bytes) InjectByte(base, static_cast<uint8_t>(c));
}

void SetModemLines(uint16_t base, uint8_t lines) {
  TModelUart* u = FindUart(base);
  if (!u) return;
  const uint8_t was = u->modemLines;
  lines &= 0xF0;
  // Going from B0h to 30h changes 80h, so delta 08h is set and, with no older deltas, the next
  // status read gives 38h.
  const uint8_t changed = static_cast<uint8_t>(was ^ lines);
  if (changed & 0x10) u->modemDeltas |= 0x01;                 // DCTS
  if (changed & 0x20) u->modemDeltas |= 0x02;                 // DDSR
  if ((was & 0x40) && !(lines & 0x40)) u->modemDeltas |= 0x04;  // TERI
  if (changed & 0x80) u->modemDeltas |= 0x08;                 // DDCD
  u->modemLines = lines;
}
