// glimrd on the PC model: start-up, switches, the menu and its prompts, and the run loop.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "glimrd/glimrd.h"
#include "glimr/version.h"
#include "glimrd/menu.h"
#include "dos/machine.h"
#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"
#include "glyphs/fonts.h"
#include "panel/dos_screen.h"
#include "panel/video.h"
#include "tests/glimrd/screen_text.h"
#include "tests/support/case_name.h"

using namespace std::string_literals;

namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
constexpr uint16_t kCtrlQ = 0x1011;
constexpr uint16_t kF1 = 0x3B00;

const std::string kHelp =
    "\r\n" GLIMR_DOS_TITLE "\r\n"
    "\r\n"
    "Use these command switches to override the default IRQ settings:\r\n"
    "  /COM1IRQ=n\r\n"
    "  /COM2IRQ=n\r\n"
    "\r\n"
    "IRQs 3,4,5, and 7 are supported.\r\n"
    " By default COM1 uses IRQ4; COM2 uses IRQ3.\r\n";

const std::string kStoppedBar =
    " Ctrl+Q  Quit   S  Start  \xB3  Port: COM1   Baud: 19200   Columns: 20   Rows: 4";
// The same bar as its pieces: true for the key-letter colour.
const std::vector<std::pair<std::string, bool>> kStoppedPieces = {
    {" Ctrl+Q  ", true}, {"Quit", false},    {"   S  ", true}, {"Start  \xB3", false},
    {"  P", true},       {"ort: COM1", false}, {"   B", true}, {"aud: 19200", false},
    {"   C", true},      {"olumns: 20", false}, {"   R", true}, {"ows: 4", false}};

// A script for the modelled program: each step runs on one keyboard test of the program (one pass
// of a loop) and is retried on the next one until it returns true.
class GlimrdTest : public ::testing::Test {
 protected:
  using TStep = std::function<bool()>;

  void SetUp() override {
    ResetPcModel();
    ModuleOptions = {};
    PcModel.pollLimit = 200000;
    PcModel.pollHook = [this](TPollReason reason) {
      if (reason == TPollReason::KeyTest) {
        ++keyTests;
        if (!steps.empty() && steps.front()()) steps.pop_front();
      }
    };
  }

  // Runs the program to its end; returns its exit code.
  int Run() {
    try {
      GlimrdMain();
    } catch (const TProgramExit& e) {
      EXPECT_FALSE(e.byBreak);
      EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
      return e.code;
    } catch (const TModelStop& e) {
      ADD_FAILURE() << "program did not end: " << e.reason << ", " << steps.size() << " steps left";
    }
    return -1;
  }

  void Then(TStep step) { steps.push_back(std::move(step)); }
  void Key(uint16_t key) {
    Then([key] {
      PushKey(key);
      return true;
    });
  }
  void Keys(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c));
  }
  void Bytes(const std::string& bytes, uint16_t base = kCom1) {
    Then([bytes, base] {
      InjectBytes(base, bytes);
      return true;
    });
  }
  void Check(std::function<void()> check) {
    Then([check] {
      check();
      return true;
    });
  }
  // Lets the program run the given number of passes.
  void Passes(int n) {
    auto left = std::make_shared<int>(n);
    Then([left] { return --*left <= 0; });
  }

  static bool Running(uint16_t base = kCom1) { return FindUart(base)->Out2(); }

  std::deque<TStep> steps;
  uint64_t keyTests = 0;
};

TEST_F(GlimrdTest, HelpNeedsNeitherComPortNorAdapter) {
  SetBiosComBase(0, 0);
  SetBiosComBase(1, 0);
  PcModel.vga.present = false;
  SetCommandTail(" /?");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PcModel.standardOutput, kHelp);
  EXPECT_EQ(PcModel.vga.modeSets, 0u);
}

struct TStartCase {
  const char* name;
  uint16_t com1;
  uint16_t com2;
  bool vga;
  const char* message;
};
class StartUpTest : public GlimrdTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(StartUpTest, EndsWithItsMessageAndExitCodeZeroBeforeGraphics) {
  const TStartCase c = GetParam();
  SetBiosComBase(0, c.com1);
  SetBiosComBase(1, c.com2);
  PcModel.vga.present = c.vga;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PcModel.standardOutput, std::string(c.message) + "\r\n");
  EXPECT_EQ(PcModel.vga.modeSets, 0u);
  EXPECT_EQ(PcModel.vga.mode, 0x03);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartUpTest,
    ::testing::Values(TStartCase{"NoPorts", 0, 0, true, "No COM Ports Found."},
                      // The port check comes before the adapter check.
                      TStartCase{"NoPortsNoVga", 0, 0, false, "No COM Ports Found."},
                      TStartCase{"NoVga", 0x3F8, 0, false, "EGA/VGA Video Adapter Not Detected."}),
    [](const auto& info) { return std::string(info.param.name); });

struct TSwitchCase {
  const char* name;
  const char* tail;
  uint8_t com1Irq;
  uint8_t com2Irq;
  bool help;
};
class SwitchTest : public ::testing::TestWithParam<TSwitchCase> {};

TEST_P(SwitchTest, ParseSwitches) {
  const TSwitchCase c = GetParam();
  ResetPcModel();
  SetCommandTail(c.tail);
  UartInit();
  bool ended = false;
  try {
    ParseSwitches();
  } catch (const TProgramExit& e) {
    ended = true;
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(ended, c.help);
  EXPECT_EQ(PcModel.standardOutput, c.help ? kHelp : "");
  if (!c.help) {
    EXPECT_EQ(PortIrq[0], c.com1Irq);
    EXPECT_EQ(PortIrq[1], c.com2Irq);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchTest,
    ::testing::Values(TSwitchCase{"NoSwitches", "", 4, 3, false},
                      TSwitchCase{"Com1Irq5", " /COM1IRQ=5", 5, 3, false},
                      TSwitchCase{"LowerCaseCom2Irq5", " /com2irq=5", 4, 5, false},
                      TSwitchCase{"MixedCaseBothPorts", "  /CoM1iRq=7   /COM2IRQ=4 ", 7, 4, false},
                      TSwitchCase{"Com1Irq9Refused", " /COM1IRQ=9", 4, 3, false},
                      TSwitchCase{"Com1IrqLetterRefused", " /COM1IRQ=X", 4, 3, false},
                      TSwitchCase{"Com1Irq6Refused", " /COM1IRQ=6", 4, 3, false},
                      TSwitchCase{"Com1Irq10Refused", " /COM1IRQ=10", 4, 3, false},
                      TSwitchCase{"Com1IrqEmptyRefused", " /COM1IRQ=", 4, 3, false},
                      TSwitchCase{"MisspeltSwitchesRefused", " /COM3IRQ=5 COM1IRQ=5 /COM1IRQ:5", 4, 3, false},
                      TSwitchCase{"LastSwitchWins", " /COM1IRQ=3 /COM1IRQ=5", 5, 3, false},
                      TSwitchCase{"SplitAtTab", "\t/COM2IRQ=7", 4, 7, false},  // split at control characters
                      TSwitchCase{"SlashQuestion", " /?", 4, 3, true},
                      TSwitchCase{"BareQuestion", " ?", 4, 3, true},
                      TSwitchCase{"DashQuestion", " -?", 4, 3, true},
                      TSwitchCase{"HelpAfterSwitch", " /com2irq=5 /?", 4, 3, true},
                      TSwitchCase{"HelpBeforeSwitch", " /? /COM1IRQ=5", 4, 3, true},
                      TSwitchCase{"HelpInsideAWordIsNotHelp", " x /?/", 4, 3, false},
                      TSwitchCase{"DoubleSlashIsNotHelp", " //?", 4, 3, false}),
    glimr_test::TByName());

TEST_F(GlimrdTest, StoppedBarTextAndColours) {
  Check([] {
    const std::vector<TScreenCell> cells = ReadTextRow(30);
    std::string text;
    for (const TScreenCell& c : cells) text.push_back(c.code);
    EXPECT_EQ(text, kStoppedBar + std::string(80 - kStoppedBar.size(), ' '));
    // Key letters in colour 4, the rest of the text in 0, all on 7 to the end of the row.
    std::string keyColumns;
    for (const auto& [piece, key] : kStoppedPieces) keyColumns += std::string(piece.size(), key ? 'K' : '-');
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].background, 7) << i;
      if (cells[i].code != ' ') {
        EXPECT_EQ(cells[i].foreground, keyColumns[i] == 'K' ? 4 : 0) << i;
      }
    }
    EXPECT_EQ(DosScreen().textForeground, 7u);
    EXPECT_EQ(DosScreen().textBackground, 0u);
    EXPECT_EQ(TextRowString(29), "");
  });
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PcModel.vga.mode, 0x03);  // DonePanel restored the start-up mode
}

TEST_F(GlimrdTest, MonochromeStartUsesTheOtherBarColours) {
  SetEquipmentWord(0x0030);
  Check([] {
    const std::vector<TScreenCell> cells = ReadTextRow(30);
    EXPECT_EQ(cells[1].code, 'C');
    EXPECT_EQ(cells[1].foreground, 8);
    EXPECT_EQ(cells[9].code, 'Q');
    EXPECT_EQ(cells[9].foreground, 0);
    for (const TScreenCell& c : cells) EXPECT_EQ(c.background, 11);
  });
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

struct TPromptCase {
  const char* name;
  char letter;
  const char* prompt;
  const char* ignored;  // keys the prompt does not offer
  char accepted;
  const char* bar;      // the stopped bar afterwards
};
class PromptTest : public GlimrdTest, public ::testing::WithParamInterface<TPromptCase> {};

TEST_P(PromptTest, WaitsForAnOfferedKeyAndShowsTheChoice) {
  const TPromptCase c = GetParam();
  Key(static_cast<uint8_t>(c.letter));
  for (const char* k = c.ignored; *k; ++k) Key(static_cast<uint8_t>(*k));
  Key(kF1);
  Check([c] {
    EXPECT_EQ(TextRowString(30), c.prompt);
    EXPECT_EQ(ReadTextRow(30)[79].background, 7);
  });
  Key(static_cast<uint8_t>(c.accepted));
  Check([c] { EXPECT_EQ(TextRowString(30), c.bar); });
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, PromptTest,
    ::testing::Values(
        TPromptCase{"Baud", 'b', " Choice:  A-1200  B-2400  C-4800  D-9600  E-19200", "F1Sq\x11", 'd',
                    " Ctrl+Q  Quit   S  Start  \xB3  Port: COM1   Baud: 9600   Columns: 20   Rows: 4"},
        TPromptCase{"Columns", 'C', " Number of Columns:   A-16  B-20  C-40", "D40S\x11", 'c',
                    " Ctrl+Q  Quit   S  Start  \xB3  Port: COM1   Baud: 19200   Columns: 40   Rows: 4"},
        TPromptCase{"Rows", 'R', " Number of Rows:   A-2  B-4", "C24s", 'A',
                    " Ctrl+Q  Quit   S  Start  \xB3  Port: COM1   Baud: 19200   Columns: 20   Rows: 2"},
        TPromptCase{"Port", 'p', " Choice:  1-COM1  2-COM2", "3AS", '2',
                    " Ctrl+Q  Quit   S  Start  \xB3  Port: COM2   Baud: 19200   Columns: 20   Rows: 4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlimrdTest, WithOnlyCom2ThePortPromptOffersOnlyCom2) {
  SetBiosComBase(0, 0);
  Check([] {
    EXPECT_EQ(ComPort, 1);
    EXPECT_EQ(TextRowString(30),
              " Ctrl+Q  Quit   S  Start  \xB3  Port: COM2   Baud: 19200   Columns: 20   Rows: 4");
  });
  Key('P');
  Key('1');
  Check([] {
    EXPECT_EQ(TextRowString(30), " Choice:  2-COM2");
    const std::vector<TScreenCell> cells = ReadTextRow(30);
    EXPECT_EQ(cells[10].code, '2');
    EXPECT_EQ(cells[10].foreground, 4);
    EXPECT_EQ(cells[11].foreground, 0);
  });
  Key('2');
  Key('S');
  Check([] { EXPECT_TRUE(Running(kCom2)); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

TEST_F(GlimrdTest, GetKeyUpperCasesAndSwallowsExtendedKeys) {
  struct {
    uint16_t bios;
    uint8_t key;
  } const cases[] = {{0x1F73, 'S'}, {0x1E41, 'A'}, {0x1011, 0x11}, {0x0231, '1'},
                     {0x3B00, 0},   {0x0000, 0},   {0x48E0, 0xE0}, {0x1A7B, '{'}};
  ResetPcModel();
  for (const auto& c : cases) {
    PushKey(c.bios);
    uint8_t key = 0xAA;
    GetKey(key);
    EXPECT_EQ(key, c.key) << std::hex << c.bios;
    EXPECT_TRUE(PcModel.keys.empty()) << "one read takes both halves of a key";
  }
  uint8_t key = 0xAA;
  GetKey(key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(InterruptCallCount(0x16, 0x00), 8u);  // never waits when no key is waiting
}

TEST_F(GlimrdTest, ARunWithTheChosenSettings) {
  Keys("CCRABD");
  Key('S');
  Check([] {
    EXPECT_TRUE(Running());
    const TModelUart& u = *FindUart(kCom1);
    EXPECT_EQ(u.Divisor(), 12);
    EXPECT_EQ(u.lcr, 0x03);
    EXPECT_EQ(u.mcr, 0x0B);
    EXPECT_EQ(LcdState.columns, 40);
    EXPECT_EQ(LcdState.rows, 2);
    EXPECT_EQ(TextRowString(30), " S Stop");
    EXPECT_EQ(ReadTextRow(30)[1].foreground, 4);
    EXPECT_EQ(ReadTextRow(30)[3].foreground, 0);
    EXPECT_EQ(ReadTextRow(30)[79].background, 7);
    // Frame of a 40 x 2 panel and the status box.
    EXPECT_EQ(PixelColour(5, 5), 7);
    EXPECT_EQ(PixelColour(12 * 40 + 14, 5), 7);
    EXPECT_EQ(PixelColour(515, 13), 13);
    EXPECT_EQ(TextRowString(2).substr(65, 13), "Backlight: On");
  });
  Bytes("Hi\xFE");
  Passes(3);
  Bytes("7");
  Passes(2);
  Check([] {
    EXPECT_EQ(LcdState.displayMemory[MemoryIndex(1, 1)], 'H');
    EXPECT_EQ(LcdState.displayMemory[MemoryIndex(2, 1)], 'i');
    EXPECT_EQ(FindUart(kCom1)->transmitted, std::vector<uint8_t>{5});
  });
  Key(kCtrlQ);  // ignored while running
  Passes(3);
  Check([] { EXPECT_TRUE(Running()); });
  Key('s');
  Check([] {
    EXPECT_FALSE(Running());
    EXPECT_EQ(FindUart(kCom1)->mcr, 0);
    EXPECT_EQ(RoutineAt(VectorInMemory(0x0C)), nullptr);
    EXPECT_EQ(TextRowString(30),
              " Ctrl+Q  Quit   S  Start  \xB3  Port: COM1   Baud: 9600   Columns: 40   Rows: 2");
    // Panel and status box are gone.
    for (uint8_t row = 1; row < 30; ++row) EXPECT_EQ(TextRowString(row), "") << int(row);
    EXPECT_EQ(PixelColour(5, 5), 0);
    EXPECT_EQ(PixelColour(515, 13), 0);
  });
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

TEST_F(GlimrdTest, StatusResultsRedrawTheValuesAndNeverGoToTheLine) {
  Key('S');
  Bytes("\xFE" "F" "\xFE" "P" "\x09" "\xFE" "W" "\xFE" "7" "\xFE" "B" "\x00"s);
  Passes(20);
  Check([] {
    EXPECT_EQ(FindUart(kCom1)->transmitted, std::vector<uint8_t>{5});
    EXPECT_EQ(TextRowString(2).substr(65, 13), "Backlight: On");
    EXPECT_EQ(TextRowString(3).substr(65, 13), "Contrast:   9");
    EXPECT_EQ(TextRowString(4).substr(65, 13), "GPO:       On");
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

// A burst is taken whole and in order, and the keyboard is still answered while it drains: S pressed
// as a burst arrives stops the run before the burst is through.
TEST_F(GlimrdTest, ABurstArrivesWholeInOrderAndDoesNotHoldUpTheStopKey) {
  std::string burst;
  for (int i = 0; i < 80; ++i) burst += static_cast<char>('0' + i % 64);
  Key('S');
  Bytes(burst);
  Passes(200);
  Check([&burst] {
    // 20 x 4 in the module's row order 1, 3, 2, 4.
    const uint8_t rowOrder[] = {1, 3, 2, 4};
    for (int i = 0; i < 80; ++i)
      EXPECT_EQ(LcdState.displayMemory[MemoryIndex(static_cast<uint8_t>(1 + i % 20), rowOrder[i / 20])],
                static_cast<uint8_t>(burst[i])) << i;
  });
  Bytes("\xFE" "X" + burst);
  Key('S');
  Passes(5);
  Check([&burst] {
    EXPECT_FALSE(Running());
    EXPECT_NE(LcdState.displayMemory[MemoryIndex(20, 4)], static_cast<uint8_t>(burst.back())) << "the whole burst was taken first";
  });
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

// A glyph definition repaints its cells two timer ticks after it, not sooner and not later, while the line
// never lets the ring run empty (the repaint waits for a quiet line only that long).
TEST_F(GlimrdTest, ABusyLineDelaysAGlyphRepaintByExactlyTwoTicks) {
  const std::string blankSlot3 = "\xFE" "N\x03" + std::string(8, '\0');
  const std::string fullSlot3 = "\xFE" "N\x03" + std::string(8, '\x1F');
  std::string busy;
  for (int i = 0; i < 400; ++i) busy += "\xFE" "C";  // takes time, draws nothing
  Key('S');
  Bytes("\xFE" "T" + blankSlot3 + "\x03");  // cell (1, 1) shows slot 3, the block cursor off
  Passes(40);
  Check([] { ASSERT_EQ(PixelColour(13, 13), 10) << "slot 3 blank: glass"; });
  Bytes(fullSlot3 + busy);
  struct TWatch {
    bool defined = false;
    uint16_t since = 0;
  };
  auto watch = std::make_shared<TWatch>();
  Then([watch] {
    // The tick the pass before this step ran on: the clock moves only here.
    const uint16_t last = BiosTicks();
    PcModel.clockMs += 10;  // a pass of a busy loop on a slow machine
    if (!watch->defined) {
      // The pass that completed the definition owes the repaint from its tick on.
      watch->defined = CharGen[3].rows[0] != 0;
      watch->since = last;
      return false;
    }
    EXPECT_TRUE(ByteWaiting(0)) << "the line has been busy all along";
    const uint16_t waited = static_cast<uint16_t>(last - watch->since);
    if (waited < 2) {
      EXPECT_EQ(PixelColour(13, 13), 10) << "repainted after " << waited << " ticks, before the line is quiet";
      return false;
    }
    EXPECT_EQ(PixelColour(13, 13), 0) << "slot 3 full: the dot is lit on the pass two ticks on";
    return true;
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

TEST_F(GlimrdTest, BytesLeftFromBeforeTheRunAreDropped) {
  Key('S');
  // The stop key and three bytes in the same pass: one byte is taken, two stay in the ring.
  Then([] {
    InjectBytes(kCom1, "xyz");
    PushKey('S');
    return true;
  });
  Check([] { EXPECT_TRUE(ByteWaiting(0)); });
  Bytes("q");  // reaches the receive register while the port is closed
  Key('S');
  Passes(5);
  Check([] {
    EXPECT_TRUE(Running());
    for (uint8_t col = 1; col <= 20; ++col)
      EXPECT_EQ(LcdState.displayMemory[MemoryIndex(col, 1)], ' ') << int(col);
    EXPECT_EQ(LcdState.cursorCol, 1);
  });
  Bytes("k");
  Passes(2);
  Check([] { EXPECT_EQ(LcdState.displayMemory[MemoryIndex(1, 1)], 'k'); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

// While a bar or digit command waits for its arguments, every pass examines it again: the block
// that the blink step of the pass has just drawn is hidden again at once, and the time slice is
// kept. Once the command is complete, idle passes blink and give the slice up again.
TEST_F(GlimrdTest, IncompleteCommandIsExaminedOnEveryPass) {
  struct TCase {
    std::string start;
    std::string rest;
  } const cases[] = {{"\xFE=", "\x01\x08"}, {"\xFE#", "\x01\x03"}, {"\xFE|", "\x01\x01\x00\x05"s}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.start);
    SetUp();
    Keys("RBS");
    SetDosTime(12, 0, 0, 10);  // the block's shown half
    Passes(3);
    Check([] { EXPECT_TRUE(PanelState.blockShown); });
    Bytes(c.start);
    Passes(3);
    auto slices = std::make_shared<uint32_t>();
    Check([slices] {
      *slices = PcModel.idleCalls + PcModel.timeSliceCalls;
      EXPECT_FALSE(PanelState.blockShown);
    });
    for (int pass = 0; pass < 10; ++pass)
      Check([slices] {
        EXPECT_EQ(RxPending.count, 2);
        EXPECT_FALSE(PanelState.blockShown);
        EXPECT_EQ(PcModel.idleCalls + PcModel.timeSliceCalls, *slices);
      });
    Bytes(c.rest);
    Passes(8);
    Check([slices] {
      EXPECT_EQ(RxPending.count, 0);
      EXPECT_TRUE(PanelState.blockShown);
      *slices = PcModel.idleCalls + PcModel.timeSliceCalls;
    });
    Check([slices] { EXPECT_EQ(PcModel.idleCalls + PcModel.timeSliceCalls, *slices + 1); });
    Key('S');
    Key(kCtrlQ);
    EXPECT_EQ(Run(), 0);
  }
}

TEST_F(GlimrdTest, IdlePassesUseTheMultiplexReleaseWhenTheHostOffersIt) {
  PcModel.timeSliceSupported = true;
  auto before = std::make_shared<uint32_t>();
  Check([before] { *before = PcModel.timeSliceCalls; });
  Passes(10);
  Check([before] {
    EXPECT_GE(PcModel.timeSliceCalls, *before + 10);
    EXPECT_EQ(PcModel.idleCalls, 0u);
  });
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

TEST_F(GlimrdTest, IdlePassesCallDosIdleOtherwise) {
  auto before = std::make_shared<uint32_t>();
  Check([before] { *before = PcModel.idleCalls; });
  Key('S');
  Passes(10);
  Check([before] {
    EXPECT_GE(PcModel.idleCalls, *before + 10);
    EXPECT_EQ(PcModel.timeSliceCalls, 1u);  // the probe at start-up
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

// The run loop calls DOS on every idle pass (the blink clock): a break DOS had noted would be
// echoed as "^C" over the graphics screen there.
TEST_F(GlimrdTest, CtrlBreakCannotEndARunNorReachTheScreen) {
  Key('S');
  Check([] {
    EXPECT_TRUE(BreakStubInstalled());
    PressCtrlBreak();
  });
  Passes(3);
  Check([] {
    EXPECT_TRUE(Running());
    EXPECT_GT(InterruptCallCount(0x21, 0x2C), 0u);
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PcModel.teletype, "");
}

// With DOS's break checking on (BREAK=ON), a Ctrl+C typed while a run polls the DOS clock would be
// taken by DOS and echoed as "^C" over the graphics screen.
TEST_F(GlimrdTest, TypedCtrlCIsNotTakenByDosDuringARun) {
  Key('S');
  Check([] {
    EXPECT_FALSE(PcModel.breakChecking);
    PushKey(0x2E03);
  });
  Passes(3);
  Check([] { EXPECT_TRUE(Running()); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PcModel.teletype, "");
}

// Every way out puts int 1Bh back: DOS does not, and its next Ctrl+Break would jump into the
// memory the program left.
struct TExitCase {
  const char* name;
  uint16_t com1;
  bool vga;
  const char* tail;
};
class ExitPathTest : public GlimrdTest, public ::testing::WithParamInterface<TExitCase> {};

TEST_P(ExitPathTest, Int1BIsHookedFromTheStartAndRestoredBeforeTheExit) {
  const TExitCase c = GetParam();
  SetBiosComBase(0, c.com1);
  SetBiosComBase(1, 0);
  PcModel.vga.present = c.vga;
  SetCommandTail(c.tail);
  const TFarPtr bios1B = VectorInMemory(0x1B);
  Check([] {
    EXPECT_TRUE(BreakStubInstalled());
    EXPECT_FALSE(PcModel.breakChecking);
  });
  Key(kCtrlQ);
  const bool toTheMenu = c.com1 != 0 && c.vga && std::string(c.tail).empty();
  if (!toTheMenu) steps.clear();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(VectorInMemory(0x1B), bios1B);
  EXPECT_TRUE(PcModel.breakChecking);

  const TFarPtr stub = HandlerAddress(GlimrBreakStub);
  const auto& calls = PcModel.interruptCalls;
  std::vector<size_t> sets;
  size_t firstOutput = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].number == 0x21 && calls[i].in.ax == 0x251B) sets.push_back(i);
    const bool output = (calls[i].number == 0x21 && HighByte(calls[i].in.ax) == 0x40) ||
                        calls[i].number == 0x10;
    if (output && firstOutput == calls.size()) firstOutput = i;
  }
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_LT(sets[0], firstOutput);
  EXPECT_EQ(calls[sets[0]].in.dx, stub.offset);
  EXPECT_EQ(calls[sets[0]].ds, stub.segment);
  EXPECT_EQ(calls[sets[1]].in.dx, bios1B.offset);
  EXPECT_EQ(calls[sets[1]].ds, bios1B.segment);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().in.ax, 0x4C00);
  EXPECT_LT(sets[1], calls.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExitPathTest,
    ::testing::Values(TExitCase{"Help", 0x3F8, true, " /?"},
                      TExitCase{"NoComPort", 0, true, ""},
                      TExitCase{"NoVga", 0x3F8, false, ""},
                      TExitCase{"Quit", 0x3F8, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlimrdTest, Com1OnIrq5Receives) {
  SetCommandTail(" /COM1IRQ=5");
  AddUart(kCom1, 5);
  Key('S');
  Check([] { EXPECT_EQ(RoutineAt(VectorInMemory(0x0D)), &Com1Handler); });
  Bytes("\xFE" "7");
  Passes(3);
  Check([] { EXPECT_EQ(FindUart(kCom1)->transmitted, std::vector<uint8_t>{5}); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(PcModel.unhandledIrqs, 0u);
}

// A host that leaves a command half-sent and hangs up, then a new host: on a null-modem line the host's
// DSR and DCD drop between them, and the half command is dropped with the old host (as the window
// drops it); on a line without modem lines the new host's first byte still completes it.
struct THangupCase {
  const char* name;
  uint8_t lines;    // the host's modem lines while it is there
  uint8_t between;  // while no host is there
  const char* row1;
  bool blip = false;  // the lines drop and come back between two passes of the program
};

class GlimrdHangup : public GlimrdTest, public ::testing::WithParamInterface<THangupCase> {
 protected:
  static std::string Row1() {
    std::string row;
    for (uint8_t c = 1; c <= 20; ++c) row += static_cast<char>(LcdState.displayMemory[MemoryIndex(c, 1)]);
    return row;
  }
};

TEST_P(GlimrdHangup, TheHalfCommandGoesWithItsHost) {
  const THangupCase& c = GetParam();
  SetModemLines(kCom1, c.lines);
  Key('S');
  Bytes("\xFE" "X" "\xFE" "G" "\x05");
  Passes(10);
  Then([c] {
    SetModemLines(kCom1, c.between);
    if (c.blip) SetModemLines(kCom1, c.lines);
    return true;
  });
  Passes(3);
  Then([c] {
    SetModemLines(kCom1, c.lines);
    return true;
  });
  Bytes("Hi there");
  Passes(20);
  Check([c] { EXPECT_EQ(Row1(), c.row1); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GlimrdHangup,
    ::testing::Values(THangupCase{"NullModem", 0xB0, 0x00, "Hi there            "},
                      THangupCase{"DsrOnly", 0x20, 0x00, "Hi there            "},
                      THangupCase{"NoModemLines", 0x00, 0x00, "    i there         "},
                      THangupCase{"LinesThatNeverDrop", 0xB0, 0xB0, "    i there         "},
                      // Gone and back before the program looks again: the line's delta bits keep it.
                      THangupCase{"DcdDropsAndReturnsBetweenPasses", 0xB0, 0x30, "Hi there            ", true},
                      THangupCase{"DcdOnlyLineBlinksBetweenPasses", 0x80, 0x00, "Hi there            ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlimrdTest, ANewRunStartsFromAResetModule) {
  Key('S');
  Bytes("\xFE" "X" "abc" "\xFE" "F" "\xFE" "D");
  Passes(12);
  Key('S');
  Key('S');
  Check([] {
    EXPECT_EQ(LcdState.cursorCol, 1);
    EXPECT_EQ(LcdState.cursorRow, 1);
    EXPECT_TRUE(LcdState.backlight);
    EXPECT_EQ(LcdState.displayMemory[MemoryIndex(1, 1)], ' ');
    EXPECT_EQ(TextRowString(2).substr(65, 13), "Backlight: On");
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

// --- The extended mode and the keypad keys (/X, /O=N) ---------------------------------------------

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4DE0, kEnter = 0x1C0D, kEsc = 0x011B;

TEST(GlimrdSwitches, ExtendedModeAndNumberedOutputs) {
  struct {
    const char* tail;
    TCommandSet set;
    uint8_t outputs;
  } const cases[] = {
      {"", TCommandSet::Standard, 1},          {" /x", TCommandSet::Extended, 1},
      {" /X /O=4", TCommandSet::Numbered, 4},   {" /o=8 /X", TCommandSet::Numbered, 8},
      {" /X /O=2", TCommandSet::Numbered, 2},   {" /XX", TCommandSet::Standard, 1},
  };
  for (const auto& c : cases) {
    ResetPcModel();
    SetCommandTail(c.tail);
    UartInit();
    ParseSwitches();
    EXPECT_EQ(ExtendedState.commandSet, c.set) << c.tail;
    EXPECT_EQ(ExtendedState.outputCount, c.outputs) << c.tail;
    EXPECT_EQ(PcModel.standardOutput, "") << c.tail;
  }
  SetExtendedMode(false, 0);
}

// /T=N: the type code the type query answers, 0 to 255; anything else leaves the module's own 5.
TEST(GlimrdSwitches, TypeCode) {
  struct {
    const char* tail;
    uint8_t typeCode;
  } const cases[] = {{"", 5},           {" /T=86", 86},   {" /t=0", 0},     {" /X /T=255", 255}, {" /T=256", 5},
                     {" /T=", 5},       {" /T=8A", 5},    {" /T=0086", 5},  {" /T=-1", 5},       {" /T=7 /T=9", 9},
                     {" /T=007", 5},    {" /T=+7", 5}};
  for (const auto& c : cases) {
    ResetPcModel();
    ModuleOptions = {};
    SetCommandTail(c.tail);
    UartInit();
    ParseSwitches();
    EXPECT_EQ(ModuleOptions.typeCode, c.typeCode) << c.tail;
    EXPECT_EQ(PcModel.standardOutput, "") << c.tail;
  }
  SetExtendedMode(false, 0);
  ModuleOptions = {};
}

TEST_F(GlimrdTest, TheTypeQueryAnswersTheTypeCodeAndTheFirmwareQueryStays) {
  SetCommandTail(" /X /T=86");
  Key('S');
  Bytes("\xFE" "7" "\xFE" "6" "\xFE" "7");
  Passes(8);
  Check([] { EXPECT_EQ(FindUart(kCom1)->transmitted, (std::vector<uint8_t>{86, kFirmwareVersion, 86})); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  SetExtendedMode(false, 0);
  ModuleOptions = {};
}

// A bad number of outputs, or outputs without the extended set, ends the program with its reason and
// errorlevel 2 before anything is drawn, as the other programs refuse a bad --outputs.
TEST(GlimrdSwitches, BadOutputSwitchesAreRefused) {
  struct {
    const char* tail;
    const char* message;
  } const cases[] = {
      {" /X /O=9", "Bad switch /O=9: the number of outputs is /O=2 to /O=8.\r\n"},
      {" /X /O=1", "Bad switch /O=1: the number of outputs is /O=2 to /O=8.\r\n"},
      {" /X /o=44", "Bad switch /O=44: the number of outputs is /O=2 to /O=8.\r\n"},
      {" /X /O=", "Bad switch /O=: the number of outputs is /O=2 to /O=8.\r\n"},
      {" /X /O=A", "Bad switch /O=A: the number of outputs is /O=2 to /O=8.\r\n"},
      {" /X /O=04", "Bad switch /O=04: the number of outputs is /O=2 to /O=8.\r\n"},
      {" /O=4", "The switch /O=n needs /X (the extended command set).\r\n"},
      {" /XX /O=4", "The switch /O=n needs /X (the extended command set).\r\n"},
  };
  for (const auto& c : cases) {
    ResetPcModel();
    SetCommandTail(c.tail);
    UartInit();
    int code = -1;
    try {
      ParseSwitches();
    } catch (const TProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 2) << c.tail;
    EXPECT_EQ(PcModel.standardOutput, c.message) << c.tail;
  }
  SetExtendedMode(false, 0);
}

TEST(GlimrdKeys, ArrowsEnterAndEscAreTheSixDefaultKeys) {
  struct {
    uint16_t bios;
    uint8_t pad;
  } const cases[] = {{kLeft, kKeyLeft},   {kRight, kKeyRight}, {0x4BE0, kKeyLeft}, {kUp, kKeyUp},
                     {kDown, kKeyDown},   {kEnter, kKeyEnter}, {0xE00D, kKeyEnter}, {kEsc, kKeyEscape},
                     {0x1E41, 0},         {0x3B00, 0},         {0x4838, 0},        {0x0000, 0}};
  for (const auto& c : cases) EXPECT_EQ(KeypadKeyOf(c.bios), c.pad) << std::hex << c.bios;
}

TEST_F(GlimrdTest, WithXTheKeysReachTheHostAsPressedOrWhenPolled) {
  SetCommandTail(" /X");
  Key('S');
  Key(kUp);
  Key(kDown);
  Key(kLeft);
  Key(kRight);
  Key(kEnter);
  Key(kEsc);
  Passes(2);
  Check([] { EXPECT_EQ(FindUart(kCom1)->transmitted, (std::vector<uint8_t>{'C', 'D', 'A', 'B', 'E', 'F'})); });
  Bytes("\xFE" "O");
  Passes(4);
  Key(kEnter);
  Key(kUp);
  Passes(2);
  Check([] {
    EXPECT_EQ(FindUart(kCom1)->transmitted.size(), 6u);  // held, not sent
    FindUart(kCom1)->transmitted.clear();
  });
  Bytes("\xFE" "&" "\xFE" "&" "\xFE" "&");
  Passes(10);
  Check([] { EXPECT_EQ(FindUart(kCom1)->transmitted, (std::vector<uint8_t>{'E', 'C', 0})); });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  SetExtendedMode(false, 0);
}

TEST_F(GlimrdTest, WithoutXTheKeysSendNothingAndTheCommandsAreUnknown) {
  Key('S');
  Key(kUp);
  Key(kEnter);
  Key(kEsc);
  Bytes("\xFE" "6" "\x0C");
  Passes(6);
  Check([] {
    EXPECT_EQ(FindUart(kCom1)->transmitted, std::vector<uint8_t>{});
    EXPECT_EQ(LcdState.displayMemory[MemoryIndex(1, 1)], 0x0C);
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
}

TEST_F(GlimrdTest, BrightnessShowsInTheStatusBox) {
  SetCommandTail(" /X /O=2");
  Key('S');
  Bytes("\xFE\x99" "\x50" "\xFE" "W" "\x02" "\xFE" "W" "\x01");
  Passes(20);
  Check([] {
    EXPECT_EQ(TextRowString(2).substr(65, 13), "Backlight: 80");
    EXPECT_EQ(TextRowString(4).substr(65, 13), "GPO:       On");
    EXPECT_TRUE(ExtendedState.outputs[1]);
  });
  Key('S');
  Key(kCtrlQ);
  EXPECT_EQ(Run(), 0);
  SetExtendedMode(false, 0);
}

}  // namespace
