// The PC model behind dos/machine.h: VGA write modes and latches, the UART and PIC, and the DOS
// and BIOS services (including the shared service code of the real build).
#include "dos/pcmodel/pc_model.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr uint16_t kVideoSegment = 0xA000;

// A single word write sets both graphics controller ports: the low byte goes to the index port
// 3CEh and the high byte to the data port 3CFh. That is why the value comes first in MakeWord;
// OutGc(0x08, 0xF0) sends F008h.
void OutGc(uint8_t index, uint8_t value) { OutWord(0x3CE, MakeWord(value, index)); }

// AH stays 0, which selects the BIOS "set mode" function, so the argument is the mode number with
// bit 7 as the "keep memory" flag.
void SetMode(uint8_t al) {
  TRegs regs{};
  regs.ax = al;
  CallInterrupt(0x10, regs);
}

class PcModelTest : public testing::Test {
 protected:
  void SetUp() override { ResetPcModel(); }
};

// --- VGA ---------------------------------------------------------------------------------------

class VgaTest : public PcModelTest {
 protected:
  // The mode set must follow the reset, since it is what puts the VGA registers into the 640x480,
  // 16-colour state the tests start from.
  void SetUp() override {
    PcModelTest::SetUp();
    SetMode(0x12);
  }
  // Stores straight into the model's planes, past map mask, bit mask and latches, so the starting
  // bytes do not depend on the registers a test has set. The latches are not loaded by this; a
  // test has to read the address first.
  void FillPlanes(uint16_t offset, const std::array<uint8_t, 4>& bytes) {
    for (int p = 0; p < 4; ++p) PcModel.vga.planes[p][offset] = bytes[p];
  }
  std::array<uint8_t, 4> Planes(uint16_t offset) {
    std::array<uint8_t, 4> bytes{};
    for (int p = 0; p < 4; ++p) bytes[p] = PcModel.vga.planes[p][offset];
    return bytes;
  }
};

// The six register values go out before one read and one write of value. In dataRotate the low
// three bits are the rotate count and the next two the function: 1Ch is a rotate by 4 with XOR, so
// 0Fh becomes F0h, and F0h XOR 0Fh gives FFh in plane 0.
struct TWriteCase {
  const char* name;
  uint8_t setReset, enableSetReset, dataRotate, mode, bitMask, mapMask;
  uint8_t value;
  std::array<uint8_t, 4> expected;  // planes 0..3 after read-then-write over kBefore
};
// The four bytes differ so that a plane mixed up with another, or a latch not used, shows in the
// result.
constexpr std::array<uint8_t, 4> kBefore = {0x0F, 0xF0, 0x00, 0xFF};

class VgaWriteTest : public VgaTest, public testing::WithParamInterface<TWriteCase> {};

TEST_P(VgaWriteTest, ReadThenWriteGivesPlanes) {
  const TWriteCase& c = GetParam();
  FillPlanes(100, kBefore);
  OutGc(0x00, c.setReset);
  OutGc(0x01, c.enableSetReset);
  OutGc(0x03, c.dataRotate);
  OutGc(0x05, c.mode);
  OutGc(0x08, c.bitMask);
  OutWord(0x3C4, MakeWord(c.mapMask, 0x02));
  (void)ReadFarByte(kVideoSegment, 100);
  // The read just before has loaded the four latches from kBefore. With bit mask F0h and value
  // 3Ch, plane 0 takes its upper half from the value (3) and its lower half from the latch 0Fh
  // (F), giving 3Fh.
  WriteFarByte(kVideoSegment, 100, c.value);
  EXPECT_EQ(Planes(100), c.expected);
}

// In mode 3 the rotated value ANDed with the bit mask decides which bits change, and set/reset
// gives the colour. For value 1Ch and colour 0Ch, plane 0 loses those bits (0Fh to 03h) and plane
// 2 gains them (00h to 1Ch). In mode 2 the low four bits of the value are the colour itself.
INSTANTIATE_TEST_SUITE_P(
    Modes, VgaWriteTest,
    testing::Values(
        TWriteCase{"mode0_replace", 0, 0, 0, 0, 0xFF, 0x0F, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
        TWriteCase{"mode0_bit_mask_keeps_latched", 0, 0, 0, 0, 0xF0, 0x0F, 0x3C, {0x3F, 0x30, 0x30, 0x3F}},
        TWriteCase{"mode0_set_reset_all_planes", 0x05, 0x0F, 0, 0, 0xFF, 0x0F, 0x3C, {0xFF, 0x00, 0xFF, 0x00}},
        TWriteCase{"mode0_set_reset_one_plane", 0x00, 0x01, 0, 0, 0xFF, 0x0F, 0xAA, {0x00, 0xAA, 0xAA, 0xAA}},
        TWriteCase{"mode0_rotate_4_xor", 0, 0, 0x1C, 0, 0xFF, 0x0F, 0x0F, {0xFF, 0x00, 0xF0, 0x0F}},
        TWriteCase{"mode0_and", 0, 0, 0x08, 0, 0xFF, 0x0F, 0x3C, {0x0C, 0x30, 0x00, 0x3C}},
        TWriteCase{"mode0_or", 0, 0, 0x10, 0, 0xFF, 0x0F, 0x3C, {0x3F, 0xFC, 0x3C, 0xFF}},
        TWriteCase{"mode0_map_mask", 0, 0, 0, 0, 0xFF, 0x05, 0x3C, {0x3C, 0xF0, 0x3C, 0xFF}},
        TWriteCase{"mode2_colour_under_mask", 0, 0, 0, 2, 0x81, 0x0F, 0x09, {0x8F, 0x70, 0x00, 0xFF}},
        TWriteCase{"mode2_ignores_set_reset", 0x0F, 0x0F, 0, 2, 0xFF, 0x0F, 0x06, {0x00, 0xFF, 0xFF, 0x00}},
        TWriteCase{"mode3_value_and_bit_mask", 0x0C, 0, 0, 3, 0xFF, 0x0F, 0x1C, {0x03, 0xE0, 0x1C, 0xFF}},
        TWriteCase{"mode3_bit_mask_limits", 0x0C, 0, 0, 3, 0x0F, 0x0F, 0xFF, {0x00, 0xF0, 0x0F, 0xFF}},
        TWriteCase{"mode3_rotated_value", 0x0F, 0, 0x01, 3, 0xFF, 0x0F, 0x38, {0x1F, 0xFC, 0x1C, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// The latches are filled with FFh from offset 0, then colour 0 is written at offset 1 under mask
// 0Fh. The upper four bits come from the latches, so the result is F0h although the target byte
// held 00h.
TEST_F(VgaTest, WritesUseTheLatchesOfTheLastReadNotOfTheTargetByte) {
  FillPlanes(0, {0xFF, 0xFF, 0xFF, 0xFF});
  FillPlanes(1, {0x00, 0x00, 0x00, 0x00});
  OutGc(0x05, 0x02);
  OutGc(0x08, 0x0F);
  (void)ReadFarByte(kVideoSegment, 0);
  WriteFarByte(kVideoSegment, 1, 0x00);
  EXPECT_EQ(Planes(1), (std::array<uint8_t, 4>{0xF0, 0xF0, 0xF0, 0xF0}));
}

// In write mode 1 the processor's value plays no part: the 00h written at offset 9 is ignored and
// all four latched planes land there.
TEST_F(VgaTest, WriteMode1CopiesLatches) {
  FillPlanes(7, {0x12, 0x34, 0x56, 0x78});
  OutGc(0x05, 0x01);
  (void)ReadFarByte(kVideoSegment, 7);
  WriteFarByte(kVideoSegment, 9, 0x00);
  EXPECT_EQ(Planes(9), (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
}

TEST_F(VgaTest, ReadModesReturnSelectedPlaneOrColourCompare) {
  FillPlanes(3, {0x0F, 0x33, 0x55, 0xFF});
  for (uint8_t plane = 0; plane < 4; ++plane) {
    OutGc(0x04, plane);
    EXPECT_EQ(ReadFarByte(kVideoSegment, 3), PcModel.vga.planes[plane][3]) << int(plane);
  }
  // Colour 9 (planes 0 and 3 set): pixels whose plane bits are 1,0,0,1.
  OutGc(0x05, 0x08);
  OutGc(0x02, 0x09);
  // Each result bit is set where all four planes match the colour: 0Fh AND NOT 33h AND NOT 55h AND
  // FFh leaves 08h. With planes 1 and 2 left out of the comparison, the result is 0Fh AND FFh.
  EXPECT_EQ(ReadFarByte(kVideoSegment, 3), 0x08);
  // Don't care about planes 1 and 2.
  OutGc(0x07, 0x09);
  EXPECT_EQ(ReadFarByte(kVideoSegment, 3), 0x0F);
}

TEST_F(VgaTest, ModeSetClearsPlanesAndRestoresBiosRegisters) {
  FillPlanes(5, {1, 2, 3, 4});
  OutGc(0x00, 0x07);
  OutGc(0x05, 0x03);
  OutGc(0x08, 0x10);
  OutWord(0x3C4, 0x0302);
  // The registers changed above must go back to the BIOS values even when the memory is kept; the
  // mode register is checked here for that, and the planes must still hold 1 to 4.
  SetMode(0x92);  // bit 7: keep the memory
  EXPECT_EQ(Planes(5), (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(PcModel.vga.gc[0x05], 0x00);
  SetMode(0x12);
  EXPECT_EQ(Planes(5), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(PcModel.vga.gc[0x00], 0x00);
  EXPECT_EQ(PcModel.vga.gc[0x03], 0x00);
  EXPECT_EQ(PcModel.vga.gc[0x05], 0x00);
  EXPECT_EQ(PcModel.vga.gc[0x08], 0xFF);
  EXPECT_EQ(PcModel.vga.seq[0x02], 0x0F);
}

TEST_F(PcModelTest, VideoBiosReportsModeAndAdapter) {
  TRegs regs{};
  regs.ax = 0x0F00;
  CallInterrupt(0x10, regs);
  EXPECT_EQ(LowByte(regs.ax), 0x03);
  SetMode(0x12);
  regs = TRegs{};
  regs.ax = 0x0F00;
  CallInterrupt(0x10, regs);
  EXPECT_EQ(LowByte(regs.ax), 0x12);

  // The answer to function 1A00h is recognised by AL = 1Ah. The registers are cleared before each
  // call so that a value left from the previous call cannot pass for an answer; without the
  // adapter AL comes back 00h.
  regs = TRegs{};
  regs.ax = 0x1A00;
  CallInterrupt(0x10, regs);
  EXPECT_EQ(LowByte(regs.ax), 0x1A);
  PcModel.vga.present = false;
  regs = TRegs{};
  regs.ax = 0x1A00;
  CallInterrupt(0x10, regs);
  EXPECT_EQ(LowByte(regs.ax), 0x00);
}

TEST_F(VgaTest, RenderShowsEachColourAsDosBoxDoes) {
  // One pixel of each colour at x = colour, painted in write mode 2.
  OutGc(0x05, 0x02);
  for (uint8_t colour = 0; colour < 16; ++colour) {
    // The bit mask picks one pixel of the byte and the read below loads the latches, so pixels
    // already painted in the same byte survive. Colour 9 uses mask 40h at offset 801, which is x =
    // 9 on row 10.
    OutGc(0x08, static_cast<uint8_t>(0x80 >> (colour % 8)));
    const uint16_t offset = static_cast<uint16_t>(80 * 10 + colour / 8);
    (void)ReadFarByte(kVideoSegment, offset);
    WriteFarByte(kVideoSegment, offset, colour);
  }
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const TRgbImage image = RenderScreen();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(PixelColour(colour, 10), colour);
    EXPECT_EQ(image.At(colour, 10), expected[colour]) << colour;
  }
  EXPECT_EQ(image.At(639, 479), 0x000000u);
}

TEST_F(VgaTest, PngRoundTrip) {
  // Write mode 3 with set/reset 0Dh paints light magenta where the value 3Ch has bits set. These
  // are pixels 2 to 5 of byte 3, so x runs from 26 to 29 on each of the 30 rows, and x = 25 stays
  // black.
  OutGc(0x00, 0x0D);
  OutGc(0x05, 0x03);
  for (uint16_t row = 0; row < 30; ++row) {
    (void)ReadFarByte(kVideoSegment, static_cast<uint16_t>(row * 80 + 3));
    WriteFarByte(kVideoSegment, static_cast<uint16_t>(row * 80 + 3), 0x3C);
  }
  const TRgbImage image = RenderScreen();
  // The process number in the name keeps test processes running at the same time from writing each
  // other's file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pcmodel-" + std::to_string(getpid()) + ".png")).string();
  ASSERT_TRUE(WritePng(path, image));
  TRgbImage back;
  ASSERT_TRUE(ReadPng(path, back));
  std::filesystem::remove(path);
  EXPECT_EQ(back, image);
  EXPECT_EQ(back.At(26, 5), 0xFF55FFu);
  EXPECT_EQ(back.At(25, 5), 0x000000u);
}

// --- Ports and the log -------------------------------------------------------------------------

TEST_F(PcModelTest, PortWritesAreLoggedInOrderWithTheirWidth) {
  // A word write is one log entry of width 2, yet it reaches two registers: FF08h selects index
  // 08h and stores FFh there. The mask written to port 21h can also be read back.
  OutByte(0x21, 0xEF);
  OutWord(0x3CE, 0xFF08);
  OutByte(0x3FB, 0x80);
  const std::vector<TPortWrite> expected = {{0x21, 0xEF, 1}, {0x3CE, 0xFF08, 2}, {0x3FB, 0x80, 1}};
  EXPECT_EQ(PcModel.portWrites, expected);
  EXPECT_EQ(PcModel.vga.gc[0x08], 0xFF);
  EXPECT_EQ(InByte(0x21), 0xEF);
}

// --- UART --------------------------------------------------------------------------------------

class UartTest : public PcModelTest {
 protected:
  // Relies on the reset having placed a UART at 3F8h, as the pointer from FindUart is used
  // directly.
  TModelUart& Com1() { return *FindUart(0x3F8); }
};

// Bit 7 of the line control register (3FBh) switches 3F8h and 3F9h to the two divisor bytes. While
// it is set, 04h and 17h form 0417h = 1047 and neither the interrupt enable register nor the
// transmitter sees them. After 03h clears the bit, the same ports send 'x' and set the enable
// register, and the divisor stays.
TEST_F(UartTest, DivisorLatchSharesAddressesWithDataAndInterruptEnable) {
  OutByte(0x3FB, 0x80);
  OutByte(0x3F9, 0x04);
  OutByte(0x3F8, 0x17);
  EXPECT_EQ(Com1().Divisor(), 1047);
  EXPECT_EQ(Com1().ier, 0x00);
  EXPECT_TRUE(Com1().transmitted.empty());
  EXPECT_EQ(InByte(0x3F8), 0x17);
  OutByte(0x3FB, 0x03);
  OutByte(0x3F9, 0x01);
  OutByte(0x3F8, 'x');
  EXPECT_EQ(Com1().ier, 0x01);
  EXPECT_EQ(Com1().Divisor(), 1047);
  EXPECT_EQ(Com1().transmitted, std::vector<uint8_t>{'x'});
  EXPECT_EQ(InByte(0x3FB), 0x03);
}

TEST_F(UartTest, TransmitterBusyForConfiguredLineStatusReads) {
  // Counts reads of the line status, not time: after a byte is sent, the next two reads show bit 5
  // (transmitter empty) clear and the third shows it set. Before the first byte the transmitter is
  // ready at once.
  Com1().thrBusyReads = 2;
  EXPECT_EQ(InByte(0x3FD) & 0x20, 0x20);
  OutByte(0x3F8, 'a');
  EXPECT_EQ(InByte(0x3FD) & 0x20, 0x00);
  EXPECT_EQ(InByte(0x3FD) & 0x20, 0x00);
  EXPECT_EQ(InByte(0x3FD) & 0x20, 0x20);
}

TEST_F(UartTest, ReceivedByteSetsDataReadyUntilReadAndAnUnreadOneIsOverrun) {
  InjectByte(0x3F8, 'a');
  EXPECT_EQ(InByte(0x3FD) & 0x01, 0x01);
  EXPECT_EQ(InByte(0x3F8), 'a');
  EXPECT_EQ(InByte(0x3FD) & 0x01, 0x00);
  InjectByte(0x3F8, 'b');
  // The second byte arrives before the first is read, so 'c' replaces 'b' and the status shows
  // data ready (01h) and overrun (02h) together. Reading the status clears only the overrun bit;
  // the data bit waits for the read of 3F8h.
  InjectByte(0x3F8, 'c');
  EXPECT_EQ(InByte(0x3FD) & 0x03, 0x03);
  EXPECT_EQ(InByte(0x3FD) & 0x02, 0x00);  // overrun is reported once
  EXPECT_EQ(InByte(0x3F8), 'c');
  EXPECT_EQ(Com1().overruns, 1u);
}

TEST_F(UartTest, ModemControlLinesAndFifoWrites) {
  // 0Bh is DTR (01h), RTS (02h) and OUT2 (08h).
  OutByte(0x3FC, 0x0B);
  EXPECT_TRUE(Com1().Dtr());
  EXPECT_TRUE(Com1().Rts());
  EXPECT_TRUE(Com1().Out2());
  OutByte(0x3FC, 0x00);
  EXPECT_FALSE(Com1().Dtr());
  EXPECT_FALSE(Com1().Rts());
  // A read of 3FAh does not return what was written to the FIFO control register, so the model
  // keeps the writes in a list for tests to look at.
  OutByte(0x3FA, 0xC7);
  EXPECT_EQ(Com1().fcrWrites, std::vector<uint8_t>{0xC7});
}

// The modem status register: the host's lines with their delta bits, which a read clears.
TEST_F(UartTest, ModemStatusLinesAndTheirDeltas) {
  EXPECT_EQ(InByte(0x3FE), 0xB0);  // CTS, DSR and DCD on, nothing changed
  SetModemLines(0x3F8, 0x00);
  EXPECT_EQ(InByte(0x3FE), 0x0B);  // all three dropped: DCTS, DDSR, DDCD
  EXPECT_EQ(InByte(0x3FE), 0x00);
  SetModemLines(0x3F8, 0x20);
  // Down and up again leaves DSR where it was, but each change sets the delta bit and a read is
  // what clears it. The next read therefore gives 20h for the line plus 02h for the change.
  SetModemLines(0x3F8, 0x00);
  SetModemLines(0x3F8, 0x20);
  EXPECT_EQ(InByte(0x3FE), 0x22);  // DSR up again, and the change kept
  SetModemLines(0x3F8, 0xA0);
  EXPECT_EQ(InByte(0x3FE), 0xA8);
  SetModemLines(0x3F8, 0x20);
  SetModemLines(0x3F8, 0xA0);
  EXPECT_EQ(InByte(0x3FE), 0xA8);  // DCD down and up again, and the change kept
  SetModemLines(0x3F8, 0x20);
  EXPECT_EQ(InByte(0x3FE), 0x28);
  // RI differs from the other lines: its delta bit (04h) marks the falling edge. After on and off
  // again the read gives DSR's 20h plus 04h.
  SetModemLines(0x3F8, 0x60);
  SetModemLines(0x3F8, 0x20);
  EXPECT_EQ(InByte(0x3FE), 0x24);  // RI's trailing edge
}

// --- IRQ delivery ------------------------------------------------------------------------------

std::vector<uint8_t> Received;
// The interrupt handler is a plain function without arguments, so it passes its results to the
// tests through these file-level variables. IrqTest::SetUp resets the received bytes, the call
// count and SendEoi before each test.
uint32_t HandlerCalls;
bool SendEoi;
bool InterruptsOnInHandler;

// Reading 3F8h takes the byte and so clears data ready. The end-of-interrupt command to port 20h
// frees the line for the next request; a test sets SendEoi to false to leave it in service.
void ReceiveHandler() {
  ++HandlerCalls;
  InterruptsOnInHandler = PcModel.interruptsEnabled;
  Received.push_back(InByte(0x3F8));
  if (SendEoi) OutByte(0x20, 0x20);
}

class IrqTest : public PcModelTest {
 protected:
  void SetUp() override {
    // The base set-up resets the model, so the vector has to be hooked after it. IRQ 4 arrives at
    // interrupt 08h + 4 = 0Ch.
    PcModelTest::SetUp();
    Received.clear();
    HandlerCalls = 0;
    SendEoi = true;
    SetInterruptVector(0x0C, HandlerAddress(ReceiveHandler));
  }
  // Everything a driver turns on for IRQ 4, each switch separately.
  void Enable(bool ier, bool out2, bool unmasked, bool interruptFlag) {
    OutByte(0x3F9, ier ? 0x01 : 0x00);
    // The two values differ in OUT2 (08h), which on a PC connects the UART's interrupt output to
    // the interrupt controller.
    OutByte(0x3FC, out2 ? 0x0B : 0x03);
    // A set bit masks its line. A8h and B8h differ in bit 4 (10h), the bit of IRQ 4, so the other
    // lines keep the same mask in both cases.
    OutByte(0x21, unmasked ? 0xA8 : 0xB8);
    if (interruptFlag) {
      EnableInterrupts();
    } else {
      DisableInterrupts();
    }
  }
};

struct TIrqCase {
  const char* name;
  bool ier, out2, unmasked, interruptFlag;
};

class IrqGateTest : public IrqTest, public testing::WithParamInterface<TIrqCase> {};

TEST_P(IrqGateTest, HandlerRunsOnlyWhenEveryGateIsOpen) {
  const TIrqCase& c = GetParam();
  Enable(c.ier, c.out2, c.unmasked, c.interruptFlag);
  InjectByte(0x3F8, 'q');
  const bool open = c.ier && c.out2 && c.unmasked && c.interruptFlag;
  EXPECT_EQ(HandlerCalls, open ? 1u : 0u);
  EXPECT_EQ(Received, open ? std::vector<uint8_t>{'q'} : std::vector<uint8_t>{});
}

// Each closed case shuts exactly one gate, so a gate the model failed to check would show as a
// handler call in its own case.
INSTANTIATE_TEST_SUITE_P(Gates, IrqGateTest,
                         testing::Values(TIrqCase{"all_open", true, true, true, true},
                                         TIrqCase{"no_receive_interrupt", false, true, true, true},
                                         TIrqCase{"no_out2", true, false, true, true},
                                         TIrqCase{"line_masked", true, true, false, true},
                                         TIrqCase{"interrupts_off", true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrqTest, RequestLatchedWhileMaskedOrDisabledArrivesWhenOpened) {
  Enable(true, true, false, true);
  InjectByte(0x3F8, 'm');
  EXPECT_EQ(HandlerCalls, 0u);
  // A request raised while the line is masked is held, not lost. Clearing the mask bit delivers it
  // within this port write, so no further step is needed before the check; EnableInterrupts below
  // does the same for a request held by the interrupt flag.
  OutByte(0x21, 0xA8);
  EXPECT_EQ(Received, std::vector<uint8_t>{'m'});
  DisableInterrupts();
  InjectByte(0x3F8, 'n');
  EXPECT_EQ(HandlerCalls, 1u);
  EnableInterrupts();
  EXPECT_EQ(Received, (std::vector<uint8_t>{'m', 'n'}));
}

TEST_F(IrqTest, HandlerRunsWithInterruptsOffAndIretTurnsThemOn) {
  Enable(true, true, true, true);
  InjectByte(0x3F8, 'z');
  // The processor turns interrupts off on entry, and the return from the handler brings back the
  // earlier flag. A handler that counted on nested interrupts would have to enable them itself.
  EXPECT_FALSE(InterruptsOnInHandler);
  EXPECT_TRUE(PcModel.interruptsEnabled);
}

TEST_F(IrqTest, WithoutEndOfInterruptTheLineStaysBlocked) {
  SendEoi = false;
  Enable(true, true, true, true);
  InjectByte(0x3F8, '1');
  // The first request is still in service, so this one waits in the controller. The command sent
  // by the test releases it and the handler runs again without sending its own, which is why the
  // count ends at 1.
  InjectByte(0x3F8, '2');
  EXPECT_EQ(Received, std::vector<uint8_t>{'1'});
  OutByte(0x20, 0x20);
  EXPECT_EQ(Received, (std::vector<uint8_t>{'1', '2'}));
  EXPECT_EQ(PcModel.endOfInterrupts, 1u);
}

TEST_F(IrqTest, UartOnAnotherLineUsesThatLinesVector) {
  // Puts the UART at 3F8h on IRQ 5, whose vector is 08h + 5 = 0Dh. The old vector 0Ch is pointed
  // outside the program, and the mask B8h without bit 5 becomes 98h, which opens IRQ 5 and leaves
  // IRQ 4 closed.
  AddUart(0x3F8, 5);
  SetInterruptVector(0x0C, TFarPtr{0x1234, 0xF000});
  SetInterruptVector(0x0D, HandlerAddress(ReceiveHandler));
  OutByte(0x3F9, 0x01);
  OutByte(0x3FC, 0x0B);
  OutByte(0x21, 0xB8 & ~0x20);
  InjectByte(0x3F8, 'v');
  EXPECT_EQ(Received, std::vector<uint8_t>{'v'});
  EXPECT_EQ(PcModel.unhandledIrqs, 0u);
}

TEST_F(IrqTest, VectorOutsideTheProgramIsCountedNotCalled) {
  // F000:E030 is no routine of the host program and cannot be run. The model counts such a
  // delivery in unhandledIrqs, so a test can notice that a vector was left unhooked.
  SetInterruptVector(0x0C, TFarPtr{0xE030, 0xF000});
  Enable(true, true, true, true);
  InjectByte(0x3F8, 'u');
  EXPECT_EQ(HandlerCalls, 0u);
  EXPECT_EQ(PcModel.unhandledIrqs, 1u);
}

// --- Vectors, break, exit ----------------------------------------------------------------------

void OtherRoutine() {}

TEST_F(PcModelTest, VectorGetSetRoundTripThroughDos) {
  const TFarPtr original = GetInterruptVector(0x0C);
  EXPECT_EQ(original, (TFarPtr{0xE030, 0xF000}));
  const TFarPtr mine = HandlerAddress(ReceiveHandler);
  EXPECT_EQ(mine.segment, ProgramSegment());
  EXPECT_EQ(HandlerAddress(ReceiveHandler), mine);
  EXPECT_NE(HandlerAddress(OtherRoutine), mine);
  SetInterruptVector(0x0C, mine);
  EXPECT_EQ(GetInterruptVector(0x0C), mine);
  EXPECT_EQ(RoutineAt(GetInterruptVector(0x0C)), &ReceiveHandler);
  SetInterruptVector(0x0C, original);
  EXPECT_EQ(VectorInMemory(0x0C), original);
  EXPECT_EQ(RoutineAt(original), nullptr);
  // The two sets are the hook and the restore; the three gets are the first read and the two after
  // the hook. VectorInMemory reads the table directly and adds no DOS call, so the last logged
  // call is still the restore, with the vector's segment F000h in DS.
  EXPECT_EQ(InterruptCallCount(0x21, 0x25), 2u);
  EXPECT_EQ(InterruptCallCount(0x21, 0x35), 3u);
  EXPECT_EQ(PcModel.interruptCalls.back().ds, 0xF000);
}

// Ctrl+Break as DOS with BREAK=ON handles it: noted at int 1Bh, acted on at the next int 21h call.
struct TBreakCase {
  const char* name;
  bool stubAt23;
  bool stubAt1B;
  bool ends;
  const char* echo;
};
class CtrlBreakTest : public PcModelTest, public ::testing::WithParamInterface<TBreakCase> {};

TEST_P(CtrlBreakTest, DosActsOnTheBreakAtTheNextCall) {
  const TBreakCase c = GetParam();
  const TFarPtr stub = HandlerAddress(GlimrBreakStub);
  // Both vectors must be set before the key press: setting one is itself an int 21h call, and DOS
  // would act on a waiting break there instead of at GetDosTime.
  if (c.stubAt23) SetInterruptVector(0x23, stub);
  if (c.stubAt1B) SetInterruptVector(0x1B, stub);
  PressCtrlBreak();
  // The 0000h word is in the key buffer in every case, also when int 1Bh is stubbed and DOS never
  // learns of the break. A reader of the keyboard has to expect it.
  EXPECT_EQ(PcModel.keys, std::deque<uint16_t>{0x0000});
  EXPECT_EQ(PcModel.teletype, "");  // nothing before DOS is called
  bool ended = false;
  try {
    GetDosTime();
  } catch (const TProgramExit& e) {
    EXPECT_TRUE(e.byBreak);
    ended = true;
  }
  EXPECT_EQ(ended, c.ends);
  EXPECT_EQ(PcModel.teletype, c.echo);
  // Stands outside the try block on purpose of the check: a break acted on twice would throw here
  // and fail the test.
  GetDosTime();  // the break is acted on once
  EXPECT_EQ(PcModel.teletype, c.echo);
}

// With int 1Bh stubbed the break is not noted, so nothing is echoed. With only int 23h stubbed DOS
// still prints ^C but the program goes on, and with neither the program ends.
INSTANTIATE_TEST_SUITE_P(
    Handlers, CtrlBreakTest,
    ::testing::Values(TBreakCase{"DosOwnHandlers", false, false, true, "^C\r\n"},
                      TBreakCase{"OnlyInt23Stubbed", true, false, false, "^C\r\n"},
                      TBreakCase{"BothStubbed", true, true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A typed Ctrl+C waiting in the key buffer is taken by DOS at a call only while its break
// checking is on; int 21h AX = 3300h/3301h read and set that switch.
TEST_F(PcModelTest, TypedCtrlCIsTakenOnlyWithBreakCheckingOn) {
  // Without the stub, DOS's own int 23h handler would end the program when the Ctrl+C is taken at
  // the last GetDosTime.
  SetInterruptVector(0x23, HandlerAddress(GlimrBreakStub));
  TRegs regs{};
  regs.ax = 0x3300;
  CallInterrupt(0x21, regs);
  EXPECT_EQ(LowByte(regs.dx), 1);

  regs = TRegs{};
  // DL holds the new setting and is 0 after the clearing, so this call turns the checking off. The
  // typed key then stays in the buffer through GetDosTime until DL = 1 turns it on again.
  regs.ax = 0x3301;
  CallInterrupt(0x21, regs);
  EXPECT_FALSE(PcModel.breakChecking);
  PushKey(0x2E03);
  GetDosTime();
  EXPECT_EQ(PcModel.teletype, "");
  EXPECT_EQ(PcModel.keys.size(), 1u);

  regs = TRegs{};
  regs.ax = 0x3301;
  regs.dx = 1;
  CallInterrupt(0x21, regs);
  GetDosTime();
  EXPECT_EQ(PcModel.teletype, "^C\r\n");
  EXPECT_TRUE(PcModel.keys.empty());
}

TEST_F(PcModelTest, BreakStubHooksBothVectorsAndExitPutsInt1BBack) {
  const TFarPtr bios1B = VectorInMemory(0x1B);
  EXPECT_FALSE(BreakStubInstalled());
  InstallBreakStub();
  EXPECT_TRUE(BreakStubInstalled());
  EXPECT_FALSE(PcModel.breakChecking);
  // If it did, the exit would put the stub back into int 1Bh, and the vector would point into a
  // program that has ended.
  InstallBreakStub();  // a second time must not save the stub as the vector to restore
  try {
    ExitProgram(0);
  } catch (const TProgramExit&) {
  }
  EXPECT_EQ(VectorInMemory(0x1B), bios1B);
  EXPECT_TRUE(PcModel.breakChecking);
}

TEST_F(PcModelTest, ExitLeavesAnInt1BItDidNotHookAlone) {
  const TFarPtr other{0x1234, 0x5678};
  SetInterruptVector(0x1B, other);
  try {
    ExitProgram(0);
  } catch (const TProgramExit&) {
  }
  EXPECT_EQ(VectorInMemory(0x1B), other);
  // The one call is the test's own set above; the exit makes none, since it restores only what
  // InstallBreakStub saved.
  EXPECT_EQ(InterruptCallCount(0x21, 0x25), 1u);
}

TEST_F(PcModelTest, ExitThrowsTheCode) {
  try {
    ExitProgram(3);
    ADD_FAILURE() << "no exit";
  } catch (const TProgramExit& e) {
    EXPECT_EQ(e.code, 3);
    EXPECT_FALSE(e.byBreak);
  }
  // ExitProgram and a direct int 21h call with AH = 4Ch end the same way, with AL as the code. The
  // count of 2 shows that ExitProgram goes through that DOS function too.
  TRegs regs{};
  regs.ax = 0x4C07;
  try {
    CallInterrupt(0x21, regs);
    ADD_FAILURE() << "no exit";
  } catch (const TProgramExit& e) {
    EXPECT_EQ(e.code, 7);
  }
  EXPECT_EQ(InterruptCallCount(0x21, 0x4C), 2u);
}

// --- Keyboard, clock, idle -----------------------------------------------------------------------

TEST_F(PcModelTest, KeyboardDeliversWordsInOrderWithExtendedKeysAsCharacterZero) {
  EXPECT_FALSE(KeyWaiting());
  PushKey(0x3B00);  // F1
  PushKey(0x1F73);  // s
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());  // testing does not take the key
  EXPECT_EQ(ReadKey(), 0x3B00);
  EXPECT_EQ(ReadKey(), 0x1F73);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(PcModelTest, ReadKeyWaitsThroughThePollHook) {
  int calls = 0;
  // The hook runs each time ReadKey finds the buffer empty, which is how a test supplies input in
  // the middle of a wait. Here two polls find nothing and the third brings the key.
  PcModel.pollHook = [&](TPollReason reason) {
    EXPECT_EQ(reason, TPollReason::KeyRead);
    if (++calls == 3) PushKey(0x1011);
  };
  EXPECT_EQ(ReadKey(), 0x1011);
  EXPECT_EQ(calls, 3);
}

TEST_F(PcModelTest, EndlessLoopIsEndedByThePollLimitOrTheHook) {
  PcModel.pollLimit = 50;
  EXPECT_THROW(
      for (;;) DosIdle(), TModelStop);
  EXPECT_EQ(PcModel.idleCalls, 51u);  // the call over the limit ends the run
  // Without this reset the limit of 50 and the polls already made would carry over into the second
  // loop, which is meant to end through the hook.
  ResetPcModel();
  PcModel.pollHook = [](TPollReason reason) {
    if (reason == TPollReason::TimeSlice && PcModel.timeSliceCalls == 4) StopRun("done");
  };
  try {
    for (;;) ReleaseTimeSlice();
  } catch (const TModelStop& stop) {
    EXPECT_EQ(stop.reason, "done");
  }
}

TEST_F(PcModelTest, TimeSliceReleaseAnswersAsConfigured) {
  // 80h means the host does not support the release, 00h that it does. Both calls are counted, so
  // a program's yielding can be checked either way.
  EXPECT_EQ(ReleaseTimeSlice(), 0x80);
  PcModel.timeSliceSupported = true;
  EXPECT_EQ(ReleaseTimeSlice(), 0x00);
  DosIdle();
  EXPECT_EQ(PcModel.timeSliceCalls, 2u);
  EXPECT_EQ(PcModel.idleCalls, 1u);
}

TEST_F(PcModelTest, DelayAdvancesTheDosClockAndTheBiosTick) {
  SetDosTime(23, 59, 59, 95);
  const TDosTime before = GetDosTime();
  EXPECT_EQ(before.hour, 23);
  EXPECT_EQ(before.minute, 59);
  EXPECT_EQ(before.second, 59);
  EXPECT_EQ(before.hundredths, 95);
  // 23:59:59.95 plus 70 ms passes midnight and gives 00:00:00.02.
  DelayMs(70);
  const TDosTime after = GetDosTime();
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.second, 0);
  EXPECT_EQ(after.hundredths, 2);
  // Starts well after midnight so that the tick count does not wrap. At about 18.2 ticks a second,
  // 1.0 s is tick 18 and 2.1 s is tick 38, a difference of 20.
  SetDosTime(0, 0, 1, 0);
  const uint16_t tick = ReadFarWord(0x40, 0x6C);
  DelayMs(1100);
  EXPECT_EQ(ReadFarWord(0x40, 0x6C) - tick, 20);
}

// --- Program, console, BIOS data ---------------------------------------------------------------

TEST_F(PcModelTest, StandardOutputIsCaptured) {
  WriteStandardOutput("No COM Ports Found.");
  WriteStandardOutput("\r\n", 2);
  WriteStandardOutput("");
  EXPECT_EQ(PcModel.standardOutput, "No COM Ports Found.\r\n");
  // Three writes but two DOS calls: an empty text makes none. On DOS, function 40h with a length
  // of 0 would cut a redirected file at the current position.
  EXPECT_EQ(InterruptCallCount(0x21, 0x40), 2u);
}

struct TTailCase {
  const char* name;
  const char* tail;
  std::vector<std::string> arguments;
};

class CommandTailTest : public PcModelTest, public testing::WithParamInterface<TTailCase> {};

TEST_P(CommandTailTest, SplitsAtBlanksAndControlCharacters) {
  const TTailCase& c = GetParam();
  SetCommandTail(c.tail);
  char tail[kCommandTailMax + 1];
  EXPECT_EQ(GetCommandTail(tail), std::string(c.tail).size());
  EXPECT_EQ(std::string(tail), c.tail);
  ASSERT_EQ(ArgumentCount(), c.arguments.size());
  for (size_t i = 0; i < c.arguments.size(); ++i) {
    char argument[kCommandTailMax + 1];
    // Arguments are numbered from 1, unlike the vector of expected ones.
    GetArgument(static_cast<uint8_t>(i + 1), argument, sizeof argument);
    EXPECT_EQ(std::string(argument), c.arguments[i]) << i;
  }
  // Filled beforehand so that the check proves GetArgument writes an empty string for a number
  // past the last argument, and does not just leave the buffer alone.
  char beyond[8] = "x";
  GetArgument(static_cast<uint8_t>(c.arguments.size() + 1), beyond, sizeof beyond);
  EXPECT_EQ(std::string(beyond), "");
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    testing::Values(TTailCase{"Empty", "", {}}, TTailCase{"OneSwitch", " /?", {"/?"}},
                    TTailCase{"TwoBlanksBetween", " /com2irq=5  /?", {"/com2irq=5", "/?"}},
                    TTailCase{"TabsAndTrailingBlank", "\t-?\tX ", {"-?", "X"}}),
    glimr_test::TByName());

TEST_F(PcModelTest, ArgumentIsCutToTheBuffer) {
  SetCommandTail(" /COM1IRQ=10");
  // Five bytes hold four characters and the terminating zero, so "/COM1IRQ=10" comes back as
  // "/COM".
  char small[5];
  GetArgument(1, small, sizeof small);
  EXPECT_EQ(std::string(small), "/COM");
}

TEST_F(PcModelTest, TailEndsAtCarriageReturnEvenIfTheLengthSaysMore) {
  SetCommandTail(" ab");
  // Offset 80h of the program's segment is the length byte of the command tail. It now claims 40
  // characters, but the carriage return after " ab" ends the copy at 3.
  WriteFarByte(ProgramSegment(), 0x80, 40);
  char tail[kCommandTailMax + 1];
  EXPECT_EQ(GetCommandTail(tail), 3);
  EXPECT_EQ(std::string(tail), " ab");
}

TEST_F(PcModelTest, BiosDataAreaIsConfigurable) {
  EXPECT_EQ(BiosComBase(0), 0x3F8);
  EXPECT_EQ(BiosComBase(1), 0x2F8);
  // A base of 0 is how the BIOS data area says that a port does not exist.
  SetBiosComBase(0, 0);
  SetEquipmentWord(0x0030);
  EXPECT_EQ(BiosComBase(0), 0);
  EXPECT_EQ(EquipmentWord(), 0x0030);
  EXPECT_EQ(ReadFarWord(0x40, 0x10), 0x0030);
}

}  // namespace
