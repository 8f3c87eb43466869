// The serial driver of glimrd: COM1 and COM2 on an 8250-family UART, received bytes taken by an
// interrupt handler into a 4096-byte ring per port, replies sent by polling the transmitter.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos/uart/uart_layout.h"

constexpr uint8_t kUartPortCount = 2;  // 0 = COM1, 1 = COM2
constexpr uint16_t kRxRingSize = GLIMR_RX_RING_SIZE;
constexpr uint16_t kRxRingMask = GLIMR_RX_RING_MASK;
static_assert((kRxRingSize & kRxRingMask) == 0 && kRxRingMask == kRxRingSize - 1, "ring size: a power of two");

// I/O addresses of one UART's registers, derived once from the BIOS base word B. The interrupt
// handlers in uart_isr.S read receiveBuffer and lineStatus at their offsets in this record.
struct TUartPort {
  uint16_t divisorLow;        // B+0 while divisor latch access is on
  uint16_t divisorHigh;       // B+1 while divisor latch access is on
  uint16_t transmitHolding;   // B+0
  uint16_t receiveBuffer;     // B+0
  uint16_t interruptEnable;   // B+1
  uint16_t lineControl;       // B+3
  uint16_t modemControl;      // B+4
  uint16_t lineStatus;        // B+5
};
// uart_isr.S addresses the records, rings and indices by the offsets and sizes of uart_layout.h.
static_assert(sizeof(TUartPort) == GLIMR_UART_PORT_RECORD, "uart_isr.S: record size");
static_assert(offsetof(TUartPort, receiveBuffer) == GLIMR_UART_RECEIVE_BUFFER, "uart_isr.S: receiveBuffer offset");
static_assert(offsetof(TUartPort, lineStatus) == GLIMR_UART_LINE_STATUS, "uart_isr.S: lineStatus offset");

struct TSavedVector {
  uint16_t offset;  // previous handler
  uint16_t segment;
  uint8_t vector;
};

extern TUartPort UartPorts[kUartPortCount];
extern uint8_t PortIrq[kUartPortCount];
extern TSavedVector SavedVector[kUartPortCount];
// Shared with the interrupt handlers: the handler writes RxRing at RxHead and RxHead itself;
// ReadByte writes RxTail. Each index is one 16-bit word, read and written whole.
extern volatile uint8_t RxRing[kUartPortCount][kRxRingSize];
extern volatile uint16_t RxHead[kUartPortCount];
extern volatile uint16_t RxTail[kUartPortCount];
// Bytes that arrived while 4095 were unread: dropped (the newest one) and counted here.
extern volatile uint16_t RxDropped[kUartPortCount];
static_assert(sizeof(RxHead[0]) == GLIMR_RX_INDEX && sizeof(RxTail[0]) == GLIMR_RX_INDEX &&
                  sizeof(RxDropped[0]) == GLIMR_RX_INDEX,
              "uart_isr.S: index size");

// The UART's 1.8432 MHz clock divided by 16: the line speed of divisor 1 (speed = 115200 / divisor).
constexpr uint32_t kUartClockBaud = 115200;
// The divisor latch value of a speed; a speed above kUartClockBaud (or 0) takes divisor 1.
uint16_t BaudDivisor(uint32_t baudRate);
// Line-control encodings, OR-ed into the line control register.
extern const uint8_t ParityBits[5];    // none, odd, even, mark, space
extern const uint8_t DataBitsBits[4];  // five, six, seven, eight
extern const uint8_t StopBitsBits[2];  // one, two

struct TIrqLine {
  uint8_t irq;
  uint8_t vector;
  uint8_t maskBit;
};
constexpr uint8_t kIrqLineCount = 4;
extern const TIrqLine IrqLines[kIrqLineCount];

// Port numbers of the interrupt controller and the ring arithmetic, shared by both handler paths.
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kIrqVectorBase = 0x08;

// A 16550's receive FIFO holds 16 bytes.
constexpr uint8_t kReceiverDepth = 16;
// Bytes one interrupt takes at most: a full FIFO and what arrives while it is read, with room to
// spare (a bound reached with data left would leave the edge-triggered line up and reception
// stalled), yet an end to the loop when an absent UART reads FFh (data ready) for ever.
constexpr uint8_t kReceiveDrainLimit = 2 * kReceiverDepth;
static_assert(kReceiveDrainLimit == GLIMR_RECEIVE_DRAIN_LIMIT, "uart_isr.S: drain bound");

// The modem status register, at B+6. It is not in the handlers' record (which stays 16 bytes): only the
// main loop reads it, through ReadModemStatus.
constexpr uint16_t kModemStatusOffset = 6;
constexpr uint8_t kModemDeltaDsr = 0x02;  // DSR changed since the register was last read
constexpr uint8_t kModemDeltaDcd = 0x08;  // DCD changed since then
constexpr uint8_t kModemDsr = 0x20;       // Data Set Ready: on a null-modem cable, the host's DTR
constexpr uint8_t kModemDcd = 0x80;       // Data Carrier Detect: on such a cable also the host's DTR

// The host's lines as the main loop last saw them (DSR and DCD bits), and where the receive ring
// stood when they dropped: the bytes before that index are the old host's.
struct THostLine {
  uint8_t up;
  bool changePending;
  uint16_t changeAt;
};
extern THostLine HostLine[kUartPortCount];

void UartInit();
void SetPortIrq(uint8_t port, uint8_t irq);
bool PortPresent(uint8_t port);
void OpenPort(uint8_t port, uint32_t baudRate, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void ClosePort(uint8_t port);
bool ByteWaiting(uint8_t port);
uint8_t ReadByte(uint8_t port);
void SendByte(uint8_t port, uint8_t value);
uint8_t ReadModemStatus(uint8_t port);
// A host change as a line with modem lines shows it: DSR or DCD, up before, has dropped (or dropped and
// come back since the last call, which the delta bits keep). True once, when every byte that came
// before the drop has been read: the half command those bytes left is the old host's. A line whose
// DSR and DCD never come up never reports one. Call once per pass while the port is open.
bool HostChanged(uint8_t port);

// The interrupt handlers: entered by the hardware only (real build: uart_isr.S; host build: the
// same steps in C++, called by the PC model when its UART raises the port's IRQ).
extern "C" void Com1Handler();
extern "C" void Com2Handler();

void HookIrqVector(uint8_t vector, void (*handler)(), TSavedVector& saved);
void RestoreIrqVector(const TSavedVector& saved);
