// Whole panel images of recorded byte streams, compared pixel for pixel with committed references.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/png/png.h"
#include "tests/support/byte_stream.h"
#include "tests/support/golden_image.h"
#include "replay/session.h"
#include "tools/replay/window_png.h"
#include "win/logic/layout.h"

namespace {

std::string Text(const std::string& s) { return s; }
using glimr_test::Cmd;
using glimr_test::Codes;
using glimr_test::Goto;

// Fills all eight user glyph slots. The last shape has bits set above the five dots: 0xE1 must
// draw as 00001 and 0xF0 as 10000, which leaves a rising diagonal over a full bottom line.
std::string UserGlyphs() {
  // Dot rows, bit 4 the leftmost dot.
  const int shapes[8][8] = {
      {0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04, 0x00},  // arrow up
      {0x00, 0x04, 0x04, 0x04, 0x04, 0x15, 0x0E, 0x04},  // arrow down
      {0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A},  // checker
      {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F},  // box
      {0x10, 0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // zigzag
      {0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00},  // heart
      {0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x00},  // stripes
      {0xE1, 0x02, 0x04, 0x08, 0xF0, 0x00, 0x00, 0x1F},  // bits 7..5 ignored
  };
  std::string s;
  for (int slot = 0; slot < 8; ++slot) {
    // Cmd supplies only the slot here; the eight row bytes appended next complete the command's
    // arguments, so nothing may come between them.
    s += Cmd('N', {slot});
    for (int row : shapes[slot]) s += static_cast<char>(row);
  }
  return s;
}

// One bar for each column of a 20-column panel. The heights sit on both sides of the 8-dot cell
// edges (7, 8, 9, then 15, 16, 17 and so on), reach the full 32 dots of four rows, and end with
// 200, far above what the panel can show.
std::string VerticalBars() {
  const int heights[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 23, 24, 25, 31, 32, 200};
  std::string s;
  for (int c = 1; c <= 20; ++c) s += Cmd('=', {c, heights[c - 1]});
  return s;
}

// The name serves both as the test's name and as the name of the reference image, so renaming a
// case means renaming its reference too.
struct TGoldenCase {
  const char* name;
  uint8_t columns, rows;
  // Asks the window hooks for a repaint, as the tool's --repaint option does.
  bool repaint;
  unsigned ticks;
  std::string bytes;
};

std::vector<TGoldenCase> Cases() {
  // Some cases form pairs with equal bytes. The two block cursor cases differ only in ticks, 2
  // against 3, to catch both halves of the blink; underline_left_behind and repaint differ in
  // ticks and in the repaint, which gives each its own reference.
  std::vector<TGoldenCase> cases = {
      {"text_16x2", 16, 2, false, 0, Cmd('C') + "Glimr 16x2 panel" + "0123456789+-*/=?"},
      {"text_16x4", 16, 4, false, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"#$"},
      {"text_20x2", 20, 2, false, 0, Cmd('C') + "The quick brown fox jumps over the lazy"},
      {"text_20x4", 20, 4, false, 0,
       "Row one, then three:Row three goes next.Row two comes third.Row four is the last"},
      {"text_40x2", 40, 2, false, 0,
       Cmd('C') + "Forty columns by two rows: the wide one. (Second row) [brackets] {braces} ~^_`|@"},
      {"text_40x4", 40, 4, false, 0,
       Cmd('C') + "A forty by four panel fills the box and " + "shows 160 cells, the most it can hold:  " +
           "every cell drawn from the module's table" + "each dot a square of two by two pixels. "},
      {"charset_low_40x4", 40, 4, false, 0, Cmd('C') + Codes(8, 167)},
      {"charset_high_40x4", 40, 4, false, 0, Cmd('C') + Codes(168, 255)},
      {"user_glyphs_20x2", 20, 2, false, 0,
       UserGlyphs() + Text("\x01 \x02 \x03 \x04 ") + "\x05 \x06 \x07 " + Goto(1, 2) + "Slot 0: " + std::string(1, '\0') +
           " redefined:" + Cmd('N', {0, 0x1F, 0x1F, 0x00, 0x00, 0x1F, 0x1F, 0x00, 0x00})},
      {"hbars_20x4", 20, 4, false, 0,
       Cmd('h') + Cmd('|', {1, 1, 0, 12}) + Cmd('|', {1, 2, 0, 37}) + Cmd('|', {20, 3, 1, 23}) +
           Cmd('|', {10, 4, 1, 7}) + Goto(12, 4) + Codes(0, 7)},
      {"vbars_narrow_20x4", 20, 4, false, 0, Cmd('s') + VerticalBars()},
      {"vbars_wide_20x4", 20, 4, false, 0, Cmd('v') + VerticalBars()},
      {"digits_20x4", 20, 4, false, 0,
       Cmd('n') + Cmd('#', {1, 0}) + Cmd('#', {4, 1}) + Cmd('#', {7, 2}) + Cmd('#', {10, 3}) +
           Cmd('#', {13, 4}) + Cmd('#', {16, 5})},
      {"block_cursor_20x4", 20, 4, false, 2, "Cursor here:"},
      {"block_hidden_half_20x4", 20, 4, false, 3, "Cursor here:"},
      {"underline_cursor_20x4", 20, 4, false, 1, Cmd('T') + Cmd('J') + "Underline"},
      {"both_cursors_40x4", 40, 4, false, 2, Cmd('J') + Cmd('C') + "Block and underline together" + Goto(5, 3)},
      {"underline_left_behind_20x4", 20, 4, false, 1,
       Cmd('T') + Cmd('J') + "X\xFF" + Goto(2, 1) + Cmd('H')},
      {"repaint_20x4", 20, 4, true, 0, Cmd('T') + Cmd('J') + "X\xFF" + Goto(2, 1) + Cmd('H')},
      {"autoscroll_20x4", 20, 4, false, 0,
       Cmd('Q') + Cmd('C') + "Line 1 scrolls away." + "Line 2 goes to top. " + "Line 3 in row two.  " +
           "Line 4 in row three." + "Line 5 half"},
  };
  std::string digits = Cmd('n');
  // Digit d starts at column 1 + 3 * d: 0 at column 1, 9 at 28, 12 at 37. The values 10 to 12 are
  // no decimal digits, so the reference also pins what the panel does with them.
  for (int d = 0; d <= 12; ++d) digits += Cmd('#', {1 + 3 * d, d});
  cases.push_back({"digits_40x4", 40, 4, false, 0, digits});
  return cases;
}

// Names the case instead of dumping its bytes.
void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenPanel : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(GoldenPanel, MatchesReference) {
  const TGoldenCase& c = GetParam();
  // The road of glimr-replay --png: the program's start, the paint box bound, the run, repaint and ticks.
  InitModule();
  TPanelSurface paintBox(kFaceColour);
  OpenWindowPanel(paintBox);
  // Geometry and ticks are options of the run itself, while the repaint goes in through the window
  // hooks made from png.
  TReplayRun options;
  options.columns = c.columns;
  options.rows = c.rows;
  options.ticks = c.ticks;
  TWindowPngOptions png;
  png.repaint = c.repaint;
  RunReplay(options, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), WindowReplayHooks(png), nullptr);
  DonePanel();

  // The paint box is a local of this test and outlives the panel bound to it, so its picture can
  // still be read after DonePanel.
  glimr_test::ExpectMatchesReference(GLIMR_GOLDEN_PANEL_DIR, c.name, WindowPanelImage(paintBox));
}

// The generator replaces gtest's numbered names, so case names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, GoldenPanel, ::testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.name); });

#ifdef GLIMR_REPLAY_TOOL
// The tool itself, options and PNG writer included, gives the reference images.
TEST(ReplayTool, PngMatchesTheReference) {
  struct Run {
    const char* reference;
    const char* options;
  };
  const Run runs[] = {
      {"underline_left_behind_20x4", "--ticks 1"},
      {"repaint_20x4", "--repaint"},
  };
  // These are the bytes of the two cases named above, repeated by hand: a change there has to be
  // made here as well, because the references are shared. No --size is passed, so a match also
  // needs the tool to default to 20 x 4.
  const std::string stream = Cmd('T') + Cmd('J') + "X\xFF" + Goto(2, 1) + Cmd('H');
  // The process id keeps test processes that run at the same time from using each other's files.
  const std::string base = ::testing::TempDir() + "glimr_replay_png_" + std::to_string(::getpid());
  {
    // The inner scope closes the file, which flushes it before the tool reads it. Binary mode
    // keeps the bytes untranslated.
    std::ofstream file(base + ".bin", std::ios::binary);
    file.write(stream.data(), static_cast<std::streamsize>(stream.size()));
    ASSERT_TRUE(file.good());
  }
  for (const Run& run : runs) {
    const std::string png = base + ".png";
    const std::string command = std::string(GLIMR_REPLAY_TOOL) + " " + run.options + " --png " + png + " " + base +
                                ".bin > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    TRgbImage image, expected;
    EXPECT_TRUE(ReadPng(png, image)) << png;
    ASSERT_TRUE(ReadPng(std::string(GLIMR_GOLDEN_PANEL_DIR) + "/" + run.reference + ".png", expected));
    EXPECT_EQ(image.width, kPanelSurfaceWidth);
    EXPECT_TRUE(image == expected) << run.reference;
    // Removed in each round, so that a run which writes no picture cannot be judged by the one
    // before it.
    std::remove(png.c_str());
  }
  std::remove((base + ".bin").c_str());
}

// --crop: the panel (frame and glass) of the run's geometry, cut from the picture --png gives without it.
TEST(ReplayTool, CropIsThePanelOfEveryGeometry) {
  struct Crop {
    const char* size;
    int width, height;
  };
  // A column adds 12 pixels and a row 18, on top of a fixed 14 and 12: 20x4 gives 20 * 12 + 14 =
  // 254 by 4 * 18 + 12 = 84.
  const Crop crops[] = {{"16x2", 206, 48}, {"16x4", 206, 84}, {"20x2", 254, 48},
                        {"20x4", 254, 84}, {"40x2", 494, 48}, {"40x4", 494, 84}};
  const std::string base = ::testing::TempDir() + "glimr_replay_crop_" + std::to_string(::getpid());
  {
    std::ofstream file(base + ".bin", std::ios::binary);
    file << "crop\xFF";
  }
  for (const Crop& crop : crops) {
    TRgbImage whole, cropped;
    // Both runs write to the same picture file, so each result is read before the next run
    // overwrites it.
    for (const char* option : {"", "--crop"}) {
      const std::string command = std::string(GLIMR_REPLAY_TOOL) + " --size " + crop.size + " " + option + " --png " +
                                  base + ".png " + base + ".bin > /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      // The empty option has a zero first character and selects whole; --crop selects cropped.
      ASSERT_TRUE(ReadPng(base + ".png", *option ? cropped : whole)) << command;
    }
    EXPECT_EQ(whole.width, kPanelSurfaceWidth);  // the default picture stays the paint box
    // The sizes are asserted before the pixel loop, which takes its bounds from the cropped
    // picture.
    ASSERT_EQ(cropped.width, crop.width) << crop.size;
    ASSERT_EQ(cropped.height, crop.height) << crop.size;
    // The panel begins 5 pixels in from the left and top of the paint box. For 40x4 the last
    // cropped pixel, 493,83, is compared with 498,88 of the whole picture.
    for (int y = 0; y < cropped.height; ++y)
      for (int x = 0; x < cropped.width; ++x) ASSERT_EQ(cropped.At(x, y), whole.At(x + 5, y + 5)) << crop.size;
  }
  std::remove((base + ".png").c_str());
  std::remove((base + ".bin").c_str());
}
#endif

}  // namespace
