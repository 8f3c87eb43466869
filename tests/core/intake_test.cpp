/*
 * Feeds command streams to the intake a byte at a time and compares the results, the bytes still
 * waiting and the panel calls with fixed expectations. IntakeByte collects a command in pending
 * until its last byte arrives and then acts on it, so a test can look between two bytes as well as
 * after the last. Effects land in LcdState and CharGen, while panel calls gather in a log that
 * grows until it is cleared or taken, so a test empties it before the step it wants to see. The
 * last tests split the same work into AppendPending and ActOnPending.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/commands.h"
#include "core/extended.h"
#include "core/framing.h"
#include "core/intake.h"
#include "core/lcd_state.h"
#include "glyphs/fonts.h"
#include "tests/core/core_fixture.h"
#include "tests/support/case_name.h"

namespace {

using IntakeTest = CoreTest;

// --- Framing ------------------------------------------------------------------------------------

struct TFramingCase {
  char command;
  // Total bytes of the command, counting the 0xFE opener and the command byte. The glyph command N
  // takes 11: the opener, the letter, a slot and eight rows.
  uint8_t length;
  // What the last byte gives back: 5 for the reply to '7', 255 for the backlight, contrast and GPO
  // commands, and 0 for the others.
  uint8_t result;
};
class Framing : public CoreTest, public ::testing::WithParamInterface<TFramingCase> {};

// Each byte but the last has to return nothing and lengthen pending by one; the last has to empty
// pending. A length that is wrong by one fails in either direction: too short and an earlier byte
// already empties the buffer, too long and the last byte still waits.
TEST_P(Framing, WaitsForItsLastByteThenTheNextByteIsText) {
  const TFramingCase& t = GetParam();
  std::vector<uint8_t> command = {0xFE, static_cast<uint8_t>(t.command)};
  while (command.size() < t.length) command.push_back(1);
  for (size_t i = 0; i + 1 < command.size(); ++i) {
    ASSERT_EQ(IntakeByte(pending, command[i]), kIntakeNothing) << "byte " << i;
    ASSERT_EQ(pending.count, i + 1) << "byte " << i;
  }
  EXPECT_EQ(ResultCode(IntakeByte(pending, command.back())), t.result);
  EXPECT_EQ(pending.count, 0);
  // The cursor is read after the command because some commands move it: H and X send it to column
  // 1, row 1, and the text byte is then expected there.
  const uint8_t col = LcdState.cursorCol, row = LcdState.cursorRow;
  PanelCalls.clear();
  EXPECT_EQ(IntakeByte(pending, 'x'), kIntakeNothing);
  EXPECT_EQ(Cell(col, row), 'x');
  EXPECT_EQ(TakePanelCalls(), "hide cell " + std::to_string(col) + "," + std::to_string(row) + "=120");
}
INSTANTIATE_TEST_SUITE_P(
    AllCommands, Framing,
    ::testing::Values(TFramingCase{'#', 4, 0}, TFramingCase{'7', 2, 5}, TFramingCase{'=', 4, 0},
                      TFramingCase{'B', 3, 255}, TFramingCase{'C', 2, 0}, TFramingCase{'D', 2, 0},
                      TFramingCase{'F', 2, 255}, TFramingCase{'G', 4, 0}, TFramingCase{'H', 2, 0},
                      TFramingCase{'J', 2, 0}, TFramingCase{'K', 2, 0}, TFramingCase{'L', 2, 0},
                      TFramingCase{'M', 2, 0}, TFramingCase{'N', 11, 0}, TFramingCase{'P', 3, 255},
                      TFramingCase{'Q', 2, 0}, TFramingCase{'R', 2, 0}, TFramingCase{'S', 2, 0},
                      TFramingCase{'T', 2, 0}, TFramingCase{'V', 2, 255}, TFramingCase{'W', 2, 255},
                      TFramingCase{'X', 2, 0}, TFramingCase{'h', 2, 0}, TFramingCase{'n', 2, 0},
                      TFramingCase{'s', 2, 0}, TFramingCase{'v', 2, 0}, TFramingCase{'|', 6, 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a case name, so punctuation is
      // spelled out. '|' has to be caught before the last line, since its code is above 'a' and it
      // would get the "lower_" prefix.
      const char c = info.param.command;
      if (c == '#') return std::string("Hash");
      if (c == '=') return std::string("Equals");
      if (c == '|') return std::string("Bar");
      if (c == '7') return std::string("Seven");
      return std::string(c >= 'a' ? "lower_" : "") + c;
    });

// A second byte that names no command ends the pair at once: nothing waits, nothing is drawn, and
// the byte after it is text. The loop includes 0xFE itself, so an opener in second place is
// dropped as well and does not start a new command.
TEST_F(IntakeTest, UnassignedCommandBytesDropBothBytes) {
  const std::string assigned = "#7=BCDFGHJKLMNPQRSTVWXhnsv|";
  int unassigned = 0;
  for (int b = 0; b < 256; ++b) {
    // find looks for the char within the string's length, and the terminator is outside it, so
    // byte 0 counts as unassigned.
    if (assigned.find(static_cast<char>(b)) != std::string::npos) continue;
    ++unassigned;
    Place(4, 2);
    PanelCalls.clear();
    EXPECT_EQ(IntakeByte(pending, 0xFE), kIntakeNothing);
    EXPECT_EQ(IntakeByte(pending, static_cast<uint8_t>(b)), kIntakeNothing) << b;
    EXPECT_EQ(pending.count, 0) << b;
    EXPECT_EQ(TakePanelCalls(), "") << b;
    IntakeByte(pending, 'y');
    EXPECT_EQ(Cell(4, 2), 'y') << b;
  }
  EXPECT_EQ(unassigned, 256 - 27);
}

// The role the framing gives each byte (the decoder's lines and the web page's steps go by it) is what the
// intake does with it, in every command set: every command byte with arguments, text and the form feed
// around it, 0xFE as a command byte.
TEST_F(IntakeTest, TheFramingsRolesAreWhatTheIntakeDoes) {
  const std::pair<bool, uint8_t> sets[] = {{false, 0}, {true, 0}, {true, 4}};
  for (const auto& [extended, outputs] : sets) {
    SetExtendedMode(extended, outputs);
    const TCommandSet set = ExtendedState.commandSet;
    for (int c = 0; c < 256; ++c) {
      // Ten 1s follow the command byte, one more than the nine arguments of the longest standard
      // command, N. Shorter commands leave the rest as text, so the stream also tests the return
      // to text. In the standard set the pair 0xFE 0xFE near the end is an opener with 0xFE as its
      // command byte.
      const std::vector<uint8_t> stream = {'a', 0x0C, 0xFE, static_cast<uint8_t>(c), 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                           0xFE, 0xFE, 'b'};
      for (size_t i = 0; i < stream.size(); ++i) {
        const uint8_t before = pending.count;
        const TByteRole role = NextByteRole(pending.bytes, before, stream[i], set);
        IntakeByte(pending, stream[i]);
        // An opener leaves one byte waiting, an inside byte adds one, and each other role leaves
        // none. With 'G' the counts run 1, 2, 3, 0 for opener, letter, column and row.
        const uint8_t want = role == TByteRole::Opener ? 1 : role == TByteRole::Inside ? before + 1 : 0;
        ASSERT_EQ(pending.count, want) << "set " << int(set) << ", command " << c << ", byte " << i;
        // A form feed stands alone only in the extended set and only with nothing pending. When c
        // is 12 the same byte comes right after an opener, and there it must not be Single.
        ASSERT_EQ(role == TByteRole::Single, extended && before == 0 && stream[i] == 0x0C) << c << ", byte " << i;
        ASSERT_EQ(role == TByteRole::Last, before > 0 && pending.count == 0) << c << ", byte " << i;
      }
      pending = {};
    }
  }
  SetExtendedMode(false, 0);
}

// The decoder names commands from the same table the intake frames them with: one entry per byte, the
// letter is the byte, and the extended set keeps every standard command's length.
TEST(CommandTable, OneEntryPerByteAndTheExtendedSetKeepsTheStandardLengths) {
  int standard = 0;
  for (uint8_t i = 0; i < kCommandCount; ++i) {
    const TCommandInfo& info = kCommandTable[i];
    // Comparing addresses, not contents, also finds a byte entered twice: the lookup can return
    // only one of the two entries, and the other fails.
    EXPECT_EQ(FindCommandInfo(info.byte), &info) << int(info.byte);
    const bool printable = info.byte >= 0x21 && info.byte < 0x7F;
    EXPECT_EQ(info.letter, printable ? static_cast<char>(info.byte) : 0) << int(info.byte);
    EXPECT_NE(info.extendedLength, 0) << int(info.byte);
    EXPECT_GE(info.numberedLength, info.extendedLength) << int(info.byte);
    EXPECT_LE(info.replyBytes, kMaxReplyBytes);
    if (info.length == 0) continue;
    ++standard;
    EXPECT_EQ(info.extendedLength, info.length) << int(info.byte);
  }
  EXPECT_EQ(standard, 27);
  EXPECT_EQ(FindCommandInfo(0xFE), nullptr);
}

TEST_F(IntakeTest, OpenerAloneWaits) {
  EXPECT_EQ(IntakeByte(pending, 0xFE), kIntakeNothing);
  EXPECT_EQ(Pending(), Bytes({0xFE}));
  EXPECT_EQ(TakePanelCalls(), "");
}

TEST_F(IntakeTest, CommandSplitAcrossBytesMovesOnlyWhenComplete) {
  Place(9, 3);
  Feed(Bytes({0xFE, 'G', 5}));
  EXPECT_EQ(LcdState.cursorCol, 9);
  EXPECT_EQ(Pending(), Bytes({0xFE, 'G', 5}));
  EXPECT_EQ(TakePanelCalls(), "");
  Feed(Bytes({2}));
  EXPECT_EQ(LcdState.cursorCol, 5);
  EXPECT_EQ(LcdState.cursorRow, 2);
  EXPECT_EQ(TakePanelCalls(), "hide");
}

TEST_F(IntakeTest, ArgumentsMayBeAnyByte) {
  // The second 0xFE is the contrast value 254. An opener counts as one only when nothing is
  // pending, so data can hold it without an escape.
  EXPECT_EQ(Feed(Bytes({0xFE, 'P', 0xFE})), Bytes({0, 0, 255}));
  EXPECT_EQ(LcdState.contrast, 254);
  EXPECT_STREQ(LcdState.contrastText, "254");
  // 0x41 while a bar waits for its length is the length 65, not text.
  Feed(Bytes({0xFE, '|', 3, 1, 0, 0x41}));
  // At five dots a cell, 65 dots fill 13 cells, columns 3 to 15, with code 255, and nothing is
  // left over for column 16.
  for (uint8_t c = 3; c <= 15; ++c) EXPECT_EQ(Cell(c, 1), 255) << int(c);
  EXPECT_EQ(Cell(16, 1), ' ');
  EXPECT_EQ(pending.count, 0);
  // A glyph row may be 254 (its high bits are ignored) and a slot may be the opener.
  Feed(Bytes({0xFE, 'N', 0, 0xFE, 0xFF, 0xE0, 0, 0, 0, 0, 0x1F}));
  // Only the low five bits count, and each becomes two dots starting at the top bit: 0xFE keeps
  // 11110, which gives 1111 1111 0000 0000, or 0xFF00.
  EXPECT_EQ(CharGen[0].rows[0], 0xFF00);
  EXPECT_EQ(CharGen[0].rows[1], 0xFFC0);
  EXPECT_EQ(CharGen[0].rows[2], 0x0000);
  EXPECT_EQ(CharGen[0].rows[7], 0xFFC0);
}

TEST_F(IntakeTest, SevenRepliesFiveAndChangesNothing) {
  TLcdState before = LcdState;
  EXPECT_EQ(Feed(Bytes({0xFE, '7'})), Bytes({0, 5}));
  EXPECT_EQ(std::memcmp(&before, &LcdState, sizeof before), 0);
  EXPECT_EQ(TakePanelCalls(), "");
}

TEST_F(IntakeTest, BacklightOnWaitsForItsIgnoredByte) {
  Feed(Bytes({0xFE, 'F'}));
  EXPECT_STREQ(LcdState.backlightText, "Off");
  EXPECT_EQ(Feed(Bytes({0xFE, 'B'})), Bytes({0, 0}));
  EXPECT_FALSE(LcdState.backlight);
  EXPECT_EQ(Feed(Bytes({0x00})), Bytes({255}));
  EXPECT_TRUE(LcdState.backlight);
  EXPECT_STREQ(LcdState.backlightText, " On");
}

// --- What the panel calls achieve ----------------------------------------------------------------

// After every byte the panel, as the calls leave it, shows display memory; a cursor that moves or loses
// a style was taken off the panel first, where it stood and as it was drawn (or the glass was painted
// over it); user glyphs that changed
// were followed by a repaint. Checked byte by byte with both cursor styles on.
struct TPanelCase {
  const char* name;
  uint8_t rows;
  std::vector<uint8_t> input;
};
void PrintTo(const TPanelCase& c, std::ostream* os) { *os << c.name; }
class PanelFollowsTheModule : public CoreTest, public ::testing::WithParamInterface<TPanelCase> {};

TEST_P(PanelFollowsTheModule, ShowsMemoryAndTakesTheCursorOffBeforeItChanges) {
  Start(20, GetParam().rows);
  LcdState.underlineCursor = LcdState.blockCursor = true;
  Place(3, 2);
  uint8_t shown[kMemorySize];
  // shown is a model of the panel. It starts equal to display memory and from here on changes only
  // through the logged calls.
  std::memcpy(shown, LcdState.displayMemory, sizeof shown);
  const std::vector<uint8_t>& input = GetParam().input;
  for (size_t i = 0; i < input.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "byte " << i);
    const TLcdState before = LcdState;
    TGlyph glyphsBefore[8];
    std::memcpy(glyphsBefore, CharGen, sizeof glyphsBefore);
    PanelLog.clear();
    IntakeByte(pending, input[i]);
    bool hiddenAsDrawn = false;
    bool repainted = false;
    for (const TPanelCall& call : PanelLog) {
      switch (call.kind) {
        case TPanelCall::Cell: shown[MemoryIndex(call.col, call.row)] = call.code; break;
        case TPanelCall::Glass:  // bare glass everywhere: the cursor is gone too
          std::memset(shown, ' ', sizeof shown);
          hiddenAsDrawn = true;
          break;
        case TPanelCall::Redraw:
          std::memcpy(shown, LcdState.displayMemory, sizeof shown);
          // userGlyphs holds the glyphs as they were at the call. Comparing them with CharGen
          // after the byte means a repaint that came before the change does not count.
          repainted = std::memcmp(call.userGlyphs, CharGen, sizeof call.userGlyphs) == 0;
          break;
        case TPanelCall::Hide:
          // One matching hide is enough, and later hides elsewhere do not undo it. Position and
          // both styles have to match the state before the byte.
          hiddenAsDrawn = hiddenAsDrawn || (call.col == before.cursorCol && call.row == before.cursorRow &&
                                            call.underline == before.underlineCursor && call.block == before.blockCursor);
          break;
        case TPanelCall::Step: ADD_FAILURE() << "the intake never steps the blink"; break;
      }
    }
    for (uint8_t r = 1; r <= LcdState.rows; ++r)
      for (uint8_t c = 1; c <= LcdState.columns; ++c)
        ASSERT_EQ(shown[MemoryIndex(c, r)], LcdState.displayMemory[MemoryIndex(c, r)]) << "cell " << int(c) << "," << int(r);
    const bool moved = LcdState.cursorCol != before.cursorCol || LcdState.cursorRow != before.cursorRow;
    const bool styleOff = (before.underlineCursor && !LcdState.underlineCursor) || (before.blockCursor && !LcdState.blockCursor);
    if (moved || styleOff) {
      EXPECT_TRUE(hiddenAsDrawn) << (moved ? "moved" : "a style went off") << " without a hide";
    }
    if (std::memcmp(glyphsBefore, CharGen, sizeof glyphsBefore) != 0) {
      EXPECT_TRUE(repainted) << "the user glyphs changed without a repaint after it";
    }
  }
}
INSTANTIATE_TEST_SUITE_P(
    Commands, PanelFollowsTheModule,
    ::testing::Values(
        TPanelCase{"Text", 4, Bytes({'a', 'b', 0x03, 0xFF})},
        TPanelCase{"TextWrapsThroughEveryRow", 4, std::vector<uint8_t>(80, 'w')},
        TPanelCase{"TextScrolls", 4, [] {
                     // Scrolling and wrapping are turned on and the cursor is sent to 1,1, so that
                     // 100 letters fill the 80 cells, scroll once at the 80th and once more at the
                     // 100th.
                     std::vector<uint8_t> s = Bytes({0xFE, 'Q', 0xFE, 'C', 0xFE, 'G', 1, 1});
                     for (int i = 0; i < 100; ++i) s.push_back(static_cast<uint8_t>('A' + i % 26));
                     return s;
                   }()},
        TPanelCase{"Digit", 4, Bytes({0xFE, '#', 1, 3, 0xFE, '#', 19, 8})},
        TPanelCase{"DigitOnTwoRows", 2, Bytes({0xFE, '#', 1, 3})},
        TPanelCase{"VBar", 2, Bytes({0xFE, '=', 5, 9, 0xFE, '=', 20, 200})},
        TPanelCase{"HBar", 4, Bytes({0xFE, '|', 1, 2, 0, 12, 0xFE, '|', 10, 3, 1, 7})},
        TPanelCase{"Goto", 4, Bytes({0xFE, 'G', 1, 1, 0xFE, 'G', 40, 9})},
        TPanelCase{"HomeBackForward", 4, Bytes({0xFE, 'H', 0xFE, 'L', 0xFE, 'M', 0xFE, 'M'})},
        TPanelCase{"UnderlineOff", 4, Bytes({0xFE, 'K'})},
        TPanelCase{"BlockOff", 4, Bytes({0xFE, 'T'})},
        TPanelCase{"CursorsOnAgain", 4, Bytes({0xFE, 'K', 0xFE, 'T', 0xFE, 'J', 0xFE, 'S', 'x'})},
        TPanelCase{"Clear", 4, Bytes({'a', 0xFE, 'X', 'b'})},
        TPanelCase{"Modes", 4, Bytes({0xFE, 'C', 0xFE, 'D', 0xFE, 'Q', 0xFE, 'R'})},
        TPanelCase{"Status", 4, Bytes({0xFE, 'B', 0, 0xFE, 'F', 0xFE, 'P', 9, 0xFE, 'V', 0xFE, 'W'})},
        TPanelCase{"DefineAShownGlyph", 4, Bytes({0x01, 0xFE, 'N', 1, 1, 2, 3, 4, 5, 6, 7, 8})},
        TPanelCase{"DefineGlyphBadSlot", 4, Bytes({0xFE, 'N', 9, 1, 2, 3, 4, 5, 6, 7, 8})},
        TPanelCase{"Presets", 4, Bytes({0x00, 0x05, 0xFE, 'h', 0xFE, 'n', 0xFE, 's', 0xFE, 'v'})},
        TPanelCase{"Reply", 4, Bytes({0xFE, '7'})}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Effects --------------------------------------------------------------------------------------

struct TFlagCase {
  char command;
  bool TLcdState::*field;
  bool value;
};
class FlagCommand : public CoreTest, public ::testing::WithParamInterface<TFlagCase> {};

TEST_P(FlagCommand, SetsItsFlagOnly) {
  const TFlagCase& t = GetParam();
  LcdState.*t.field = !t.value;
  TLcdState expected = LcdState;
  expected.*t.field = t.value;
  // Feed sends just two bytes here, which is why 'B' is not among the cases: it would still be
  // waiting for its third.
  Feed(Bytes({0xFE, t.command}));
  // The status texts follow their flag; compare them apart from the record.
  std::memcpy(expected.backlightText, LcdState.backlightText, 4);
  std::memcpy(expected.gpoText, LcdState.gpoText, 4);
  EXPECT_EQ(std::memcmp(&expected, &LcdState, sizeof expected), 0);
}
INSTANTIATE_TEST_SUITE_P(
    AllFlags, FlagCommand,
    ::testing::Values(TFlagCase{'C', &TLcdState::lineWrap, true}, TFlagCase{'D', &TLcdState::lineWrap, false},
                      TFlagCase{'Q', &TLcdState::autoScroll, true},
                      TFlagCase{'R', &TLcdState::autoScroll, false},
                      TFlagCase{'J', &TLcdState::underlineCursor, true},
                      TFlagCase{'K', &TLcdState::underlineCursor, false},
                      TFlagCase{'S', &TLcdState::blockCursor, true},
                      TFlagCase{'T', &TLcdState::blockCursor, false},
                      TFlagCase{'F', &TLcdState::backlight, false}, TFlagCase{'W', &TLcdState::gpo, true},
                      TFlagCase{'V', &TLcdState::gpo, false}),
    [](const auto& info) { return glimr_test::ByteName(info.param.command) + (info.param.value ? "_on" : "_off"); });

TEST_F(IntakeTest, StatusTextsFollowTheirCommands) {
  Feed(Bytes({0xFE, 'W', 0xFE, 'F', 0xFE, 'P', 5}));
  EXPECT_STREQ(LcdState.gpoText, " On");
  EXPECT_STREQ(LcdState.backlightText, "Off");
  EXPECT_STREQ(LcdState.contrastText, "  5");
  Feed(Bytes({0xFE, 'V', 0xFE, 'B', 7, 0xFE, 'P', 255}));
  EXPECT_STREQ(LcdState.gpoText, "Off");
  EXPECT_STREQ(LcdState.backlightText, " On");
  EXPECT_STREQ(LcdState.contrastText, "255");
}

struct TGotoCase {
  uint8_t columns, rows, col, row, toCol, toRow;
};
class Goto : public CoreTest, public ::testing::WithParamInterface<TGotoCase> {};

// The two coordinates are judged apart: on 20 by 4, column 20 with row 5 gives 20,1, while column
// 21 with row 9 gives 1,1. The limit is the geometry in use, not the size of memory, so column 17
// is bad on 16 columns though memory has room for 40.
TEST_P(Goto, ReplacesEachBadCoordinateByOne) {
  const TGotoCase& t = GetParam();
  Start(t.columns, t.rows);
  // Starting at 2,2 tells a coordinate replaced by 1 from a cursor that never moved.
  Place(2, 2);
  Feed(Bytes({0xFE, 'G', t.col, t.row}));
  EXPECT_EQ(LcdState.cursorCol, t.toCol);
  EXPECT_EQ(LcdState.cursorRow, t.toRow);
}
INSTANTIATE_TEST_SUITE_P(Positions, Goto,
                         ::testing::Values(TGotoCase{20, 4, 5, 2, 5, 2}, TGotoCase{20, 4, 0, 3, 1, 3},
                                           TGotoCase{20, 4, 21, 9, 1, 1}, TGotoCase{20, 4, 20, 4, 20, 4},
                                           TGotoCase{20, 4, 20, 5, 20, 1}, TGotoCase{20, 4, 7, 0, 7, 1},
                                           TGotoCase{16, 2, 17, 2, 1, 2}, TGotoCase{16, 2, 16, 3, 16, 1},
                                           TGotoCase{40, 2, 40, 2, 40, 2}, TGotoCase{40, 4, 41, 4, 1, 4},
                                           TGotoCase{20, 4, 0xFE, 0xFE, 1, 1}),
    [](const auto& info) {
      const TGotoCase& t = info.param;
      return std::to_string(t.columns) + "x" + std::to_string(t.rows) + "_at_" + std::to_string(t.col) + "_" +
             std::to_string(t.row);
    });

// H leaves the text in place and X erases it; both end at 1,1. ClearDisplay by itself does not
// move the cursor, so X has to do that separately.
TEST_F(IntakeTest, HomeAndClear) {
  Feed(Bytes({'a', 'b', 0xFE, 'G', 7, 3, 0xFE, 'H'}));
  EXPECT_EQ(LcdState.cursorCol, 1);
  EXPECT_EQ(LcdState.cursorRow, 1);
  EXPECT_EQ(Cell(1, 1), 'a');
  Feed(Bytes({0xFE, 'G', 7, 3, 0xFE, 'X'}));
  EXPECT_EQ(LcdState.cursorCol, 1);
  EXPECT_EQ(LcdState.cursorRow, 1);
  EXPECT_EQ(Cell(1, 1), ' ');
  EXPECT_EQ(Cell(2, 1), ' ');
}

// On two rows the command order is 1, 2 and on four rows it is 1, 3, 2, 4, so going back from 1,3
// ends in row 1 and going back from 1,1 ends in row 4.
TEST_F(IntakeTest, ForwardAndBackUseTheCommandRowOrder) {
  Start(20, 2);
  Place(20, 2);
  Feed(Bytes({0xFE, 'M'}));  // text with lineWrap clear would have stayed on row 2
  EXPECT_EQ(LcdState.cursorCol, 1);
  EXPECT_EQ(LcdState.cursorRow, 1);
  Start(40, 4);
  Feed(Bytes({0xFE, 'L'}));
  EXPECT_EQ(LcdState.cursorCol, 40);
  EXPECT_EQ(LcdState.cursorRow, 4);
  Place(1, 3);
  Feed(Bytes({0xFE, 'L'}));
  EXPECT_EQ(LcdState.cursorCol, 40);
  EXPECT_EQ(LcdState.cursorRow, 1);
}

// --- Glyph commands -------------------------------------------------------------------------------

TEST_F(IntakeTest, DefineGlyphConvertsRowsToDoubledDots) {
  Feed(Bytes({0xFE, 'N', 2, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00}));
  // 0x11 is 10001. Doubling each dot gives 11 00 00 00 11, and six zero bits fill the row on the
  // right: 0xC0C0.
  const TGlyphRow expected[8] = {0xFFC0, 0xC0C0, 0xC0C0, 0xC0C0, 0xC0C0, 0xC0C0, 0xFFC0, 0x0000};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(CharGen[2].rows[r], expected[r]) << r;
  Feed(Bytes({0xFE, 'N', 7, 0x10, 0x08, 0x04, 0x02, 0x01, 0x15, 0x0A, 0xE0}));
  const TGlyphRow single[8] = {0xC000, 0x3000, 0x0C00, 0x0300, 0x00C0, 0xCCC0, 0x3300, 0x0000};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(CharGen[7].rows[r], single[r]) << r;
}

// A bad slot still has its full length: the nine bytes after the letter are consumed, so the rows
// do not spill into the text. The redraw is sent even though no glyph changed.
TEST_F(IntakeTest, DefineGlyphWithSlotEightOrMoreChangesNothingButConsumesElevenBytes) {
  for (uint8_t slot : {8, 9, 0xFE, 0xFF}) {
    // All 256 glyphs are kept, not just the eight user slots, so that a write at index 8, 9, 254
    // or 255 is noticed.
    TGlyph before[256];
    std::memcpy(before, CharGen, sizeof before);
    PanelCalls.clear();
    Feed(Bytes({0xFE, 'N', slot, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}));
    EXPECT_EQ(std::memcmp(before, CharGen, sizeof before), 0) << int(slot);
    EXPECT_EQ(pending.count, 0);
    EXPECT_EQ(TakePanelCalls(), "redraw");
  }
  Place(1, 1);
  Feed(Bytes({'k'}));
  EXPECT_EQ(Cell(1, 1), 'k');
}

TEST_F(IntakeTest, PresetCommandsLoadTheirSets) {
  TGlyph bigDigits[8];
  std::memcpy(bigDigits, CharGen, sizeof bigDigits);
  Feed(Bytes({0xFE, 'h'}));
  EXPECT_EQ(CharGen[0].rows[0], 0xC000);  // one dot from the left
  EXPECT_EQ(CharGen[3].rows[7], 0xFF00);  // four dots from the left
  EXPECT_EQ(CharGen[4].rows[3], 0x00C0);  // one dot from the right
  EXPECT_EQ(CharGen[7].rows[0], 0x3FC0);  // four dots from the right
  Feed(Bytes({0xFE, 's'}));
  EXPECT_EQ(CharGen[0].rows[0], 0x3F00);  // the three middle dots, all rows
  EXPECT_EQ(CharGen[1].rows[6], 0x0000);
  EXPECT_EQ(CharGen[1].rows[7], 0x3F00);
  Feed(Bytes({0xFE, 'v'}));
  EXPECT_EQ(CharGen[0].rows[0], 0xFFC0);
  EXPECT_EQ(CharGen[7].rows[0], 0x0000);
  EXPECT_EQ(CharGen[7].rows[1], 0xFFC0);
  // 'n' comes last, after the other three sets have replaced the slots, so the match cannot be a
  // leftover.
  Feed(Bytes({0xFE, 'n'}));
  EXPECT_EQ(std::memcmp(bigDigits, CharGen, sizeof bigDigits), 0);
}

// --- The DOS loop: append and act in separate steps ----------------------------------------------

TEST_F(IntakeTest, ActingAgainOnAWaitingCommand) {
  EXPECT_EQ(ActOnPending(pending), kIntakeNothing);  // nothing pending: nothing happens
  AppendPending(pending, 0xFE);
  AppendPending(pending, '=');
  // A caller that acts on each pass meets the same unfinished command several times. A waiting '='
  // hides the cursor on each of the three passes but draws nothing and keeps its bytes, whereas
  // the waiting 'G' below makes no panel call at all.
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(ActOnPending(pending), kIntakeNothing);
  EXPECT_EQ(TakePanelCalls(), "hide hide hide");
  EXPECT_EQ(Pending(), Bytes({0xFE, '='}));

  pending = {};
  AppendPending(pending, 0xFE);
  AppendPending(pending, 'G');
  AppendPending(pending, 3);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(ActOnPending(pending), kIntakeNothing);
  EXPECT_EQ(TakePanelCalls(), "");

  pending = {};
  AppendPending(pending, 'q');
  Place(2, 2);
  EXPECT_EQ(ActOnPending(pending), kIntakeNothing);
  EXPECT_EQ(Cell(2, 2), 'q');
  EXPECT_EQ(pending.count, 0);
}

TEST_F(IntakeTest, AppendingToAFullBufferDropsTheByte) {
  // An opener and 13 times 'N', more than the buffer holds. The slot byte is 'N' too, which is 78
  // and outside 0 to 7, so acting on the command defines no glyph.
  for (int i = 0; i < 14; ++i) AppendPending(pending, i == 0 ? 0xFE : 'N');
  EXPECT_EQ(pending.count, kLongestCommand);
  EXPECT_EQ(ActOnPending(pending), kIntakeNothing);
  EXPECT_EQ(pending.count, 0);
}

}  // namespace
