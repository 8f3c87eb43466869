// The DOS side of the panel on the PC model: InitPanel's adapter check and colours, the status box
// and its values, and the text grid.
#include <gtest/gtest.h>

#include <string>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "dos/pcmodel/pc_model.h"
#include "glyphs/fonts.h"
#include "panel/dos_screen.h"
#include "panel/video.h"
#include "raster/vga/vga.h"
#include "tests/dos_vga/screen.h"

namespace {

// --- InitPanel and DonePanel -------------------------------------------------------------------

// The caller says so and ends (tests/glimrd: glimrd's message and exit code).
TEST(DosInitPanel, WithoutVgaFailsBeforeAnyModeChangeAndWritesNothing) {
  ResetPcModel();
  PcModel.vga.present = false;
  EXPECT_FALSE(InitPanel());
  EXPECT_EQ(PcModel.standardOutput, "");
  EXPECT_EQ(PcModel.vga.modeSets, 0u);
  EXPECT_EQ(PcModel.vga.mode, 0x03);
  // BIOS function 00h sets the video mode and 0Fh reads it. A failed detection has to return
  // before either is called, so the caller can still print on the untouched text screen.
  EXPECT_EQ(InterruptCallCount(0x10, 0x00), 0u);
  EXPECT_EQ(InterruptCallCount(0x10, 0x0F), 0u) << "the mode is not even read";
  EXPECT_TRUE(PcModel.portWrites.empty());
}

// One BIOS equipment word and the panel it must lead to; glass and frame are palette indices.
// Monochrome needs both bits 4 and 5: 0431h & 30h is 30h, while 0421h gives 20h, 0411h gives 10h
// and 0401h gives 0, which all count as colour.
struct TEquipmentCase {
  uint16_t equipmentWord;
  bool colourAdapter;
  uint8_t glass;
  uint8_t frame;
};

class DosInitPanelColours : public ::testing::TestWithParam<TEquipmentCase> {};

TEST_P(DosInitPanelColours, FollowBits4And5OfTheEquipmentWord) {
  const TEquipmentCase& c = GetParam();
  ResetPcModel();
  // Has to come before InitPanel, whose colours are checked against this word.
  SetEquipmentWord(c.equipmentWord);
  InitModule();
  ASSERT_TRUE(InitPanel());
  EXPECT_EQ(DosScreen().colourAdapter, c.colourAdapter);
  EXPECT_EQ(PanelState.lcdBackground, c.glass);
  // Mode 12h has 480 scan lines and a text row takes 16 of them, which makes 30 rows.
  EXPECT_EQ(DosScreen().textRowLimit, 30);
  EXPECT_EQ(LitColour, 0);
  EXPECT_EQ(UnlitColour, c.glass);
  EXPECT_EQ(PcModel.vga.mode, 0x12);
  EXPECT_EQ(SavedVideoMode, 0x03);

  // On the screen: frame and glass of a fresh panel, and a cell's unlit dots.
  ResetModule();
  SetGeometry(20, 4);
  WriteChar(' ');
  // The first two points lie on the frame towards opposite corners. (11, 11) is the margin inside
  // it, and (13, 13) is the first dot of cell (1, 1), which a blank leaves in the glass colour.
  EXPECT_EQ(PixelColour(5, 5), c.frame);
  EXPECT_EQ(PixelColour(258, 88), c.frame);
  EXPECT_EQ(PixelColour(11, 11), c.glass);
  EXPECT_EQ(PixelColour(13, 13), c.glass);
  ErasePanel();
  EXPECT_EQ(PixelColour(5, 5), 0);
  EXPECT_EQ(PixelColour(11, 11), 0);
}

INSTANTIATE_TEST_SUITE_P(Dos, DosInitPanelColours,
                         ::testing::Values(TEquipmentCase{0x0421, true, 10, 7},   // 80 x 25 colour
                                           TEquipmentCase{0x0431, false, 11, 13},  // 80 x 25 monochrome
                                           TEquipmentCase{0x0411, true, 10, 7},   // 40 x 25 colour
                                           TEquipmentCase{0x0401, true, 10, 7},   // EGA/VGA with own BIOS
                                           TEquipmentCase{0xFFFF, false, 11, 13}),
    [](const auto& info) {
      static const char kHex[] = "0123456789ABCDEF";
      std::string name = "Equipment";
      // Takes the word's four hex digits from the highest down, so 0x0421 becomes Equipment0421.
      // GoogleTest accepts only letters, digits and underscores here, and each name must be
      // unique.
      for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(info.param.equipmentWord >> shift) & 15];
      return name;
    });

// The block shows while the DOS clock's hundredths are 0 to 49; a hide does not read the clock.
TEST(DosInitPanel, TheBlinkFollowsTheDosClocksHundredths) {
  ResetPcModel();
  InitModule();
  ASSERT_TRUE(InitPanel());
  ResetModule();
  SetGeometry(20, 4);
  PanelState.blockShown = false;
  const struct {
    uint8_t seconds, hundredths;
    // 49 and 50 stand on either side of the switch. The steps also stay within a phase (10 to 49,
    // 50 to 99) and cross into a new second (99 to 0), where the block has to come back.
    bool block;
  } steps[] = {{0, 10, true}, {0, 49, true}, {0, 50, false}, {0, 99, false}, {1, 0, true}, {1, 75, false}, {7, 37, true}};
  for (const auto& s : steps) {
    SetDosTime(12, 0, s.seconds, s.hundredths);
    UpdateCursor(false);
    EXPECT_EQ(PanelState.blinkPhase, s.hundredths);
    // (13, 13) is the top-left dot of the cursor's cell: lit colour 0 under the block, unlit
    // colour 10 without it.
    EXPECT_EQ(PixelColour(13, 13), s.block ? 0 : 10) << int(s.hundredths);
  }
  UpdateCursor(true);
  // The clock still stands at 37 hundredths from the last step, which would show the block. A
  // phase of 50, the first value of the dark half, therefore cannot have come from the clock.
  EXPECT_EQ(PanelState.blinkPhase, 50);
  EXPECT_EQ(PixelColour(13, 13), 10) << "the hide removed the block";
}

// The DOS repaint leaves what lies between the cells (the window's paints the glass first).
TEST(DosInitPanel, AFullRepaintDrawsTheCellsAndNotTheGlassBetweenThem) {
  ResetPcModel();
  InitModule();
  ASSERT_TRUE(InitPanel());
  ResetModule();
  SetGeometry(20, 4);
  // Colour 4 is neither the glass (10) nor the lit colour (0), so whatever the repaint leaves
  // alone stays visible. The cell covers 13 to 22 by 13 to 28, and the two pixels before it each
  // way are margin.
  SetFillColour(4);
  FillRectangle(11, 11, 22, 28);  // the margin and cell (1, 1)
  RedrawWholeDisplay();
  EXPECT_EQ(PixelColour(11, 11), 4);
  EXPECT_EQ(PixelColour(13, 13), 10);
  EXPECT_EQ(PixelColour(22, 28), 10);
}

TEST(DosDonePanel, RestoresTheStartUpMode) {
  ResetPcModel();
  InitModule();
  ASSERT_TRUE(InitPanel());
  DonePanel();
  EXPECT_EQ(PcModel.vga.mode, 0x03);
  // AH 00h is the BIOS mode set and AL 03h the mode saved by InitPanel; no other interrupt may
  // follow it.
  EXPECT_EQ(PcModel.interruptCalls.back().in.ax, 0x0003);
}

// --- The status box ------------------------------------------------------------------------------

class DosStatusBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPcModel();
    InitModule();
    ASSERT_TRUE(InitPanel());
    ResetModule();
    SetGeometry(20, 4);
    // The box brings the captions with blanks where the values go, so it must be drawn before the
    // values; the other order would wipe them.
    DrawStatusBox();
    DrawStatusValues();
  }
  // Bytes through the DOS main loop's path: append, act, values redrawn on 255.
  void Receive(const std::string& bytes) {
    for (const char b : bytes) {
      // Each byte is acted on before the next is appended, so an unfinished command waits in
      // pending_, which also lasts from one Receive call to the next.
      AppendPending(pending_, static_cast<uint8_t>(b));
      if (ActOnPending(pending_).statusChanged) DrawStatusValues();
    }
  }
  // Column 66 starts at x = 8 * 65 = 520, and 13 cells reach x = 623, the full width of the box's
  // text area.
  static std::string StatusLine(uint8_t row) { return ReadText(66, row, 13, 15, 9); }
  TRxPending pending_{};
};

TEST_F(DosStatusBox, StatusBoxOutlineMarginAndTextColours) {
  const TSnapshot s = Snapshot();
  for (int y = 13; y <= 64; ++y) {
    for (int x = 515; x <= 627; ++x) {
      const bool outline = y == 13 || y == 64 || x == 515 || x == 627;
      // Text rows 2 to 4 in pixels: y runs from 16 * 1 = 16 to 16 * 4 - 1 = 63.
      const bool text = x >= 520 && x <= 623 && y >= 16 && y <= 63;
      const uint8_t c = At(s, x, y);
      if (outline) {
        ASSERT_EQ(c, 13) << x << "," << y;
      } else if (!text) {
        ASSERT_EQ(c, 9) << "margin " << x << "," << y;
      } else {
        ASSERT_TRUE(c == 9 || c == 15) << "text " << x << "," << y << " colour " << int(c);
      }
    }
  }
  // The ring of pixels just outside the outline must still be black, which shows that nothing
  // spills over the box's edges.
  for (int x = 514; x <= 628; ++x) {
    EXPECT_EQ(At(s, x, 12), 0);
    EXPECT_EQ(At(s, x, 65), 0);
  }
  for (int y = 12; y <= 65; ++y) {
    EXPECT_EQ(At(s, 514, y), 0);
    EXPECT_EQ(At(s, 628, y), 0);
  }
  EXPECT_EQ(StatusLine(2), "Backlight: On");
  EXPECT_EQ(StatusLine(3), "Contrast: 128");
  EXPECT_EQ(StatusLine(4), "GPO:      Off");
}

TEST_F(DosStatusBox, ValuesOverwriteTheLastThreeBlanksOfTheirCaptions) {
  // The literal is split because a hex escape takes every hex digit that follows: "\xFEF" would be
  // read as one oversized character.
  Receive("\xFE" "F");
  EXPECT_EQ(StatusLine(2), "Backlight:Off");
  Receive("\xFE" "B\x09");
  EXPECT_EQ(StatusLine(2), "Backlight: On");
  Receive("\xFE" "W");
  EXPECT_EQ(StatusLine(4), "GPO:       On");
}

TEST_F(DosStatusBox, ContrastRightAlignedInThreeColumns) {
  // The first case follows the start value 128, so its two leading blanks must wipe the old 1 and
  // 2.
  const std::pair<uint8_t, const char*> cases[] = {{0, "Contrast:   0"}, {64, "Contrast:  64"}, {128, "Contrast: 128"}, {255, "Contrast: 255"}};
  for (const auto& [value, line] : cases) {
    // Appending the value as a char keeps a zero byte, which would end a plain string literal
    // early.
    Receive(std::string("\xFE" "P") + static_cast<char>(value));
    EXPECT_EQ(StatusLine(3), line) << int(value);
  }
}

TEST_F(DosStatusBox, EraseStatusBoxBlanksExactlyTheBox) {
  // Covers what SetUp drew, so the box is drawn again on a ground where any changed pixel outside
  // it shows.
  PaintBusyGround(500, 0, 639, 80);
  DrawStatusBox();
  EraseStatusBox();
  const TSnapshot s = Snapshot();
  for (int y = 0; y <= 80; ++y)
    for (int x = 500; x <= 639; ++x) {
      const bool box = x >= 515 && x <= 627 && y >= 13 && y <= 64;
      ASSERT_EQ(At(s, x, y), box ? 0 : BusyColour(x, y)) << x << "," << y;
    }
}

// --- The text grid -----------------------------------------------------------------------------

class TextGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPcModel();
    InitModule();
    ASSERT_TRUE(InitPanel());
    SetTextColours(14, 1);
  }
};

TEST_F(TextGrid, GotoClampsToColumn80AndTheRowLimit) {
  // 81, 31 is the first position past both limits and 80, 30 the last one inside them.
  const struct {
    uint8_t col, row, wantCol, wantRow;
  } cases[] = {{90, 40, 80, 30}, {81, 31, 80, 30}, {80, 30, 80, 30}, {1, 1, 1, 1}, {41, 12, 41, 12}};
  for (const auto& c : cases) {
    TextGoto(c.col, c.row);
    EXPECT_EQ(DosScreen().textCol, c.wantCol) << int(c.col) << "," << int(c.row);
    EXPECT_EQ(DosScreen().textRow, c.wantRow) << int(c.col) << "," << int(c.row);
  }
}

TEST_F(TextGrid, PastTheLastCellTextKeepsToTheLastRow) {
  TextGoto(90, 40);
  TextPutChar('A');
  EXPECT_EQ(ReadTextCell(80, 30, 14, 1), 'A');
  EXPECT_EQ(PixelColour(632, 464), 1) << "the cell's top-left pixel, background of 'A'";
  EXPECT_EQ(PixelColour(639, 479), 1);
  // The column wraps as on any other row, but there is no row 31, so the row stays at 30 and 'B'
  // lands at the start of the same row.
  EXPECT_EQ(DosScreen().textCol, 1);
  EXPECT_EQ(DosScreen().textRow, 30);
  TextPutChar('B');
  EXPECT_EQ(ReadTextCell(1, 30, 14, 1), 'B');
  EXPECT_EQ(DosScreen().textRow, 30);
}

TEST_F(TextGrid, RunsOnFromColumn80ToColumn1OfTheNextRow) {
  TextGoto(79, 3);
  TextWrite("abc");
  EXPECT_EQ(ReadText(79, 3, 2, 14, 1), "ab");
  EXPECT_EQ(ReadTextCell(1, 4, 14, 1), 'c');
  // 'a' and 'b' fill columns 79 and 80, 'c' takes column 1 of row 4, and the cursor waits after
  // it.
  EXPECT_EQ(DosScreen().textCol, 2);
  EXPECT_EQ(DosScreen().textRow, 4);
}

TEST_F(TextGrid, CharacterPaintsBackgroundThenOnlyItsLitPixels) {
  PaintBusyGround(0, 0, 639, 40);
  TextGoto(3, 2);
  TextPutChar(0xDB);  // all 128 pixels
  TextPutChar(0xB3);  // pixels 3 and 4 of every row
  TextPutChar(0x00);  // empty
  const TSnapshot s = Snapshot();
  for (int y = 0; y <= 40; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint8_t want = BusyColour(x, y);
      // Columns 3 to 5 of row 2 cover x 16 to 39 and y 16 to 31; everything around them must keep
      // the busy ground.
      if (y >= 16 && y < 32 && x >= 16 && x < 40) {
        const int cell = (x - 16) / 8;
        const int j = (x - 16) % 8;
        want = (cell == 0 || (cell == 1 && (j == 3 || j == 4))) ? 14 : 1;
      }
      ASSERT_EQ(At(s, x, y), want) << x << "," << y;
    }
  }
}

TEST_F(TextGrid, WriteNumberHasNoLeadingBlanksOrZeros) {
  const std::pair<uint8_t, const char*> cases[] = {{0, "0"}, {7, "7"}, {64, "64"}, {128, "128"}, {255, "255"}};
  for (const auto& [value, text] : cases) {
    TextGoto(10, 5);
    // Removes the previous number and paints the row in background 1; on the black screen a blank
    // cell would not read as ' ' in these colours.
    TextClearToEnd();
    TextWriteNumber(value);
    const std::string expected = text;
    // One cell more than the number is read, so a stray character after the last digit would show.
    EXPECT_EQ(ReadText(10, 5, static_cast<uint8_t>(expected.size() + 1), 14, 1), expected + " ");
    EXPECT_EQ(DosScreen().textCol, 10 + expected.size());
  }
}

TEST_F(TextGrid, ClearToEndPaintsTheRestOfTheRowToX639AndKeepsTheCursor) {
  for (const uint8_t col : {uint8_t(1), uint8_t(41), uint8_t(80)}) {
    SCOPED_TRACE(int(col));
    PaintBusyGround(0, 16 * 5, 639, 16 * 8);
    TextGoto(col, 7);
    TextClearToEnd();
    EXPECT_EQ(DosScreen().textCol, col);
    EXPECT_EQ(DosScreen().textRow, 7);
    const TSnapshot s = Snapshot();
    for (int y = 16 * 5; y <= 16 * 8; ++y)
      for (int x = 0; x < 640; ++x) {
        // Row 7 covers y 96 to 111. From column 41 the clearing starts at x = 8 * 40 = 320, from
        // column 80 it is one cell wide, and the neighbouring rows must keep their ground.
        const bool cleared = y >= 96 && y <= 111 && x >= 8 * (col - 1);
        ASSERT_EQ(At(s, x, y), cleared ? 1 : BusyColour(x, y)) << x << "," << y;
      }
  }
}

}  // namespace
