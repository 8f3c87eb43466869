// The stream decoder: framing, names and the warnings host developers rely on, on a table of streams; and
// the decoder's framing kept in step with the intake's on random streams.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/extended.h"
#include "core/intake.h"
#include "core/lcd_state.h"
#include "tests/support/byte_stream.h"
#include "decode/decode.h"

using glimr_test::Cmd;

namespace {

// One row of the table: a stream, the options, and the exact lines expected. The defaults give a
// 20 x 4 panel in the standard set. Fields are filled in order, so a row that needs the extended
// set also has to spell out 20, 4 before true.
struct TDecodeCase {
  const char* name;
  // Carries its own length, so a zero argument, as in Cmd('G', {21, 0}), does not end the stream.
  std::string stream;
  // Each line opens with the offset of its unit's first byte, counted from 0. A warning repeats
  // the offset of the unit it is about and comes after it.
  std::vector<std::string> lines;
  uint8_t columns = 20;
  uint8_t rows = 4;
  bool extended = false;
  // The count given with --outputs. At 0, V and W take no argument byte, so a number sent after
  // them becomes text.
  uint8_t outputs = 0;
};

// Converts each char to its byte value, so 0xFE becomes 254 even where char is signed and holds
// -2.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Many rows sit on both sides of a limit. Text is cut at 40 bytes, so 45 letters give lines at 0
// and 40. A bar to the right from column 18 of 20 has 3 cells of 5 dots, 15 in all, so length 16
// is cut; one to the left from column 2 has 10, so length 10 passes without a warning. A digit 3
// columns wide at column 19 would need column 21. The output hint is at least 2, rises to 6 with
// output 6 and stays there for output 3; a 9 gets no hint, as it is outside 1..8.
const TDecodeCase kCases[] = {
    {"text_run_then_command", "Hi\r" + Cmd('G', {5, 2}) + "!",
     {"0 48 69 0D: text \"Hi\\x0D\"", "3 FE 47 05 02: G set position col=5 row=2", "7 21: text \"!\""}},
    {"long_text_cut_into_lines", std::string(45, 'a'),
     {"0 " + [] { std::string h; for (int i = 0; i < 40; ++i) h += i ? " 61" : "61"; return h; }() + ": text \"" +
          std::string(40, 'a') + "\"",
      "40 61 61 61 61 61: text \"aaaaa\""}},
    {"opener_twice_is_dropped_and_text_follows", "\xFE\xFEX",
     {"0 FE FE: dropped (no command FE)",
      "0 warning: unassigned command byte FE: FE FE dropped; the bytes after it are text", "2 58: text \"X\""}},
    {"extended_command_in_default_mode_names_stray_argument", Cmd(static_cast<char>(0x99), {5}) + "ok",
     {"0 FE 99: dropped (no command 99)",
      "0 warning: unassigned command byte 99: FE 99 dropped; in the extended mode it is \"backlight brightness\", "
      "so its 1 argument byte that follows shows as text",
      "2 05 6F 6B: text \"\\x05ok\"",
      "2 warning: the first 1 byte of this text is an argument of FE 99 at 0, shown as text"}},
    {"extended_command_taken_in_extended_mode", Cmd(static_cast<char>(0x99), {5}) + "ok",
     {"0 FE 99 05: 99 backlight brightness value=5", "3 6F 6B: text \"ok\""}, 20, 4, true},
    {"form_feed_is_text_in_default_mode", "a\x0C",
     {"0 61 0C: text \"a\\x0C\"",
      "0 warning: byte 0C is text here (a blank cell); the extended mode would take it as \"clear display\": a host "
      "that clears with a form feed needs --extended"}},
    // What host software for the later modules sends, in the set that does not take it.
    {"numbered_outputs_in_the_standard_set", Cmd('V', {1}) + Cmd('W', {8}) + "ok" + Cmd('W', {9}),
     {"0 FE 56: V GPO off", "2 01: text \"\\x01\"",
      "2 warning: the first byte of this text, 01, looks like the output number of FE 56 at 0 on a module with "
      "numbered outputs, shown as text; --extended --outputs 2 takes it",
      "3 FE 57: W GPO on", "5 08 6F 6B: text \"\\x08ok\"",
      "5 warning: the first byte of this text, 08, looks like the output number of FE 57 at 3 on a module with "
      "numbered outputs, shown as text; --extended --outputs 8 takes it",
      "8 FE 57: W GPO on", "10 09: text \"\\x09\""}},
    // A keypad host's outputs 1 to 6, the lowest first: the hint grows with them, and the end names the highest.
    {"numbered_outputs_hint_names_the_highest", Cmd('W', {1}) + Cmd('W', {6}) + Cmd('W', {3}),
     {"0 FE 57: W GPO on", "2 01: text \"\\x01\"",
      "2 warning: the first byte of this text, 01, looks like the output number of FE 57 at 0 on a module with "
      "numbered outputs, shown as text; --extended --outputs 2 takes it",
      "3 FE 57: W GPO on", "5 06: text \"\\x06\"",
      "5 warning: the first byte of this text, 06, looks like the output number of FE 57 at 3 on a module with "
      "numbered outputs, shown as text; --extended --outputs 6 takes it",
      "6 FE 57: W GPO on", "8 03: text \"\\x03\"",
      "8 warning: the first byte of this text, 03, looks like the output number of FE 57 at 6 on a module with "
      "numbered outputs, shown as text; --extended --outputs 6 takes it"}},
    {"numbered_output_in_the_extended_set_without_outputs", Cmd('W', {2}) + Cmd('V') + Cmd('X'),
     {"0 FE 57: W GPO on", "2 02: text \"\\x02\"",
      "2 warning: the first byte of this text, 02, looks like the output number of FE 57 at 0 on a module with "
      "numbered outputs, shown as text; --outputs 2 takes it",
      "3 FE 56: V GPO off", "5 FE 58: X clear display"}, 20, 4, true},
    {"output_command_then_a_command_or_plain_text", Cmd('V') + Cmd('H') + Cmd('W') + "A",
     {"0 FE 56: V GPO off", "2 FE 48: H home", "4 FE 57: W GPO on", "6 41: text \"A\""}},
    {"pwm_in_the_standard_set", Cmd(static_cast<char>(0xC0), {1, 128}) + Cmd(static_cast<char>(0xC0), {0x20, 0x21}),
     {"0 FE C0: dropped (no command C0)",
      "0 warning: unassigned command byte C0: FE C0 dropped; in the extended mode it is \"output PWM\", so its 2 "
      "argument bytes that follow show as text",
      "2 01 80: text \"\\x01\\x80\"",
      "2 warning: the first 2 bytes of this text are arguments of FE C0 at 0, shown as text: they look like output "
      "PWM (output 1, value 128), which --extended takes",
      "4 FE C0: dropped (no command C0)",
      "4 warning: unassigned command byte C0: FE C0 dropped; in the extended mode it is \"output PWM\", so its 2 "
      "argument bytes that follow show as text",
      "6 20 21: text \" !\"", "6 warning: the first 2 bytes of this text are arguments of FE C0 at 4, shown as text"}},
    {"queries_without_arguments_in_the_standard_set", Cmd('6') + Cmd('5') + Cmd('O') + Cmd('G', {1, 1}),
     {"0 FE 36: dropped (no command 36)",
      "0 warning: unassigned command byte 36: FE 36 dropped, no reply; in the extended mode it is \"firmware "
      "version\", which replies 1 byte",
      "2 FE 35: dropped (no command 35)",
      "2 warning: unassigned command byte 35: FE 35 dropped, no reply; in the extended mode it is \"serial "
      "number\", which replies 2 bytes",
      "4 FE 4F: dropped (no command 4F)",
      "4 warning: unassigned command byte 4F: FE 4F dropped; in the extended mode it is \"keys held until polled\"",
      "6 FE 47 01 01: G set position col=1 row=1"}},
    // Numbers outside the range the options give, in the extended set.
    {"output_numbers_outside_the_range",
     Cmd('V', {0x0C}) + Cmd('W', {0}) + Cmd('W', {4}) + Cmd('V', {5}) + Cmd(static_cast<char>(0xC0), {9, 1}) +
         Cmd(static_cast<char>(0xC0), {0, 1}) + Cmd(static_cast<char>(0xC0), {8, 1}),
     {"0 FE 56 0C: V GPO off output=12",
      "0 warning: V output 12 is outside 1..4 of --outputs 4: nothing changes; a host that sends FE 56 alone and "
      "clears with a form feed after it needs no --outputs",
      "3 FE 57 00: W GPO on output=0", "3 warning: W output 0 is outside 1..4 of --outputs 4: nothing changes",
      "6 FE 57 04: W GPO on output=4", "9 FE 56 05: V GPO off output=5",
      "9 warning: V output 5 is outside 1..4 of --outputs 4: nothing changes",
      "12 FE C0 09 01: C0 output PWM output=9 value=1", "12 warning: C0 output 9 is outside 1..8: the PWM value is not kept",
      "16 FE C0 00 01: C0 output PWM output=0 value=1", "16 warning: C0 output 0 is outside 1..8: the PWM value is not kept",
      "20 FE C0 08 01: C0 output PWM output=8 value=1"}, 20, 4, true, 4},
    {"pwm_outside_the_range_without_outputs", Cmd(static_cast<char>(0xC0), {9, 1}),
     {"0 FE C0 09 01: C0 output PWM output=9 value=1", "0 warning: C0 output 9 is outside 1..8: the PWM value is not kept"},
     20, 4, true},
    {"goto_outside_panel", Cmd('G', {21, 0}),
     {"0 FE 47 15 00: G set position col=21 row=0",
      "0 warning: G column 21 is outside 1..20 of the 20 x 4 panel: taken as column 1",
      "0 warning: G row 0 is outside 1..4 of the 20 x 4 panel: taken as row 1"}},
    {"goto_row_3_of_two_rows", Cmd('G', {16, 3}),
     {"0 FE 47 10 03: G set position col=16 row=3",
      "0 warning: G row 3 is outside 1..2 of the 16 x 2 panel: taken as row 1"}, 16, 2},
    {"glyph_slot_8", Cmd('N', {8, 1, 2, 3, 4, 5, 6, 7, 8}),
     {"0 FE 4E 08 01 02 03 04 05 06 07 08: N define user glyph slot=8 rows=01 02 03 04 05 06 07 08",
      "0 warning: N user glyph slot 8 is not 0..7: no glyph is defined"}},
    {"large_digit_without_four_rows", Cmd('#', {1, 3}),
     {"0 FE 23 01 03: # large digit col=1 digit=3",
      "0 warning: # large digits need 4 rows; on the 20 x 2 panel nothing is drawn"}, 20, 2},
    {"large_digit_near_right_edge_and_beyond_17", Cmd('#', {19, 25}),
     {"0 FE 23 13 19: # large digit col=19 digit=25",
      "0 warning: # a digit 3 columns wide at column 19 does not fit in 20 columns: its right part wraps onto "
      "other rows",
      "0 warning: # digit 25 is above 17: drawn as entry 17"}},
    {"vertical_bar_heights", Cmd('=', {3, 40}) + Cmd('=', {3, 200}) + Cmd('=', {0, 5}),
     {"0 FE 3D 03 28: = vertical bar col=3 height=40",
      "0 warning: = height 40 is above the 32 dot rows of 4 rows: a full column is drawn",
      "4 FE 3D 03 C8: = vertical bar col=3 height=200",
      "4 warning: = height 200 is 128 or more: an empty column is drawn",
      "8 FE 3D 00 05: = vertical bar col=0 height=5",
      "8 warning: = column 0 is outside 1..20: column 1 is blanked and the height dropped"}},
    {"horizontal_bar_limits", Cmd('|', {25, 1, 0, 10}) + Cmd('|', {18, 1, 0, 16}) + Cmd('|', {2, 1, 1, 10}),
     {"0 FE 7C 19 01 00 0A: | horizontal bar col=25 row=1 dir=right len=10",
      "0 warning: | column 25 is beyond the 20 columns: nothing is drawn",
      "6 FE 7C 12 01 00 10: | horizontal bar col=18 row=1 dir=right len=16",
      "6 warning: | length 16 is more than the 15 dots to the edge of the row: cut off there",
      "12 FE 7C 02 01 01 0A: | horizontal bar col=2 row=1 dir=left len=10"}},
    {"form_feed_is_a_command_in_extended_mode", "a\x0C" "b",
     {"0 61: text \"a\"", "1 0C: form feed: clear display", "2 62: text \"b\""}, 20, 4, true},
    {"argument_may_equal_the_opener", Cmd('P', {0xFE}) + "x",
     {"0 FE 50 FE: P contrast value=254", "3 78: text \"x\""}},
    {"cut_off_at_the_end", "ab" + Cmd('N', {1, 2}),
     {"0 61 62: text \"ab\"", "2 FE 4E 01 02: N define user glyph, incomplete",
      "2 warning: a command cut off at the end of the input: N (define user glyph) waits for 7 more bytes, and "
      "the next bytes received complete it"}},
    {"opener_alone_at_the_end", "\xFE",
     {"0 FE: command opener without its command byte",
      "0 warning: a command cut off at the end of the input: FE waits for its command byte"}},
};

// Holds no state of its own; each entry of kCases runs as a separate test, so one wrong row does
// not hide the others.
class DecodeTable : public testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeTable, Lines) {
  const TDecodeCase& c = GetParam();
  TDecodeOptions options;
  // All four options come from the row, so the defaults of TDecodeOptions have no part in the
  // result.
  options.columns = c.columns;
  options.rows = c.rows;
  options.extended = c.extended;
  options.outputs = c.outputs;
  // Compares the whole list, so an extra warning, a missing one or a change of order fails as
  // surely as a wrong word.
  EXPECT_EQ(DecodeStream(Bytes(c.stream), options), c.lines);
}

// The row's name becomes the end of the test's name, as in Streams/DecodeTable.Lines/glyph_slot_8.
// GoogleTest wants these names unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Streams, DecodeTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TDecodeCase>& info) { return std::string(info.param.name); });

// What the intake leaves in display memory after the stream, on a cleared 20 x 4 panel.
std::string MemoryAfter(const std::string& stream) {
  // The module's state is global and outlives this call, so it is set up afresh; otherwise cells
  // drawn by one stream would show up in the result of the next.
  InitModule();
  ResetModule();
  // The size is set after the reset and before the clear, so the result does not depend on the
  // size the reset leaves, and every stream starts from the same cleared panel.
  LcdState.columns = 20;
  LcdState.rows = 4;
  ClearDisplay();
  // Starts zeroed, so no half-received command is carried over from an earlier stream.
  TRxPending pending{};
  for (const char b : stream) IntakeByte(pending, static_cast<uint8_t>(b));
  // Takes all kMemorySize bytes, zeros included, as a copy. Two results can then be compared with
  // ==, and a result stays valid when the next call resets the module.
  return {LcdState.displayMemory, LcdState.displayMemory + kMemorySize};
}

// Both texts must be on the same line, so the words do not count when they occur outside a
// warning. The default options have to match the 4 rows of MemoryAfter, because one of the texts
// searched for names them.
bool Warns(const std::string& stream, const std::string& words) {
  for (const std::string& line : DecodeStream(Bytes(stream), TDecodeOptions{}))
    if (line.find(" warning: ") != std::string::npos && line.find(words) != std::string::npos) return true;
  return false;
}

// The warnings at the edges of the digit and height ranges say what the module then draws: checked
// on every argument value against what the intake leaves in display memory.
TEST(DecodeWarnings, LargeDigitAndBarHeightWarningsAgreeWithTheIntake) {
  // Reference pictures to compare with. Height 0 gives the empty column, and height 32 the full
  // one, as 4 rows of 8 dots make 32.
  const std::string entry17 = MemoryAfter(Cmd('#', {1, 17}));
  const std::string emptyColumn = MemoryAfter(Cmd('=', {3, 0}));
  const std::string fullColumn = MemoryAfter(Cmd('=', {3, 32}));
  // An argument is one byte, so this covers every value. The counter is an int because a uint8_t
  // would go from 255 back to 0 and the loop would not end.
  for (int v = 0; v < 256; ++v) {
    // Adds the argument value to the message of any check that fails in this round.
    SCOPED_TRACE(v);
    const std::string digit = Cmd('#', {1, v});
    const std::string bar = Cmd('=', {3, v});
    // Checks both directions: digit 25 must warn and look like entry 17, digit 3 must do neither.
    // The value 17 is left out on the right because it draws entry 17 by right and deserves no
    // warning.
    EXPECT_EQ(Warns(digit, "is above 17: drawn as entry 17"), v != 17 && MemoryAfter(digit) == entry17);
    // Height 0 is empty because the host asked for it, so it is left out. Height 200 must warn and
    // leave the column empty, while heights 1 to 127 must leave something to see.
    EXPECT_EQ(Warns(bar, "is 128 or more: an empty column is drawn"), v != 0 && MemoryAfter(bar) == emptyColumn);
    // Height 32 fills the column exactly and needs no warning. Height 40 is cut to the same
    // picture and does; from 128 up the column is empty, so this warning must be absent there.
    EXPECT_EQ(Warns(bar, "dot rows of 4 rows: a full column is drawn"), v != 32 && MemoryAfter(bar) == fullColumn);
  }
}

// With the intake beside it: what each unit did, read from the result and the state.
TEST(DecodeEffects, RepliesStatusAndCursor) {
  // The effects are read from the live module state, so it starts from a reset with a known panel
  // size and the cursor in its first place.
  InitModule();
  ResetModule();
  LcdState.columns = 20;
  LcdState.rows = 4;
  TRxPending pending{};
  std::vector<std::string> lines;
  TDecodeOptions options;
  // Puts the time after the offset on each line, as in "0 100ms".
  options.times = true;
  // The decoder hands over each finished line through this callback. It holds a reference to
  // lines, which is declared first and so outlives the decoder.
  TStreamDecoder decoder(options, [&lines](const std::string& line) { lines.push_back(line); });
  const std::string stream = "AB" + Cmd('7') + Cmd('F');
  for (size_t i = 0; i < stream.size(); ++i) {
    // Byte i arrives at 100 + i ms. A line carries the time of its unit's first byte, so the
    // command at offset 2 shows 102ms although it is complete only at 103.
    decoder.Byte(i, static_cast<uint8_t>(stream[i]), 100 + i);
    // Follows Byte for the same byte, so the decoder has already framed what the effect belongs
    // to. IntakeByte runs before Effect is entered, so LcdState already shows what the byte did.
    decoder.Effect({IntakeByte(pending, static_cast<uint8_t>(stream[i])), &LcdState});
  }
  // Ends the stream, so a unit the decoder still holds is written out before the lines are
  // compared.
  decoder.Finish();
  // The two letters move the cursor from column 1 to column 3, and neither command moves it on.
  const std::vector<std::string> expected = {
      "0 100ms 41 42: text \"AB\" -> cursor 3,1",
      "2 102ms FE 37: 7 reply -> reply 05 cursor 3,1",
      "4 104ms FE 46: F backlight off -> status Off|128|Off cursor 3,1",
  };
  EXPECT_EQ(lines, expected);
}

// A host change is a line where bytes came before it: none for a host that arrives first, one for a TCP
// host's close and the next one's connect; a text run is written before it, a half command dropped.
TEST(DecodeHostChange, OneLineWhereBytesCameBefore) {
  std::vector<std::string> lines;
  TDecodeOptions options;
  options.times = true;
  TStreamDecoder decoder(options, [&lines](const std::string& line) { lines.push_back(line); });
  // No byte has come yet, so this change leaves no line.
  decoder.HostChanged(0, 5);
  decoder.Byte(0, 'A', 10);
  // Ends the text run: "A" is written first with its own time of 10 ms, then the change at 20 ms.
  decoder.HostChanged(1, 20);
  // The offset is still 1, so no byte came since the last change and no second line is written.
  decoder.HostChanged(1, 30);
  // Leaves a command open, so that the next change has something to drop.
  decoder.Byte(1, 0xFE, 40);
  // The opener is reported under its own offset and time, 1 and 40 ms, with the warning, before
  // the line for the change. Finish is not needed, as nothing is left open.
  decoder.HostChanged(2, 50);
  const std::vector<std::string> expected = {
      "0 10ms 41: text \"A\"",
      "1 20ms: host change",
      "1 40ms FE: command opener without its command byte",
      "1 warning: a command cut off at a host change: FE waits for its command byte, and is dropped",
      "2 50ms: host change",
  };
  EXPECT_EQ(lines, expected);
}

// A key is a line where it fell among the host's bytes: after the text run before it, before a command
// still being received; what became of it is said.
TEST(DecodeKeys, InOrderWithTheHostsBytes) {
  std::vector<std::string> lines;
  TDecodeOptions options;
  options.times = true;
  TStreamDecoder decoder(options, [&lines](const std::string& line) { lines.push_back(line); });
  decoder.Byte(0, 'A', 10);
  // The first argument is the number of host bytes before the key. The two flags choose the ending
  // of the line: true, false is sent; false, false is held for a poll; false, true is lost.
  decoder.Key(1, 12, 'F', true, false);
  decoder.Byte(1, 0xFE, 20);
  // Falls between the opener and its command byte. The key's line comes out at once while the
  // command waits for X, so the offsets in the output run 1, 2, 1, 3.
  decoder.Key(2, 22, 'E', false, false);
  // Completes the command, whose line still carries the opener's offset and time, 1 and 20 ms.
  decoder.Byte(2, 'X', 30);
  decoder.Key(3, 32, 'Y', false, true);
  decoder.Finish();
  const std::vector<std::string> expected = {
      "0 10ms 41: text \"A\"",
      "1 12ms: key F sent (46)",
      "2 22ms: key E held for a poll (45)",
      "1 20ms FE 58: X clear display",
      "3 32ms: key Y lost, 10 held already (59)",
  };
  EXPECT_EQ(lines, expected);
}

// The decoder frames from the same table as the intake: after every byte of random streams (rich in
// openers and command bytes) it holds a command exactly when the intake does, and the same bytes.
TEST(DecodeFraming, InStepWithTheIntake) {
  // A fixed seed gives the same streams on every run, so a failure can be repeated from the mode,
  // run and byte numbers in its message.
  std::mt19937 random(7);
  // The opener is listed twice to make it more frequent: 2 of 19 entries, which with the draw
  // below makes about one byte in 14 an opener.
  const uint8_t interesting[] = {0xFE, 0xFE, 'N', '|', 'G', '#', '=', 'B', 'P', '7', 'V', 'W', 0x99, 0xC0, 'A', 'U', 0x0C, 'x', 0};
  struct TMode {
    bool extended;
    uint8_t outputs;
  };
  // The three modes frame differently: V and W take no argument in the first two and one in the
  // third, and commands such as 99 and C0 exist only in the extended set.
  for (const TMode mode : {TMode{false, 0}, TMode{true, 0}, TMode{true, 4}}) {
    // The intake reads the mode from global state and the decoder from its options, so both must
    // be given the same values. The mode is set once for all 200 runs and has to outlast the
    // InitModule and ResetModule of each.
    SetExtendedMode(mode.extended, mode.outputs);
    TDecodeOptions options;
    options.extended = mode.extended;
    options.outputs = mode.outputs;
    for (int run = 0; run < 200; ++run) {
      InitModule();
      ResetModule();
      LcdState.columns = 20;
      LcdState.rows = 4;
      // The intake's pending bytes and the decoder are both new for each run, so the two start
      // level with no command open.
      TRxPending pending{};
      // Only the framing is compared here, so the lines are thrown away.
      TStreamDecoder decoder(options, [](const std::string&) {});
      for (int i = 0; i < 300; ++i) {
        // Two draws in three pick from the list and the third takes any byte value. Plain random
        // bytes would seldom form a command, while the list alone would leave most byte values
        // untried.
        const uint8_t byte =
            random() % 3 ? interesting[random() % sizeof interesting] : static_cast<uint8_t>(random());
        decoder.Byte(static_cast<uint64_t>(i), byte);
        decoder.Effect({IntakeByte(pending, byte), &LcdState});
        // Checked after every byte, so the message names the first one where the two part. It
        // stops there because after one difference the following bytes would be framed differently
        // as well.
        ASSERT_EQ(decoder.Pending(), std::vector<uint8_t>(pending.bytes, pending.bytes + pending.count))
            << "mode " << mode.extended << '/' << unsigned(mode.outputs) << " run " << run << " byte " << i;
      }
    }
  }
  // The mode is global, so the standard set is put back for tests that run later in the same
  // process.
  SetExtendedMode(false, 0);
}

}  // namespace
