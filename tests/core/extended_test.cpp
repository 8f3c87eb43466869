// The extended command set (an option) against the standard one, and the keypad model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "tests/core/core_fixture.h"

namespace {

// 255 lies outside 2 to 8, so SetExtendedMode leaves the output commands unnumbered.
constexpr uint8_t kOff = 0xFF;  // outputs value meaning "no --outputs"

// One stream fed once with the extended mode on and once with it off. Row 1 is compared over its first
// six cells (32 is blank).
struct TStreamCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t outputs;
  std::vector<uint8_t> replies;  // extended mode
  // Checked for the extended run only; the standard run is compared by its replies and its row.
  unsigned statusChanges;
  std::vector<uint8_t> row1;
  // Both texts are the ones expected after the extended run.
  const char* backlightText;
  const char* gpoText;
  std::vector<uint8_t> defaultReplies;  // the standard set
  std::vector<uint8_t> defaultRow1;
};

class ExtendedStream : public CoreTest, public ::testing::WithParamInterface<TStreamCase> {
 protected:
  struct TRun {
    std::vector<uint8_t> replies;
    unsigned statusChanges = 0;
    std::vector<uint8_t> row1;
  };
  // Start comes first because it switches the extended mode off and resets the options; the mode
  // chosen after it applies from the first byte.
  TRun Run(bool extended) {
    Start(20, 4);
    SetExtendedMode(extended, GetParam().outputs);
    TRun run;
    for (const TIntakeResult& r : FeedResults(GetParam().bytes)) {
      // The flag adds 0 or 1, so this counts the results that reported a change, not the values
      // changed.
      run.statusChanges += r.statusChanged;
      run.replies.insert(run.replies.end(), r.reply, r.reply + r.replyCount);
    }
    for (uint8_t c = 1; c <= 6; ++c) run.row1.push_back(Cell(c, 1));
    // Holds in both modes, so a case's bytes must not end inside a command of either set.
    EXPECT_EQ(pending.count, 0) << "a command is still waiting";
    return run;
  }
};

TEST_P(ExtendedStream, ExtendedModeTakesItAndTheDefaultModeStaysStandard) {
  const TStreamCase& t = GetParam();
  const TRun ext = Run(true);
  EXPECT_EQ(ext.replies, t.replies);
  EXPECT_EQ(ext.statusChanges, t.statusChanges);
  EXPECT_EQ(ext.row1, t.row1);
  // The texts are read here because the second Run starts the module again and overwrites them.
  EXPECT_STREQ(LcdState.backlightText, t.backlightText);
  EXPECT_STREQ(LcdState.gpoText, t.gpoText);

  const TRun plain = Run(false);
  EXPECT_EQ(plain.replies, t.defaultReplies);
  EXPECT_EQ(plain.row1, t.defaultRow1);
}

const std::vector<uint8_t> kBlank = {32, 32, 32, 32, 32, 32};

// Where the standard set doesn't know a command, it drops FE and the command byte and draws the
// parameters as characters: FE 99 80 sets the brightness to 128 in the extended set but leaves 80
// in the first cell in the standard one. With numbered outputs, FE 57 takes a number that the
// standard set would draw, which is why 3, 1, 3 appear in the default row. In the first case the
// cursor is already on row 2 when 0C arrives, so the default row 1 keeps just "ab".
INSTANTIATE_TEST_SUITE_P(
    Commands, ExtendedStream,
    ::testing::Values(
        TStreamCase{"FormFeedClearsAndHomes", Bytes({'a', 'b', 0xFE, 'G', 3, 2, 0x0C, 'c'}), kOff, {}, 0,
                    Bytes({'c', 32, 32, 32, 32, 32}), " On", "Off", {}, Bytes({'a', 'b', 32, 32, 32, 32})},
        TStreamCase{"Brightness", Bytes({0xFE, 0x99, 0x80}), kOff, {}, 1, kBlank, "128", "Off", {},
                    Bytes({0x80, 32, 32, 32, 32, 32})},
        TStreamCase{"BrightnessShortNumber", Bytes({0xFE, 0x99, 7}), kOff, {}, 1, kBlank, "  7", "Off", {},
                    Bytes({7, 32, 32, 32, 32, 32})},
        TStreamCase{"BrightnessZeroIsOff", Bytes({0xFE, 0x99, 0}), kOff, {}, 1, kBlank, "Off", "Off", {},
                    Bytes({0, 32, 32, 32, 32, 32})},
        TStreamCase{"BacklightOnAfterBrightness", Bytes({0xFE, 0x99, 40, 0xFE, 'B', 0}), kOff, {}, 2, kBlank,
                    " On", "Off", {}, Bytes({40, 32, 32, 32, 32, 32})},
        TStreamCase{"OutputPwm", Bytes({0xFE, 0xC0, 2, 200}), kOff, {}, 0, kBlank, " On", "Off", {},
                    Bytes({2, 200, 32, 32, 32, 32})},
        TStreamCase{"NumberedOutputs", Bytes({0xFE, 'W', 3, 0xFE, 'W', 1, 0xFE, 'V', 3}), 4, {}, 3, kBlank,
                    " On", " On", {}, Bytes({3, 1, 3, 32, 32, 32})},
        TStreamCase{"NumberedOutputOutOfRange", Bytes({0xFE, 'W', 5, 0xFE, 'W', 0}), 4, {}, 2, kBlank, " On",
                    "Off", {}, Bytes({5, 0, 32, 32, 32, 32})},
        // Older hosts: FE 56 without a number, then the form feed.
        TStreamCase{"UnnumberedOutputThenFormFeed", Bytes({'x', 0xFE, 'W', 0xFE, 'V', 0x0C, 'y'}), kOff, {}, 2,
                    Bytes({'y', 32, 32, 32, 32, 32}), " On", "Off", {}, Bytes({'x', 0x0C, 'y', 32, 32, 32})},
        TStreamCase{"FirmwareVersion", Bytes({0xFE, '6', 'k'}), kOff, {kFirmwareVersion}, 0,
                    Bytes({'k', 32, 32, 32, 32, 32}), " On", "Off", {}, Bytes({'k', 32, 32, 32, 32, 32})},
        TStreamCase{"SerialNumber", Bytes({0xFE, '5'}), kOff, {kSerialNumber[0], kSerialNumber[1]}, 0, kBlank,
                    " On", "Off", {}, kBlank},
        TStreamCase{"PollWithNoKeyRepliesZero", Bytes({0xFE, '&'}), kOff, {0}, 0, kBlank, " On", "Off", {},
                    kBlank},
        TStreamCase{"KeypadSetUpDrawsNothing",
                    Bytes({0xFE, 'O', 0xFE, 'U', 8, 0xFE, '~', 1, 0xFE, 'E', 0xFE, 'A'}), kOff, {}, 0, kBlank,
                    " On", "Off", {}, Bytes({8, 1, 32, 32, 32, 32})},
        TStreamCase{"UnassignedStillDropped", Bytes({0xFE, 0x30, 'z', 0xFE, 0xFE, 'w'}), kOff, {}, 0,
                    Bytes({'z', 'w', 32, 32, 32, 32}), " On", "Off", {}, Bytes({'z', 'w', 32, 32, 32, 32})},
        TStreamCase{"StandardCommandsUnchanged", Bytes({0xFE, '7', 0xFE, 'P', 9, 0xFE, 'F', 'q'}), 3, {5}, 2,
                    Bytes({'q', 32, 32, 32, 32, 32}), "Off", "Off", {5}, Bytes({'q', 32, 32, 32, 32, 32})}),
    [](const auto& info) { return std::string(info.param.name); });

using ExtendedTest = CoreTest;

// Output numbers in the commands start at 1 and the arrays at 0, so output 8 is entry 7. The last
// command names output 9, and its value 1 must not show up in any entry.
TEST_F(ExtendedTest, OutputsAndPwmAreKeptPerOutputAndAStartClearsThem) {
  SetExtendedMode(true, 8);
  Feed(Bytes({0xFE, 'W', 8, 0xFE, 'W', 2, 0xFE, 0xC0, 8, 77, 0xFE, 0xC0, 1, 5, 0xFE, 0xC0, 9, 1}));
  const bool on[kMaxOutputs] = {false, true, false, false, false, false, false, true};
  const uint8_t pwm[kMaxOutputs] = {5, 0, 0, 0, 0, 0, 0, 77};
  for (uint8_t n = 0; n < kMaxOutputs; ++n) {
    EXPECT_EQ(ExtendedState.outputs[n], on[n]) << "output " << n + 1;
    EXPECT_EQ(ExtendedState.pwm[n], pwm[n]) << "output " << n + 1;
  }
  // Outputs 2 and 8 are on, yet the standard output flag stays off: it does not stand for "some
  // output is on".
  EXPECT_FALSE(LcdState.gpo);

  // The reset clears the outputs and their PWM values and puts the brightness at 255, but the
  // chosen mode survives.
  ResetModule();
  EXPECT_TRUE(ExtendedModeOn());
  EXPECT_EQ(ExtendedState.brightness, 255);
  for (uint8_t n = 0; n < kMaxOutputs; ++n) EXPECT_FALSE(ExtendedState.outputs[n] || ExtendedState.pwm[n]);
}

TEST_F(ExtendedTest, OutputsOutsideTwoToEightLeaveTheOutputCommandsUnnumbered) {
  // 1 and 9 are the values just outside the accepted range, 0 and 255 the ends of the type. All of
  // them still switch the extended set on, only without numbers.
  for (uint8_t outputs : {0, 1, 9, 255}) {
    SetExtendedMode(true, outputs);
    EXPECT_EQ(ExtendedState.commandSet, TCommandSet::Extended) << int(outputs);
  }
  // A valid output count does not switch the extended set on by itself.
  SetExtendedMode(false, 4);
  EXPECT_EQ(ExtendedState.commandSet, TCommandSet::Standard);
}

TEST_F(ExtendedTest, FormFeedDoesWhatClearDoes) {
  SetExtendedMode(true, 0);
  Place(5, 3);
  // Emptied so that the string below holds only what the form feed asked of the panel.
  PanelCalls.clear();
  Feed(Bytes({0x0C}));
  EXPECT_EQ(TakePanelCalls(), "glass");
  EXPECT_EQ(LcdState.cursorCol, 1);
  EXPECT_EQ(LcdState.cursorRow, 1);
}

// --- Keypad ---------------------------------------------------------------------------------------

// What each key sends, as the keypad is laid out: rows top to bottom, columns left to right; and the
// six keys hosts map by default.
TEST(KeypadKeys, EachKeySendsItsLetterOfTheMatrix) {
  const char* const kMatrix[kKeypadRows] = {"ABCDE", "FGHIJ", "KLMNO", "PQRST", "UVWXY"};
  // Rows and columns count from 1, so row 2, column 3 is kMatrix[1][2], 'H'.
  for (uint8_t row = 1; row <= kKeypadRows; ++row)
    for (uint8_t col = 1; col <= kKeypadColumns; ++col)
      EXPECT_EQ(KeypadMatrixKey(row, col), kMatrix[row - 1][col - 1]) << int(row) << "," << int(col);
  const struct {
    const char* name;
    uint8_t key;
    char sent;
  } defaults[] = {{"Left", kKeyLeft, 'A'}, {"Right", kKeyRight, 'B'}, {"Up", kKeyUp, 'C'},
                  {"Down", kKeyDown, 'D'}, {"Enter", kKeyEnter, 'E'}, {"Escape", kKeyEscape, 'F'}};
  for (const auto& d : defaults) EXPECT_EQ(d.key, d.sent) << d.name;
}

TEST_F(ExtendedTest, KeysGoOutAsPressedUntilTheHostAsksToHoldThem) {
  SetExtendedMode(true, 0);
  // True means the key is to be sent at once; false means it was not, whether it was held or lost.
  EXPECT_TRUE(PressKey(kKeyUp));
  EXPECT_EQ(KeypadState.heldCount, 0);

  Feed(Bytes({0xFE, 'O'}));
  EXPECT_FALSE(PressKey(kKeyUp));
  EXPECT_FALSE(PressKey(kKeyEnter));
  // Uses the full results, since Feed's one-byte codes would show a reply of 0 and no reply as the
  // same value.
  std::vector<uint8_t> polled;
  for (const TIntakeResult& r : FeedResults(Bytes({0xFE, '&', 0xFE, '&', 0xFE, '&'})))
    polled.insert(polled.end(), r.reply, r.reply + r.replyCount);
  // Held keys come out oldest first, and each poll removes one; the third finds nothing left and
  // still answers, with 0.
  EXPECT_EQ(polled, Bytes({kKeyUp, kKeyEnter, 0}));

  Feed(Bytes({0xFE, 'A'}));
  EXPECT_TRUE(PressKey(kKeyDown));
}

// PressKey returns false for the lost key too, so only lostKeys shows the difference. The keys run
// along the matrix rows: k = 0 is row 1, column 1, 'A'; k = 9 is row 2, column 5, 'J'; k = 10 is
// row 3, column 1, 'K', which finds no room.
TEST_F(ExtendedTest, TenKeysAreHeldTheEleventhIsLostAndClearEmptiesThem) {
  SetExtendedMode(true, 0);
  Feed(Bytes({0xFE, 'O'}));
  for (uint8_t k = 0; k < 11; ++k) EXPECT_FALSE(PressKey(KeypadMatrixKey(1 + k / 5, 1 + k % 5)));
  EXPECT_EQ(KeypadState.heldCount, kHeldKeyRoom);
  EXPECT_EQ(KeypadState.lostKeys, 1);
  // A full buffer refuses the new key and keeps the old ones, so the first two polls still give
  // 'A' and 'B'.
  EXPECT_EQ(PollKey(), 'A');
  EXPECT_EQ(PollKey(), 'B');
  // Eight keys are still held at this point, so the 0 below comes from the clear command and not
  // from polling them all.
  Feed(Bytes({0xFE, 'E'}));
  EXPECT_EQ(PollKey(), 0);

  PressKey('C');
  ResetModule();  // a new start: send as pressed, nothing held
  EXPECT_EQ(KeypadState.mode, TKeypadMode::SendAsPressed);
  EXPECT_EQ(PollKey(), 0);
}

TEST_F(ExtendedTest, DebounceAndAutoRepeatAreKept) {
  SetExtendedMode(true, 0);
  Feed(Bytes({0xFE, 'U', 40, 0xFE, '~', 2}));
  EXPECT_EQ(KeypadState.debounce, 40);
  EXPECT_EQ(KeypadState.autoRepeat, 2);
}

}  // namespace

namespace {

// The type code option: FE 37 answers it in every command set, ResetModule keeps it, and the extended
// set's firmware and serial replies stay as they are.
struct TTypeCodeCase {
  const char* name;
  uint8_t typeCode;
  bool extended;
  uint8_t outputs;
};

class TypeCode : public CoreTest, public ::testing::WithParamInterface<TTypeCodeCase> {};

TEST_P(TypeCode, TypeQueryAnswersTheOptionAndTheOtherRepliesStay) {
  const TTypeCodeCase& t = GetParam();
  // SetUp has put the options and the mode back to their defaults, so no case sees the type code
  // of the one before.
  ModuleOptions.typeCode = t.typeCode;
  SetExtendedMode(t.extended, t.outputs);
  ResetModule();  // as a Start does: the option survives it
  std::vector<uint8_t> replies;
  // The type is asked first and last, to show that the two queries between them don't disturb it.
  // Full results are needed here as well, because a type code of 0 is a real reply.
  for (const TIntakeResult& r : FeedResults(Bytes({0xFE, '7', 0xFE, '6', 0xFE, '5', 0xFE, '7'})))
    replies.insert(replies.end(), r.reply, r.reply + r.replyCount);
  // The standard set drops FE 36 and FE 35 without an answer, so only the two type replies remain.
  const std::vector<uint8_t> expected =
      t.extended ? Bytes({t.typeCode, kFirmwareVersion, kSerialNumber[0], kSerialNumber[1], t.typeCode})
                 : Bytes({t.typeCode, t.typeCode});
  EXPECT_EQ(replies, expected);
}

// Covers both ends of the byte and FE, the value that opens a command, which must come back as an
// ordinary reply.
INSTANTIATE_TEST_SUITE_P(Options, TypeCode,
                         ::testing::Values(TTypeCodeCase{"DefaultStandard", kDefaultTypeCode, false, 0},
                                           TTypeCodeCase{"LaterModelStandard", 0x56, false, 0},
                                           TTypeCodeCase{"ZeroExtended", 0, true, 0},
                                           TTypeCodeCase{"HighestNumbered", 255, true, 4},
                                           TTypeCodeCase{"CommandOpenerValue", 0xFE, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
