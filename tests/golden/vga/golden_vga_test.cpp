// The DOS program's whole 640 x 480 screen during a run of recorded byte streams, drawn by the DOS
// drawing code on the PC model and compared pixel for pixel with committed references.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/byte_stream.h"
#include "tests/support/golden_image.h"
#include "tools/replay_vga/vga_screen.h"

namespace {

using glimr_test::Cmd;
using glimr_test::Codes;
using glimr_test::Goto;

// The name is the test's name, the reference's file name and the key that CaseNamed searches for,
// so it must be unique.
struct TGoldenCase {
  const char* name;
  uint8_t columns, rows;
  unsigned ticks;  // idle passes after the stream, 55 ms of DOS clock each
  bool monochrome;
  std::string bytes;
};

std::vector<TGoldenCase> Cases() {
  std::string digits = Cmd('n');
  // Thirteen values at columns 1, 4, 7 up to 37; 10 to 12 go past the decimal digits on purpose of
  // coverage, as the reference fixes their picture too.
  for (int d = 0; d <= 12; ++d) digits += Cmd('#', {1 + 3 * d, d});
  std::string vbars = Cmd('v');
  // Integer division gives uneven steps: column 1 gets 1, column 2 gets 3, and column 20 gets 33,
  // one more than the 32 dots of four rows.
  for (int c = 1; c <= 20; ++c) vbars += Cmd('=', {c, (c * 5) / 3});
  return {
      // What S shows before the first byte: running bar, empty 20 x 4 panel, the box with the defaults.
      {"start_20x4", 20, 4, 0, false, ""},
      {"text_and_status_20x4", 20, 4, 0, false,
       Cmd('C') + "Glimr on a VGA PC in mode 12h, 16 colours" + Cmd('F') + Cmd('P', {0}) + Cmd('W')},
      {"status_again_16x2", 16, 2, 0, false, Cmd('F') + Cmd('B', {9}) + Cmd('P', {64}) + "16 x 2"},
      {"charset_low_40x4", 40, 4, 0, false, Cmd('C') + Codes(8, 167)},
      {"charset_high_40x4", 40, 4, 0, false, Cmd('C') + Codes(168, 255)},
      {"digits_40x4", 40, 4, 0, false, digits},
      {"vbars_wide_20x4", 20, 4, 0, false, vbars},
      {"hbars_20x4", 20, 4, 0, false,
       Cmd('h') + Cmd('|', {1, 1, 0, 12}) + Cmd('|', {1, 2, 0, 37}) + Cmd('|', {20, 3, 1, 23}) + Goto(12, 4) +
           Codes(0, 7)},
      // The block shows at hundredths 0 to 49: 5 passes reach 27, 12 passes 66.
      {"cursors_shown_half_20x4", 20, 4, 5, false, Cmd('J') + "Both cursors:"},
      {"cursors_hidden_half_20x4", 20, 4, 12, false, Cmd('J') + "Both cursors:"},
      {"monochrome_40x2", 40, 2, 0, true, Cmd('C') + "Started in monochrome: light cyan glass, magenta frame."},
  };
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TGoldenCase;
// without it a failure would dump the object's raw bytes.
void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.name; }

// For the tool tests, which read the reference themselves; MatchesReference hands directory and
// name to its helper instead.
std::string ReferencePath(const std::string& name) { return std::string(GLIMR_GOLDEN_VGA_DIR) + "/" + name + ".png"; }

class GoldenVga : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(GoldenVga, MatchesReference) {
  const TGoldenCase& c = GetParam();
  // The equipment word tells the screen whether it starts in colour or monochrome, so it is chosen
  // before the replay draws anything.
  OpenVgaScreen(c.monochrome ? kMonochromeEquipmentWord : kColourEquipmentWord);
  TReplayRun options;
  options.columns = c.columns;
  options.rows = c.rows;
  options.ticks = c.ticks;
  RunVgaReplay(options, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), nullptr);
  const TRgbImage image = VgaScreenImage();
  // A picture of the wrong size stops here with a plain message, before the pixel comparison.
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  glimr_test::ExpectMatchesReference(GLIMR_GOLDEN_VGA_DIR, c.name, image);
}

INSTANTIATE_TEST_SUITE_P(Streams, GoldenVga, ::testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.name); });

// The tools themselves, options and PNG writer included, give the reference images.
void ExpectToolMatches(const std::string& tool, const std::string& options, const TGoldenCase& c) {
  const std::string base = ::testing::TempDir() + "glimr_vga_png_" + std::to_string(::getpid());
  {
    std::ofstream file(base + ".bin", std::ios::binary);
    // Written by length and not as a C string, because a stream may contain zero bytes as command
    // arguments.
    file.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
  }
  const std::string png = base + ".png";
  // Only the bytes and the name are taken from the case. The caller must repeat its geometry,
  // ticks and monochrome setting in options, unless they equal the tool's defaults; otherwise the
  // picture belongs to another run than the reference.
  const std::string command = tool + " " + options + " --vga-png " + png + " " + base + ".bin > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TRgbImage image, expected;
  ASSERT_TRUE(ReadPng(png, image)) << png;
  ASSERT_TRUE(ReadPng(ReferencePath(c.name), expected));
  EXPECT_TRUE(image == expected) << command;
  std::remove(png.c_str());
  std::remove((base + ".bin").c_str());
}

// The list is built once and kept in a static, so the returned reference stays valid until the
// program ends. An unknown name throws, which gtest reports as a failure of the calling test.
const TGoldenCase& CaseNamed(const std::string& name) {
  static const std::vector<TGoldenCase> cases = Cases();
  for (const TGoldenCase& c : cases)
    if (name == c.name) return c;
  throw std::runtime_error("no case " + name);
}

#ifdef GLIMR_REPLAY_VGA_TOOL
// The first run leaves out --size and so relies on a default of 20 x 4; the second sets both
// geometry and monochrome start.
TEST(ReplayVgaTool, PngMatchesTheReference) {
  ExpectToolMatches(GLIMR_REPLAY_VGA_TOOL, "--ticks 5", CaseNamed("cursors_shown_half_20x4"));
  ExpectToolMatches(GLIMR_REPLAY_VGA_TOOL, "--size 40x2 --monochrome", CaseNamed("monochrome_40x2"));
}
#endif

#ifdef GLIMR_REPLAY_TOOL
// Runs the other tool with the same --vga-png option and expects the same references. The size is
// written with an equals sign here and with a space in the test above, so both spellings are
// exercised.
TEST(ReplayTool, VgaPngIsForwardedToTheVgaTool) {
  ExpectToolMatches(GLIMR_REPLAY_TOOL, "--ticks 12", CaseNamed("cursors_hidden_half_20x4"));
  ExpectToolMatches(GLIMR_REPLAY_TOOL, "--size=16x2", CaseNamed("status_again_16x2"));
}
#endif

}  // namespace
