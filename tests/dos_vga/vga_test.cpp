// The VGA back-end on the PC model: what the hardware needs of each primitive's accesses (the masks
// and colours it writes, the latches loaded from the byte before each masked write, the registers
// left as the BIOS set them), the pixels they leave, and the BIOS calls of detection and mode
// switching. The order of the accesses is free; the pixel tests guard it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dos/pcmodel/pc_model.h"
#include "glyphs/fonts.h"
#include "raster/vga/vga.h"
#include "tests/dos_vga/screen.h"
#include "tests/dos_vga/vga_trace.h"

namespace {

class VgaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPcModel();
    EnterGraphics();
    PcModel.portWrites.clear();
    PcModel.interruptCalls.clear();
    ClearVgaTrace();
  }
};

std::vector<TVgaWrite> Sorted(std::vector<TVgaWrite> writes) {
  std::sort(writes.begin(), writes.end());
  return writes;
}

// --- FillRectangle: edge masks, one read and one write per byte ---------------------------------

struct TFillCase {
  const char* name;
  uint16_t x1, y1, x2, y2;
  std::vector<std::pair<uint16_t, uint8_t>> writes;  // offset, mask
};

const TFillCase kFillCases[] = {
    {"OneByte", 3, 0, 5, 0, {{0, 0x1C}}},
    {"ThreeColumns", 6, 0, 17, 0, {{0, 0x03}, {1, 0xFF}, {2, 0xC0}}},
    {"ThreeColumnsOverTwoRows", 6, 2, 17, 3, {{160, 0x03}, {240, 0x03}, {161, 0xFF}, {241, 0xFF}, {162, 0xC0}, {242, 0xC0}}},
    {"MiddleRowByRow", 0, 1, 31, 2,
     {{80, 0xFF}, {160, 0xFF}, {81, 0xFF}, {82, 0xFF}, {161, 0xFF}, {162, 0xFF}, {83, 0xFF}, {163, 0xFF}}},
    {"AdjacentColumnsNoMiddle", 7, 0, 8, 0, {{0, 0x01}, {1, 0x80}}},
    {"OneColumnTwoRows", 9, 4, 9, 5, {{321, 0x40}, {401, 0x40}}},
    {"WholeByteAlone", 8, 0, 15, 0, {{1, 0xFF}}},
    {"BottomRightByte", 632, 479, 639, 479, {{38399, 0xFF}}},
    {"OnePixelAtTheRightEdge", 639, 10, 639, 10, {{879, 0x01}}},
};

void PrintTo(const TFillCase& c, std::ostream* out) { *out << c.name; }

class FillMasks : public VgaTest, public ::testing::WithParamInterface<TFillCase> {};

// Write mode 3 in the fill colour, each byte written once with its mask after a read of that byte
// has loaded the latches, and no byte read that is not written.
TEST_P(FillMasks, WritesEachByteOnceWithItsMaskInWriteMode3OverItsOwnLatches) {
  const TFillCase& c = GetParam();
  SetFillColour(12);
  FillRectangle(c.x1, c.y1, c.x2, c.y2);
  std::vector<TVgaWrite> expected;
  for (const auto& [offset, mask] : c.writes) expected.push_back({offset, mask, 0x03, 0xFF, 12, 0, offset});
  EXPECT_EQ(Sorted(VgaWrites()), Sorted(expected));
  EXPECT_EQ(std::count_if(VgaTrace().begin(), VgaTrace().end(), [](const TVgaEvent& e) { return e.kind == TVgaAccess::Read; }),
            static_cast<long>(c.writes.size()));
}

INSTANTIATE_TEST_SUITE_P(Vga, FillMasks, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VgaTest, FillPaintsExactlyTheRectangleOverAnyGround) {
  struct TRect {
    uint16_t x1, y1, x2, y2;
  };
  const TRect rects[] = {{3, 5, 5, 5}, {6, 7, 17, 9}, {5, 5, 5, 5}, {0, 0, 9, 0}, {13, 20, 250, 35}, {631, 40, 639, 41}};
  for (const TRect& r : rects) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2);
    PaintBusyGround(0, 0, 639, 50);
    SetFillColour(9);
    FillRectangle(r.x1, r.y1, r.x2, r.y2);
    const TSnapshot s = Snapshot();
    for (int y = 0; y <= 50; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
        ASSERT_EQ(At(s, x, y), inside ? 9 : BusyColour(x, y)) << "pixel " << x << "," << y;
      }
    }
  }
}

// --- PutPixel ----------------------------------------------------------------------------------

struct TPixelCase {
  uint16_t x, y;
  uint16_t offset;
  uint8_t mask;
};

void PrintTo(const TPixelCase& c, std::ostream* out) { *out << "x " << c.x << " y " << c.y; }

class PixelMasks : public VgaTest, public ::testing::WithParamInterface<TPixelCase> {};

TEST_P(PixelMasks, WritesTheColourUnderItsBitMaskInWriteMode2) {
  const TPixelCase& c = GetParam();
  SetFillColour(3);
  PutPixel(c.x, c.y, 14);
  EXPECT_EQ(VgaWrites(), (std::vector<TVgaWrite>{{c.offset, 14, 0x02, c.mask, 0, 0, c.offset}}));
  EXPECT_EQ(FillColour, 3) << "PutPixel leaves the fill colour alone";
}

INSTANTIATE_TEST_SUITE_P(Vga, PixelMasks,
                         ::testing::Values(TPixelCase{9, 0, 1, 0x40}, TPixelCase{0, 1, 80, 0x80},
                                           TPixelCase{13, 2, 161, 0x04}, TPixelCase{639, 479, 38399, 0x01}),
    [](const auto& info) {
      return "x" + std::to_string(info.param.x) + "_y" + std::to_string(info.param.y);
    });

TEST_F(VgaTest, PixelChangesOnlyItself) {
  PaintBusyGround(0, 0, 31, 3);
  PutPixel(9, 1, 15);
  const TSnapshot s = Snapshot();
  for (int y = 0; y <= 3; ++y)
    for (int x = 0; x <= 31; ++x)
      ASSERT_EQ(At(s, x, y), (x == 9 && y == 1) ? 15 : BusyColour(x, y)) << x << "," << y;
}

// --- DrawGlyphCell -----------------------------------------------------------------------------

constexpr uint8_t kTestCode = 0xC8;
constexpr TGlyphRow kTestRows[8] = {0xFFC0, 0x0000, 0xC000, 0x00C0, 0xAA80, 0x5540, 0x3300, 0x8040};

struct TCellMasks {
  uint8_t litHigh, unlitHigh, litLow, unlitLow;
};
struct TCellCase {
  const char* name;
  uint16_t x, y;
  uint16_t offset;
  TCellMasks rows[8];  // the Bit Mask values for kTestRows, by hand
};

const TCellCase kCellCases[] = {
    // Cell mask 07FEh: pixels 13-15 of the left byte, 16-22 of the right one.
    {"XMod8Is5", 13, 13, 1041,
     {{0x07, 0x00, 0xFE, 0x00}, {0x00, 0x07, 0x00, 0xFE}, {0x06, 0x01, 0x00, 0xFE}, {0x00, 0x07, 0x06, 0xF8},
      {0x05, 0x02, 0x54, 0xAA}, {0x02, 0x05, 0xAA, 0x54}, {0x01, 0x06, 0x98, 0x66}, {0x04, 0x03, 0x02, 0xFC}}},
    // Cell mask 7FE0h.
    {"XMod8Is1", 25, 30, 2403,
     {{0x7F, 0x00, 0xE0, 0x00}, {0x00, 0x7F, 0x00, 0xE0}, {0x60, 0x1F, 0x00, 0xE0}, {0x00, 0x7F, 0x60, 0x80},
      {0x55, 0x2A, 0x40, 0xA0}, {0x2A, 0x55, 0xA0, 0x40}, {0x19, 0x66, 0x80, 0x60}, {0x40, 0x3F, 0x20, 0xC0}}},
};

void PrintTo(const TCellCase& c, std::ostream* out) { *out << c.name; }

class CellAccesses : public VgaTest, public ::testing::WithParamInterface<TCellCase> {
 protected:
  void SetUp() override {
    VgaTest::SetUp();
    for (int r = 0; r < 8; ++r) CharGen[kTestCode].rows[r] = kTestRows[r];
  }
};

// Each byte of a dot row gets its lit pixels in the lit colour and its unlit ones in the unlit colour,
// on both scan lines, with the latches loaded from the upper line. Colours whose differing planes are
// all set in one of them (black on green, as the program draws) take one write per byte and line in
// write mode 0: Set/Reset enabled for the planes they share, the written byte (the unlit pixels, or
// the lit ones) for the others, under the cell's part of the byte. Other colours are written one
// after the other under their masks in write mode 2, a colour with no pixel in the byte left out.
// That the second colour's latches also hold the first one's pixels the pixel tests below show.
TEST_P(CellAccesses, WritesBothColoursOnBothScanLinesFromTheUpperLinesLatches) {
  const TCellCase& c = GetParam();
  const struct {
    uint8_t lit, unlit;
  } colourPairs[] = {{4, 10}, {0, 10}, {0, 11}, {15, 0}};
  for (const auto& [litColour, unlitColour] : colourPairs) {
    SCOPED_TRACE(testing::Message() << "lit " << int(litColour) << " unlit " << int(unlitColour));
    ClearVgaTrace();
    SetGlyphColours(litColour, unlitColour);
    DrawGlyphCell(c.x, c.y, kTestCode);
    const uint8_t differ = (litColour ^ unlitColour) & 0x0F;
    const bool oneWrite = (unlitColour & differ) == differ || (litColour & differ) == differ;
    std::vector<TVgaWrite> expected;
    for (int r = 0; r < 8; ++r) {
      const uint16_t o = static_cast<uint16_t>(c.offset + 160 * r);
      const TCellMasks& m = c.rows[r];
      for (const auto& [at, lit, unlit] : {std::tuple{o, m.litHigh, m.unlitHigh}, std::tuple{uint16_t(o + 1), m.litLow, m.unlitLow}}) {
        for (const uint16_t line : {at, uint16_t(at + 80)}) {
          if (oneWrite) {
            const uint8_t data = (unlitColour & differ) == differ ? unlit : lit;
            expected.push_back({line, data, 0x00, static_cast<uint8_t>(lit | unlit), static_cast<uint8_t>(litColour & unlitColour),
                                static_cast<uint8_t>(~differ & 0x0F), at});
            continue;
          }
          for (const auto& [mask, colour] : {std::pair{lit, litColour}, std::pair{unlit, unlitColour}})
            if (mask != 0) expected.push_back({line, colour, 0x02, mask, 0, 0, at});
        }
      }
    }
    const std::vector<TVgaWrite> writes = VgaWrites();
    EXPECT_EQ(Sorted(writes), Sorted(expected));
    EXPECT_LE(writes.size(), 8u * 8u) << "at most eight writes per dot row";
  }
}

INSTANTIATE_TEST_SUITE_P(Vga, CellAccesses, ::testing::ValuesIn(kCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels of a cell over a busy ground: the cell from CharGen in the glyph colours; scan lines above
// and below untouched; outside the cell, within its two bytes, the upper line of each dot row keeps its
// pixels and the lower line takes the upper line's (both lines are written from one set of latches).
TEST_F(VgaTest, CellPixelsAndTheLatchRuleForItsNeighbours) {
  LoadCharGen();
  for (const auto& [litColour, unlitColour] : {std::pair{0, 11}, std::pair{4, 10}})
  for (const uint16_t x : {13, 25, 101, 481}) {
    for (const uint8_t code : {uint8_t('A'), uint8_t(0xFF), uint8_t('g'), uint8_t(0x20)}) {
      SCOPED_TRACE(testing::Message() << "x " << x << " code " << int(code) << " colours " << litColour << "/" << unlitColour);
      const int y0 = 67;
      PaintBusyGround(0, y0 - 2, 639, y0 + 18);
      SetGlyphColours(litColour, unlitColour);
      DrawGlyphCell(x, y0, code);
      const TSnapshot s = Snapshot();
      const int byteLeft = x / 8 * 8;
      for (int y = y0 - 2; y <= y0 + 18; ++y) {
        for (int px = 0; px < 640; ++px) {
          uint8_t want = BusyColour(px, y);
          const bool inRows = y >= y0 && y < y0 + 16;
          if (inRows && px >= x && px < x + 10) {
            const bool lit = (CharGen[code].rows[(y - y0) / 2] >> (15 - (px - x))) & 1;
            want = static_cast<uint8_t>(lit ? litColour : unlitColour);
          } else if (inRows && px >= byteLeft && px < byteLeft + 16 && (y - y0) % 2 == 1) {
            want = BusyColour(px, y - 1);
          }
          ASSERT_EQ(At(s, px, y), want) << "pixel " << px << "," << y;
        }
      }
    }
  }
}

TEST_F(VgaTest, CellOverALitAreaLeavesNoTrace) {
  LoadCharGen();
  SetGlyphColours(0, 10);
  SetFillColour(0);
  FillRectangle(13, 13, 22, 28);
  DrawGlyphCell(13, 13, 0x20);
  for (int y = 13; y <= 28; ++y)
    for (int x = 13; x <= 22; ++x) ASSERT_EQ(PixelColour(x, y), 10) << x << "," << y;
}

// --- Every primitive ends by leaving Bit Mask FFh, write mode 0 and no Set/Reset enabled, -------
// --- each register written as one word to 3CEh ----------------------------------------------------

TEST_F(VgaTest, EveryPrimitiveEndsWithTheRegistersAsTheBiosLeavesThem) {
  const std::vector<std::pair<const char*, std::function<void()>>> primitives = {
      {"FillRectangle one byte", [] { FillRectangle(3, 0, 5, 0); }},
      {"FillRectangle three columns", [] { FillRectangle(6, 10, 17, 20); }},
      {"PutPixel", [] { PutPixel(9, 0, 7); }},
      {"DrawGlyphCell x mod 8 = 5, one write per byte", [] { SetGlyphColours(0, 10); DrawGlyphCell(13, 13, 'A'); }},
      {"DrawGlyphCell x mod 8 = 1, one write per byte", [] { SetGlyphColours(0, 11); DrawGlyphCell(25, 13, 0xFF); }},
      {"DrawGlyphCell, one colour after the other", [] { SetGlyphColours(4, 10); DrawGlyphCell(13, 13, 'A'); }},
  };
  for (const auto& [name, draw] : primitives) {
    SCOPED_TRACE(name);
    ClearVgaTrace();
    PcModel.portWrites.clear();
    draw();
    const std::vector<TVgaEvent>& trace = VgaTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().kind, TVgaAccess::OutWord) << "no access after the registers are restored";
    EXPECT_EQ(PcModel.vga.gc[8], 0xFF);
    EXPECT_EQ(PcModel.vga.gc[5], 0x00);
    EXPECT_EQ(PcModel.vga.gc[1], 0x00);
    for (const TPortWrite& w : PcModel.portWrites) {
      EXPECT_EQ(w.port, kGraphicsControllerPort);
      EXPECT_EQ(w.width, 2) << "a register is written as one word";
    }
  }
}

// --- Detection and mode switching -----------------------------------------------------------------

TEST(VgaBios, PresentExactlyWhenTheDisplayCombinationQueryAnswers1Ah) {
  ResetPcModel();
  EXPECT_TRUE(VgaPresent());
  ASSERT_EQ(PcModel.interruptCalls.size(), 1u);
  EXPECT_EQ(PcModel.interruptCalls[0].number, 0x10);
  EXPECT_EQ(PcModel.interruptCalls[0].in.ax, 0x1A00);
  PcModel.vga.present = false;
  EXPECT_FALSE(VgaPresent());
}

TEST(VgaBios, EnterSavesTheModeThenSetsMode12hAndLeaveRestoresIt) {
  for (const uint8_t startMode : {uint8_t(0x03), uint8_t(0x07)}) {
    ResetPcModel();
    TRegs regs{};
    regs.ax = startMode;
    CallInterrupt(0x10, regs);
    PcModel.interruptCalls.clear();

    EnterGraphics();
    EXPECT_EQ(SavedVideoMode, startMode);
    EXPECT_EQ(PcModel.vga.mode, 0x12);
    ASSERT_EQ(PcModel.interruptCalls.size(), 2u);
    EXPECT_EQ(HighByte(PcModel.interruptCalls[0].in.ax), 0x0F);
    EXPECT_EQ(PcModel.interruptCalls[1].in.ax, 0x0012);

    LeaveGraphics();
    EXPECT_EQ(PcModel.vga.mode, startMode);
    ASSERT_EQ(PcModel.interruptCalls.size(), 3u);
    EXPECT_EQ(PcModel.interruptCalls[2].in.ax, startMode);
  }
}

}  // namespace
