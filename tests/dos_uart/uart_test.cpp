// The serial driver on the PC model: register orders, vectors and mask bits, the receive ring.
#include <gtest/gtest.h>

#include <vector>

#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPcModel();
    UartInit();
  }
  // Port writes after the given log position.
  static std::vector<TPortWrite> WritesSince(size_t from) {
    return {PcModel.portWrites.begin() + static_cast<long>(from), PcModel.portWrites.end()};
  }
  static std::vector<uint8_t> ReadAll(uint8_t port) {
    std::vector<uint8_t> out;
    while (ByteWaiting(port)) out.push_back(ReadByte(port));
    return out;
  }
};

TEST_F(UartTest, OpeningAndClosingCom1WritesTheRegistersInOrder) {
  const TFarPtr previous = VectorInMemory(0x0C);
  const uint8_t mask = PcModel.picMask;
  ASSERT_TRUE(mask & 0x10);

  OpenPort(0, 19200, 0, 3, 0);
  const std::vector<TPortWrite> open = {
      {0x21, static_cast<uint8_t>(mask & ~0x10), 1},
      {0x3FB, 0x80, 1}, {0x3F9, 0x00, 1}, {0x3F8, 0x06, 1}, {0x3FB, 0x03, 1},
      {0x3F9, 0x01, 1}, {0x3FC, 0x0B, 1}};
  EXPECT_EQ(PcModel.portWrites, open);
  EXPECT_EQ(RoutineAt(VectorInMemory(0x0C)), &Com1Handler);
  EXPECT_EQ(SavedVector[0].vector, 0x0C);
  EXPECT_EQ(SavedVector[0].offset, previous.offset);
  EXPECT_EQ(SavedVector[0].segment, previous.segment);
  EXPECT_TRUE(FindUart(kCom1)->fcrWrites.empty());
  // The vector is read (35h) before it is set (25h).
  ASSERT_GE(PcModel.interruptCalls.size(), 2u);
  EXPECT_EQ(PcModel.interruptCalls[0].in.ax, 0x350C);
  EXPECT_EQ(PcModel.interruptCalls[1].in.ax, 0x250C);

  const size_t mark = PcModel.portWrites.size();
  ClosePort(0);
  const std::vector<TPortWrite> close = {
      {0x21, mask, 1}, {0x3FB, 0x03, 1}, {0x3F9, 0x00, 1}, {0x3FC, 0x00, 1}};
  EXPECT_EQ(WritesSince(mark), close);
  EXPECT_EQ(VectorInMemory(0x0C), previous);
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

TEST_P(BaudDivisorTest, DivisorLatchGetsHighByteThenLowByte) {
  const TBaudCase c = GetParam();
  OpenPort(0, c.baudRate, 0, 3, 0);
  const std::vector<TPortWrite> latch(PcModel.portWrites.begin() + 2, PcModel.portWrites.begin() + 4);
  const std::vector<TPortWrite> expected = {{0x3F9, c.high, 1}, {0x3F8, c.low, 1}};
  EXPECT_EQ(latch, expected);
  EXPECT_EQ(FindUart(kCom1)->Divisor(), c.high << 8 | c.low);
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
  EXPECT_EQ(PcModel.portWrites.front(), (TPortWrite{0x21, static_cast<uint8_t>(0xFF & ~c.maskBit), 1}));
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
  UartInit();
  EXPECT_FALSE(PortPresent(0));
  ASSERT_TRUE(PortPresent(1));
  const TUartPort& p = UartPorts[1];
  const uint16_t expected[] = {0x2F8, 0x2F9, 0x2F8, 0x2F8, 0x2F9, 0x2FB, 0x2FC, 0x2FD};
  const uint16_t actual[] = {p.divisorLow, p.divisorHigh, p.transmitHolding, p.receiveBuffer,
                             p.interruptEnable, p.lineControl, p.modemControl, p.lineStatus};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
  EXPECT_EQ(PortIrq[0], 4);
  EXPECT_EQ(PortIrq[1], 3);
}

TEST_F(UartTest, BaseAddressesAreReadOnlyAtStart) {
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

TEST_F(UartTest, ReceivedBytesComeOutInOrderAndEachIsAcknowledged) {
  OpenPort(0, 19200, 0, 3, 0);
  EXPECT_FALSE(ByteWaiting(0));
  PcModel.picCommands.clear();
  InjectBytes(kCom1, "Glimr\xFE");
  EXPECT_EQ(PcModel.picCommands, std::vector<uint8_t>(6, 0x20));
  EXPECT_EQ(ReadAll(0), (std::vector<uint8_t>{'G', 'l', 'i', 'm', 'r', 0xFE}));
  EXPECT_EQ(FindUart(kCom1)->overruns, 0u);
  EXPECT_FALSE(ByteWaiting(1));
}

TEST_F(UartTest, Com2HandlerFillsOnlyTheCom2Ring) {
  OpenPort(1, 19200, 0, 3, 0);
  InjectBytes(kCom2, "ab");
  EXPECT_FALSE(ByteWaiting(0));
  EXPECT_EQ(ReadAll(1), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(UartTest, NothingArrivesWhileThePortIsClosed) {
  OpenPort(0, 19200, 0, 3, 0);
  ClosePort(0);
  InjectBytes(kCom1, "xyz");
  EXPECT_FALSE(ByteWaiting(0));
  EXPECT_EQ(PcModel.deliveredIrqs, 0u);
}

// A previous user left the UART's received-data interrupt on and a byte in the receiver, which
// the masked controller never took: the interrupt output is already up, so the opening gives the
// edge-triggered controller no new edge, and the receiver takes nothing more until that byte is
// read.
TEST_F(UartTest, AByteLeftInTheReceiverDoesNotBlockReception) {
  TModelUart& u = *FindUart(kCom1);
  u.ier = 0x01;
  u.mcr = 0x08;
  InjectByte(kCom1, 'j');
  ASSERT_TRUE(u.interruptLine);
  PcModel.picRequests = 0;
  OpenPort(0, 19200, 0, 3, 0);
  EXPECT_FALSE(ByteWaiting(0));
  InjectByte(kCom1, 'k');
  EXPECT_EQ(ReadAll(0), std::vector<uint8_t>{'k'});
  EXPECT_EQ(u.overruns, 0u);
}

// The handler empties the receiver while line status says data ready; with no UART answering,
// that bit reads 1 for ever, and the loop runs with interrupts off.
TEST_F(UartTest, HandlerTakesABoundedNumberOfBytesWhenTheLineStatusReadsFF) {
  OpenPort(0, 19200, 0, 3, 0);
  TModelUart& u = *FindUart(kCom1);
  u.absent = true;
  const uint32_t eois = PcModel.endOfInterrupts;
  ASSERT_NO_THROW(InjectByte(kCom1, 'x'));
  EXPECT_EQ(u.rbrReads, kReceiveDrainLimit);
  EXPECT_EQ(PcModel.endOfInterrupts, eois + 1);
  EXPECT_TRUE(PcModel.interruptsEnabled);
  EXPECT_EQ(ReadAll(0).size(), kReceiveDrainLimit);
}

TEST_F(UartTest, RingKeepsOrderAcrossTheWrap) {
  OpenPort(0, 19200, 0, 3, 0);
  RxHead[0] = 4093;
  RxTail[0] = 4093;
  InjectBytes(kCom1, "123456");
  EXPECT_EQ(RxHead[0], 3);
  EXPECT_EQ(ReadAll(0), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6'}));
  EXPECT_EQ(RxTail[0], 3);
}

TEST_F(UartTest, ReopeningEmptiesTheRing) {
  OpenPort(0, 19200, 0, 3, 0);
  InjectBytes(kCom1, "left over");
  ClosePort(0);
  OpenPort(0, 19200, 0, 3, 0);
  EXPECT_FALSE(ByteWaiting(0));
  InjectBytes(kCom1, "n");
  EXPECT_EQ(ReadAll(0), std::vector<uint8_t>{'n'});
}

TEST_F(UartTest, FullRingDropsTheNewestBytesAndCountsThem) {
  OpenPort(0, 19200, 0, 3, 0);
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
