// The serial driver on the PC model: what opening and closing leave in the UART, the PIC and the
// vectors, the receive ring.
#include <gtest/gtest.h>

#include <vector>

#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"
#include "tests/dos_uart/shipped_isr.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPcModel();
    UartInit();
    // The drop counts run for the program's life, from its zeroed data.
    for (auto& dropped : RxDropped) dropped = 0;
  }
  // What the ring holds, and never more than it can hold (a broken index would not end the loop).
  static std::vector<uint8_t> ReadAll(uint8_t port) {
    std::vector<uint8_t> out;
    while (ByteWaiting(port) && out.size() < kRxRingSize) out.push_back(ReadByte(port));
    return out;
  }
};

// Open leaves the line at its speed and format with the receive interrupt on, DTR, RTS and OUT2 up
// and only its IRQ unmasked, so that a byte reaches the ring through the program's handler; close
// puts the mask bit, the modem lines and the vector back, and the line then interrupts no one.
TEST_F(UartTest, OpenAndCloseLetOnlyTheProgramsHandlerReceiveWhileOpen) {
  const TFarPtr previous = VectorInMemory(0x0C);
  const uint8_t mask = PcModel.picMask;
  ASSERT_TRUE(mask & 0x10);
  TModelUart& uart = *FindUart(kCom1);

  OpenPort(0, 19200, 0, 3, 0);
  EXPECT_EQ(uart.Divisor(), 6);
  EXPECT_EQ(uart.lcr, 0x03) << "eight data bits, no parity, one stop bit; the divisor latch closed";
  EXPECT_EQ(uart.ier, 0x01) << "the received-data interrupt only";
  EXPECT_EQ(uart.mcr, 0x0B) << "DTR, RTS and OUT2 (the UART's interrupt line to the PIC)";
  EXPECT_TRUE(uart.fcrWrites.empty());
  EXPECT_EQ(PcModel.picMask, static_cast<uint8_t>(mask & ~0x10));
  EXPECT_EQ(RoutineAt(VectorInMemory(0x0C)), &Com1Handler);
  EXPECT_EQ(SavedVector[0].vector, 0x0C);
  EXPECT_EQ(SavedVector[0].offset, previous.offset);
  EXPECT_EQ(SavedVector[0].segment, previous.segment);
  InjectBytes(kCom1, "ab");
  EXPECT_EQ(ReadAll(0), (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(PcModel.unhandledIrqs, 0u);

  ClosePort(0);
  EXPECT_EQ(PcModel.picMask, mask);
  EXPECT_EQ(uart.ier, 0x00);
  EXPECT_EQ(uart.mcr, 0x00);
  EXPECT_EQ(uart.lcr, 0x03);
  EXPECT_EQ(VectorInMemory(0x0C), previous);
  const uint32_t delivered = PcModel.deliveredIrqs;
  InjectBytes(kCom1, "c");
  EXPECT_EQ(PcModel.deliveredIrqs, delivered);
  EXPECT_FALSE(ByteWaiting(0));
}

TEST_F(UartTest, CloseClearsOnlyTheDivisorLatchBitOfTheLineControl) {
  OpenPort(0, 19200, 2, 2, 1);  // even parity, seven bits, two stop bits: 1Eh
  EXPECT_EQ(FindUart(kCom1)->lcr, 0x1E);
  FindUart(kCom1)->lcr = 0x9E;
  ClosePort(0);
  EXPECT_EQ(FindUart(kCom1)->lcr, 0x1E);
}

struct TBaudCase {
  uint32_t baudRate;
  uint8_t high;
  uint8_t low;
};
class BaudDivisorTest : public UartTest, public ::testing::WithParamInterface<TBaudCase> {};

TEST_P(BaudDivisorTest, TheDivisorLatchHoldsTheSpeedsDivisor) {
  const TBaudCase c = GetParam();
  OpenPort(0, c.baudRate, 0, 3, 0);
  EXPECT_EQ(FindUart(kCom1)->Divisor(), c.high << 8 | c.low);
  EXPECT_EQ(FindUart(kCom1)->lcr & 0x80, 0) << "the latch closed again";
}

INSTANTIATE_TEST_SUITE_P(Rates, BaudDivisorTest,
                         ::testing::Values(TBaudCase{110, 0x04, 0x17},  // 115200 / 110 rounded down
                                           TBaudCase{1200, 0x00, 0x60},
                                           TBaudCase{9600, 0x00, 0x0C},
                                           TBaudCase{19200, 0x00, 0x06},
                                           TBaudCase{115200, 0x00, 0x01}),
    [](const auto& info) { return "Baud" + std::to_string(info.param.baudRate); });

struct TIrqCase {
  uint8_t port;
  uint8_t requested;
  uint8_t irq;  // the line the port ends up on
  uint8_t vector;
  uint8_t maskBit;
};
class IrqLineTest : public UartTest, public ::testing::WithParamInterface<TIrqCase> {};

TEST_P(IrqLineTest, OpenHooksTheLinesVectorAndMaskBitOnly) {
  const TIrqCase c = GetParam();
  SetPortIrq(c.port, c.requested);
  EXPECT_EQ(PortIrq[c.port], c.irq);

  std::vector<TFarPtr> vectors;
  for (int v = 0; v < 256; ++v) vectors.push_back(VectorInMemory(static_cast<uint8_t>(v)));
  PcModel.picMask = 0xFF;
  OpenPort(c.port, 19200, 0, 3, 0);
  EXPECT_EQ(PcModel.picMask, static_cast<uint8_t>(0xFF & ~c.maskBit));
  for (int v = 0; v < 256; ++v) {
    if (v == c.vector) continue;
    EXPECT_EQ(VectorInMemory(static_cast<uint8_t>(v)), vectors[v]) << v;
  }
  EXPECT_EQ(RoutineAt(VectorInMemory(c.vector)), c.port == 0 ? &Com1Handler : &Com2Handler);

  PcModel.picMask = 0x00;
  ClosePort(c.port);
  EXPECT_EQ(PcModel.picMask, c.maskBit);
  EXPECT_EQ(VectorInMemory(c.vector), vectors[c.vector]);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IrqLineTest,
    ::testing::Values(TIrqCase{0, 4, 4, 0x0C, 0x10}, TIrqCase{1, 3, 3, 0x0B, 0x08},
                      TIrqCase{0, 5, 5, 0x0D, 0x20}, TIrqCase{0, 7, 7, 0x0F, 0x80},
                      TIrqCase{1, 4, 4, 0x0C, 0x10},
                      // Lines other than 3, 4, 5 and 7 leave the port where it was.
                      TIrqCase{1, 6, 3, 0x0B, 0x08}, TIrqCase{0, 2, 4, 0x0C, 0x10},
                      TIrqCase{0, 9, 4, 0x0C, 0x10}, TIrqCase{0, 0, 4, 0x0C, 0x10}),
    [](const auto& info) {
      return "COM" + std::to_string(info.param.port + 1) + "_IRQ" + std::to_string(info.param.requested);
    });

TEST_F(UartTest, BiosWordsGiveThePortAddresses) {
  SetBiosComBase(0, 0);
  SetBiosComBase(1, 0x02F8);
  // A second UartInit is needed after changing the words, as they are not looked at again later. A
  // word of 0 means that the port is absent.
  UartInit();
  EXPECT_FALSE(PortPresent(0));
  ASSERT_TRUE(PortPresent(1));
  const TUartPort& p = UartPorts[1];
  // The base address stands here three times: divisor low, transmit and receive share 2F8h, told
  // apart by the latch bit and by the direction of the access.
  const uint16_t expected[] = {0x2F8, 0x2F9, 0x2F8, 0x2F8, 0x2F9, 0x2FB, 0x2FC, 0x2FD};
  const uint16_t actual[] = {p.divisorLow, p.divisorHigh, p.transmitHolding, p.receiveBuffer,
                             p.interruptEnable, p.lineControl, p.modemControl, p.lineStatus};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
  EXPECT_EQ(PortIrq[0], 4);
  EXPECT_EQ(PortIrq[1], 3);
}

TEST_F(UartTest, BaseAddressesAreReadOnlyAtStart) {
  // SetUp has already run UartInit, so clearing the word now must leave port 0 present at its old
  // addresses; line status is 3F8h + 5.
  SetBiosComBase(0, 0);
  EXPECT_TRUE(PortPresent(0));
  EXPECT_EQ(UartPorts[0].lineStatus, 0x3FD);
}

TEST_F(UartTest, ModemLinesAreUpOnlyWhileOpen) {
  const TModelUart& u = *FindUart(kCom2);
  EXPECT_FALSE(u.Dtr() || u.Rts() || u.Out2());
  OpenPort(1, 19200, 0, 3, 0);
  EXPECT_TRUE(u.Dtr() && u.Rts() && u.Out2());
  EXPECT_EQ(u.ier, 0x01);
  ClosePort(1);
  EXPECT_FALSE(u.Dtr() || u.Rts() || u.Out2());
  EXPECT_EQ(u.ier, 0x00);
}

// The receiving end: the same cases through the host build's handlers and through the shipped ones.
enum class THandlers { HostCopy, Shipped };

class ReceiveTest : public UartTest, public ::testing::WithParamInterface<THandlers> {
 protected:
  void SetUp() override {
    if (GetParam() == THandlers::Shipped && !ShippedHandlersBuilt())
      GTEST_SKIP() << "no real-mode build: the shipped handlers are not there";
    UartTest::SetUp();
  }
  static void Open(uint8_t port) {
    OpenPort(port, 19200, 0, 3, 0);
    if (GetParam() == THandlers::Shipped) HookShippedHandler(port);
  }
};

TEST_P(ReceiveTest, ReceivedBytesComeOutInOrderAndEachIsAcknowledged) {
  Open(0);
  EXPECT_FALSE(ByteWaiting(0));
  PcModel.picCommands.clear();
  InjectBytes(kCom1, "Glimr\xFE");
  EXPECT_EQ(PcModel.picCommands, std::vector<uint8_t>(6, 0x20));
  EXPECT_EQ(ReadAll(0), (std::vector<uint8_t>{'G', 'l', 'i', 'm', 'r', 0xFE}));
  EXPECT_EQ(FindUart(kCom1)->overruns, 0u);
  EXPECT_FALSE(ByteWaiting(1));
}

TEST_P(ReceiveTest, Com2HandlerFillsOnlyTheCom2Ring) {
  Open(1);
  InjectBytes(kCom2, "ab");
  EXPECT_FALSE(ByteWaiting(0));
  EXPECT_EQ(ReadAll(1), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_P(ReceiveTest, NothingArrivesWhileThePortIsClosed) {
  Open(0);
  ClosePort(0);
  InjectBytes(kCom1, "xyz");
  EXPECT_FALSE(ByteWaiting(0));
  EXPECT_EQ(PcModel.deliveredIrqs, 0u);
}

// A previous user left the UART's received-data interrupt on and a byte in the receiver, which
// the masked controller never took: the interrupt output is already up, so the opening gives the
// edge-triggered controller no new edge, and the receiver takes nothing more until that byte is
// read.
TEST_P(ReceiveTest, AByteLeftInTheReceiverDoesNotBlockReception) {
  TModelUart& u = *FindUart(kCom1);
  u.ier = 0x01;
  u.mcr = 0x08;
  InjectByte(kCom1, 'j');
  ASSERT_TRUE(u.interruptLine);
  PcModel.picRequests = 0;
  Open(0);
  EXPECT_FALSE(ByteWaiting(0));
  InjectByte(kCom1, 'k');
  EXPECT_EQ(ReadAll(0), std::vector<uint8_t>{'k'});
  EXPECT_EQ(u.overruns, 0u);
}

// The handler empties the receiver while line status says data ready; with no UART answering,
// that bit reads 1 for ever, and the loop runs with interrupts off.
TEST_P(ReceiveTest, HandlerTakesABoundedNumberOfBytesWhenTheLineStatusReadsFF) {
  Open(0);
  TModelUart& u = *FindUart(kCom1);
  u.absent = true;
  const uint32_t eois = PcModel.endOfInterrupts;
  ASSERT_NO_THROW(InjectByte(kCom1, 'x'));
  EXPECT_EQ(u.rbrReads, kReceiveDrainLimit);
  EXPECT_EQ(PcModel.endOfInterrupts, eois + 1);
  EXPECT_TRUE(PcModel.interruptsEnabled);
  EXPECT_EQ(ReadAll(0).size(), kReceiveDrainLimit);
}

TEST_P(ReceiveTest, RingKeepsOrderAcrossTheWrap) {
  Open(0);
  RxHead[0] = 4093;
  RxTail[0] = 4093;
  InjectBytes(kCom1, "123456");
  EXPECT_EQ(RxHead[0], 3);
  EXPECT_EQ(ReadAll(0), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6'}));
  EXPECT_EQ(RxTail[0], 3);
}

TEST_P(ReceiveTest, ReopeningEmptiesTheRing) {
  Open(0);
  InjectBytes(kCom1, "left over");
  ClosePort(0);
  Open(0);
  EXPECT_FALSE(ByteWaiting(0));
  InjectBytes(kCom1, "n");
  EXPECT_EQ(ReadAll(0), std::vector<uint8_t>{'n'});
}

TEST_P(ReceiveTest, FullRingDropsTheNewestBytesAndCountsThem) {
  Open(0);
  RxHead[0] = 100;  // fill across the wrap
  RxTail[0] = 100;
  for (int i = 0; i < 4095; ++i) InjectByte(kCom1, static_cast<uint8_t>(i * 7));
  EXPECT_EQ(RxDropped[0], 0);
  InjectBytes(kCom1, "ab");
  EXPECT_EQ(RxDropped[0], 2);
  EXPECT_EQ(PcModel.endOfInterrupts, 4097u);
  const std::vector<uint8_t> got = ReadAll(0);
  ASSERT_EQ(got.size(), 4095u);
  for (int i = 0; i < 4095; ++i) ASSERT_EQ(got[i], static_cast<uint8_t>(i * 7)) << i;
  // Room again after reading.
  InjectByte(kCom1, 'z');
  EXPECT_EQ(ReadAll(0), std::vector<uint8_t>{'z'});
}

INSTANTIATE_TEST_SUITE_P(Handlers, ReceiveTest, ::testing::Values(THandlers::HostCopy, THandlers::Shipped),
                         [](const auto& info) { return info.param == THandlers::Shipped ? "Shipped" : "HostCopy"; });

TEST_F(UartTest, ReadByteWaitsForAByte) {
  OpenPort(0, 19200, 0, 3, 0);
  int polls = 0;
  PcModel.pollHook = [&](TPollReason reason) {
    if (reason == TPollReason::Delay && ++polls == 3) InjectByte(kCom1, 'w');
  };
  EXPECT_EQ(ReadByte(0), 'w');
  EXPECT_EQ(PcModel.delayedMs, 30u);
}

TEST_F(UartTest, SendByteWaitsForTheTransmitter) {
  OpenPort(0, 19200, 0, 3, 0);
  TModelUart& u = *FindUart(kCom1);
  u.thrBusyReads = 3;
  SendByte(0, 5);
  SendByte(0, 0xFE);
  EXPECT_EQ(u.transmitted, (std::vector<uint8_t>{5, 0xFE}));
  EXPECT_EQ(PcModel.delayedMs, 3u);  // the first byte found the transmitter idle
}

}  // namespace
