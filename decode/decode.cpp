/*
 * Turns the host's byte stream into trace lines and warnings. Byte asks NextByteRole what each
 * byte is and adds it to the text run or to the command being received; a finished command waits
 * in done_ until Effect says what it did, or until the next Byte or Flush writes it without that.
 * EmitText and EmitCommand build the lines, and their warnings follow the line they belong to.
 * Some state outlives a unit: a command written out can mark the text bytes after it as arguments
 * or an output number that this mode does not take. Finish must come last, or a pending run or
 * half command is not reported.
 */
#include "decode/decode.h"

#include <cstdio>

#include "core/bars.h"
#include "core/commands.h"
#include "core/extended.h"
#include "core/framing.h"
#include "core/intake.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "files/quote.h"

namespace {

// The outputs count matters only with the extended mode on, and 1 selects Extended just as 0 does:
// numbered outputs begin at 2.
TCommandSet SetOf(bool extended, uint8_t outputs) {
  return !extended ? TCommandSet::Standard : outputs >= 2 ? TCommandSet::Numbered : TCommandSet::Extended;
}

// Every byte of every line goes through here: a table, not printf (the page plays streams of megabytes).
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Hex2(uint8_t value) { return {kHexDigits[value >> 4], kHexDigits[value & 15]}; }

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string out;
  // Two digits and a separator per byte; the first byte has no separator, so this is one character
  // more than needed and the string does not grow again.
  out.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 15];
  }
  return out;
}

// A run of text in the trace: the quote and the backslash escaped too, so a line reads back unambiguously.
std::string Quoted(const uint8_t* bytes, size_t count) {
  std::string out(1, '"');
  out += EscapedBytes(bytes, count, "\"\\");
  out += '"';
  return out;
}

// Byte values must pass through here: a uint8_t appended to a std::string directly would go in as
// a character, not as its decimal number.
std::string Num(unsigned value) { return std::to_string(value); }

// A long run of text is cut into lines of this many bytes, so that a flood of text keeps lines (and memory) short.
constexpr size_t kTextRunLimit = 40;

}  // namespace

// Three outcomes: a byte absent from the table gives empty facts with no label; a command missing
// from this mode has length 0 and a null name but keeps its label; otherwise length and name are
// filled in. The other mode's fields are set only where its length differs.
TCommandFacts CommandFacts(uint8_t commandByte, const TDecodeOptions& options) {
  TCommandFacts facts;
  const TCommandInfo* info = FindCommandInfo(commandByte);
  if (!info) return facts;
  facts.label = info->letter ? std::string(1, info->letter) : Hex2(commandByte);
  const TCommandSet here = SetOf(options.extended, options.outputs);
  // The other mode: the extended set (with numbered outputs, the form a host for such a module uses) when
  // the standard one is taken, and the standard set when the extended one is.
  const TCommandSet other = options.extended ? TCommandSet::Standard : TCommandSet::Numbered;
  facts.length = CommandLength(*info, here);
  facts.name = info->name;
  const uint8_t otherLength = CommandLength(*info, other);
  if (otherLength != facts.length) {
    facts.otherLength = otherLength;
    facts.otherName = info->name;
  }
  // Cleared last, because otherName takes the same text above. Callers must test length before
  // they use name: adding a null pointer to a std::string is undefined.
  if (facts.length == 0) facts.name = nullptr;
  return facts;
}

TStreamDecoder::TStreamDecoder(const TDecodeOptions& options, TLineSink sink)
    : options_(options), sink_(std::move(sink)) {}

// Pending bytes are discarded without a line, so call Finish first if they should be shown.
// highestOutput_ is kept, so a later --outputs hint still covers the numbers seen before.
void TStreamDecoder::Restart(const TDecodeOptions& options) {
  options_ = options;
  command_.clear();
  text_.clear();
  done_.clear();
  strayLeft_ = 0;
  strayInRun_ = 0;
  outputCommand_ = 0;
  outputNumberInRun_ = false;
  haveTextState_ = false;
  bytesSinceHostChange_ = false;
}

void TStreamDecoder::HostChanged(uint64_t offset, uint64_t timeMs) {
  Finish("a host change", true);
  // Must follow Finish: writing out a waiting FE 56 there sets outputCommand_ again, so clearing
  // it earlier would have no effect.
  outputCommand_ = 0;  // the next host's first byte belongs to no command of the last one
  // With no byte since the last change there is nothing to separate, so a close followed by a
  // connect gives a single line.
  if (!bytesSinceHostChange_) return;
  bytesSinceHostChange_ = false;
  Emit(Prefix(offset, timeMs) + ": host change");
}

// Flushes first so that the key's line stands in stream order. A half-received command stays
// pending and can still complete after the key.
void TStreamDecoder::Key(uint64_t offset, uint64_t timeMs, uint8_t key, bool sent, bool lost) {
  Flush();
  std::string line = Prefix(offset, timeMs) + ": key ";
  // Space, control codes and bytes from 7F up get no character here, only the hex value at the end
  // of the line.
  if (key > ' ' && key < 0x7F) line += std::string(1, static_cast<char>(key)) + ' ';
  line += sent ? "sent" : lost ? "lost, " + Num(kHeldKeyRoom) + " held already" : "held for a poll";
  Emit(line + " (" + Hex2(key) + ")");
}

std::string TStreamDecoder::Prefix(uint64_t offset, uint64_t timeMs) const {
  std::string out = std::to_string(offset);
  if (options_.times) out += ' ' + std::to_string(timeMs) + "ms";
  return out;
}

void TStreamDecoder::Emit(const std::string& line) { sink_(line); }

// Warnings carry the offset alone, without the milliseconds, even when options_.times is on.
void TStreamDecoder::Warn(uint64_t offset, const std::string& text) { Emit(std::to_string(offset) + " warning: " + text); }

void TStreamDecoder::Byte(uint64_t offset, uint8_t byte, uint64_t timeMs) {
  bytesSinceHostChange_ = true;
  // A command still waiting here got no Effect. It must be written before this byte is sorted,
  // because EmitCommand sets strayLeft_ and outputCommand_, which the text branch below reads for
  // this very byte.
  if (!done_.empty()) EmitCommand(TDecodeEffect{});
  const TByteRole role = NextByteRole(command_.data(), static_cast<uint8_t>(command_.size()), byte,
                                      SetOf(options_.extended, options_.outputs));
  if (role == TByteRole::Single) {
    // The extended mode's form feed is a command of one byte.
    outputCommand_ = 0;
    if (!text_.empty()) EmitText();
    done_.assign(1, byte);
    doneOffset_ = offset;
    doneTime_ = timeMs;
    lastWasText_ = false;
    return;
  }
  if (role == TByteRole::Text) {
    // Checked before the byte is added, so a run of 41 bytes becomes lines of 40 and 1, the second
    // with its own offset and time.
    if (text_.size() >= kTextRunLimit) EmitText();
    if (text_.empty()) {
      textOffset_ = offset;
      textTime_ = timeMs;
    }
    // True just for the byte directly after a two-byte FE 56 or FE 57, since every later byte
    // finds outputCommand_ cleared. The run must be empty because EmitText names text_[0] as the
    // output number.
    const bool afterOutputCommand = outputCommand_ != 0 && text_.empty();
    outputCommand_ = 0;
    // For example, FE 56 02 outside numbered mode: 02 starts a text run, the run is flagged, and
    // highestOutput_ rises to at least 2.
    if (afterOutputCommand && byte >= 1 && byte <= kMaxOutputs) {
      outputNumberInRun_ = true;
      if (byte > highestOutput_) highestOutput_ = byte;
    }
    text_.push_back(byte);
    // Counts down the arguments announced by a dropped command. They come first in the run, so
    // EmitText can speak of its first strayInRun_ bytes.
    if (strayLeft_ > 0) {
      --strayLeft_;
      ++strayInRun_;
    }
    lastWasText_ = true;
    return;
  }
  lastWasText_ = false;
  outputCommand_ = 0;
  if (role == TByteRole::Opener) {
    if (!text_.empty()) EmitText();
    commandOffset_ = offset;
    commandTime_ = timeMs;
    // A new command means the host is past the arguments of the dropped one, so later text is no
    // longer counted as stray.
    strayLeft_ = 0;
  }
  command_.push_back(byte);
  if (role == TByteRole::Last) {
    // done_ is empty here because the top of Byte wrote it out. The finished command takes the
    // offset and time of its opener, not of this last byte.
    done_.swap(command_);
    command_.clear();
    doneOffset_ = commandOffset_;
    doneTime_ = commandTime_;
  }
}

// Call it after the Byte it belongs to. In the middle of a command neither branch applies and the
// effect is ignored. In a text run each call replaces the cursor, so the line shows where the last
// byte left it.
void TStreamDecoder::Effect(const TDecodeEffect& effect) {
  if (!done_.empty()) {
    EmitCommand(effect);
  } else if (lastWasText_ && effect.state) {
    haveTextState_ = true;
    textCursorCol_ = effect.state->cursorCol;
    textCursorRow_ = effect.state->cursorRow;
  }
}

// Leaves command_ alone, so a command split over two received blocks still comes out as one line.
void TStreamDecoder::Flush() {
  if (!done_.empty()) EmitCommand(TDecodeEffect{});
  if (!text_.empty()) EmitText();
}

// The N of the outputs the host used so far (at least the 2 an --outputs takes).
std::string TStreamDecoder::OutputsHint() const {
  // The floor of 2 matches SetOf, where a smaller count does not select numbered outputs. A
  // highest number of 0 or 1 gives 2, and 5 gives 5.
  return (options_.extended ? "--outputs " : "--extended --outputs ") + Num(highestOutput_ < 2 ? 2 : highestOutput_);
}

void TStreamDecoder::Finish(const char* where, bool dropped) {
  Flush();
  if (command_.empty()) return;
  std::string line = Prefix(commandOffset_, commandTime_) + ' ' + HexBytes(command_.data(), command_.size()) + ": ";
  std::string warning;
  if (command_.size() == 1) {
    line += "command opener without its command byte";
    warning = "a command cut off at " + std::string(where) + ": FE waits for its command byte";
    if (dropped) warning += ", and is dropped";
  } else {
    const TCommandFacts facts = CommandFacts(command_[1], options_);
    // Relies on a command being held past its command byte only if this mode knows it; otherwise
    // name would be null and the subtraction would wrap. Example: FE 47 05 has 3 of the 4 bytes of
    // G, so 1 is missing.
    const unsigned missing = facts.length - static_cast<unsigned>(command_.size());
    line += facts.label + ' ' + facts.name + ", incomplete";
    warning = "a command cut off at " + std::string(where) + ": " + facts.label + " (" +
              facts.name + ") waits for " + Num(missing) + (missing == 1 ? " more byte" : " more bytes") +
              (dropped ? ", and is dropped" : ", and the next bytes received complete it");
  }
  Emit(line);
  Warn(commandOffset_, warning);
  command_.clear();
}

// Needs a non-empty run, since the warnings read text_[0]; the callers check that.
void TStreamDecoder::EmitText() {
  std::string line = Prefix(textOffset_, textTime_) + ' ' + HexBytes(text_.data(), text_.size()) + ": text " +
                     Quoted(text_.data(), text_.size());
  if (haveTextState_) line += " -> cursor " + Num(textCursorCol_) + ',' + Num(textCursorRow_);
  Emit(line);
  // Example without the extended mode: FE C0 is dropped and its arguments 03 80 arrive as text.
  // Both count as stray, so the warning adds output 3, value 128.
  if (strayInRun_ > 0) {
    std::string warning = "the first " + Num(strayInRun_) + (strayInRun_ == 1 ? " byte" : " bytes") + " of this text " +
                          (strayInRun_ == 1 ? "is an argument" : "are arguments") + " of " + strayFrom_ +
                          ", shown as text";
    // Output PWM of a module with several outputs: n from 1 to 8, then the value.
    if (strayCode_ == 0xC0 && strayInRun_ == 2 && text_[0] >= 1 && text_[0] <= kMaxOutputs)
      warning += ": they look like output PWM (output " + Num(text_[0]) + ", value " + Num(text_[1]) +
                 "), which --extended takes";
    Warn(textOffset_, warning);
  }
  if (outputNumberInRun_) {
    Warn(textOffset_, "the first byte of this text, " + Hex2(text_[0]) + ", looks like the output number of " +
                          outputFrom_ + " on a module with numbered outputs, shown as text; " + OutputsHint() +
                          " takes it");
  }
  if (!options_.extended) {
    for (uint8_t c : text_) {
      if (c == kExtendedClearByte) {
        Warn(textOffset_, "byte 0C is text here (a blank cell); the extended mode would take it as \"clear display\": "
                              "a host that clears with a form feed needs --extended");
        break;
      }
    }
  }
  // strayLeft_ is not reset with the rest: if a block ends between two stray arguments, the next
  // run still counts the second one.
  text_.clear();
  strayInRun_ = 0;
  outputNumberInRun_ = false;
  haveTextState_ = false;
}

void TStreamDecoder::EmitCommand(const TDecodeEffect& effect) {
  // Taking the bytes out first marks the command as written, since a non-empty done_ is what makes
  // Byte, Effect and Flush call this. The explicit clear is needed because a moved-from vector has
  // no guaranteed content.
  const std::vector<uint8_t> c = std::move(done_);
  done_.clear();
  std::string line = Prefix(doneOffset_, doneTime_) + ' ' + HexBytes(c.data(), c.size()) + ": ";
  if (c.size() == 1) {
    line += "form feed: clear display";
    if (effect.state) line += " -> cursor " + Num(effect.state->cursorCol) + ',' + Num(effect.state->cursorRow);
    Emit(line);
    return;
  }
  const uint8_t code = c[1];
  const TCommandFacts facts = CommandFacts(code, options_);
  // Not a command in this mode. The line and its warning end here, so the argument formatting
  // below sees only full-length commands with a valid name.
  if (facts.length == 0) {
    line += "dropped (no command " + Hex2(code) + ")";
    Emit(line);
    std::string warning = "unassigned command byte " + Hex2(code) + ": FE " + Hex2(code) + " dropped";
    if (facts.otherLength > 0) {
      warning += std::string("; ") + (options_.extended ? "without" : "in") + " the extended mode it is \"" +
                 facts.otherName + "\"";
      // The length includes the opener and the command byte, so a 4-byte command leaves 2
      // arguments for Byte to count as stray text.
      const unsigned args = facts.otherLength - 2u;
      if (args > 0) {
        warning += ", so its " + Num(args) + (args == 1 ? " argument byte that follows shows" : " argument bytes that follow show") + " as text";
        strayLeft_ = args;
        strayCode_ = code;
        strayFrom_ = "FE " + Hex2(code) + " at " + std::to_string(doneOffset_);
      } else {
        // It takes no argument bytes there either; what a host misses is the reply.
        const TCommandInfo* info = FindCommandInfo(code);
        // Replaces the warning built so far instead of extending it, because the missing reply
        // matters more to the host than the other mode's name.
        if (info && info->replyBytes > 0 && !options_.extended)
          warning = "unassigned command byte " + Hex2(code) + ": FE " + Hex2(code) + " dropped, no reply; in the " +
                    "extended mode it is \"" + facts.otherName + "\", which replies " + Num(info->replyBytes) +
                    (info->replyBytes == 1 ? " byte" : " bytes");
      }
    } else {
      warning += "; the bytes after it are text";
    }
    Warn(doneOffset_, warning);
    return;
  }
  line += facts.label + ' ' + facts.name;
  // For a two-byte command this points just past the end, so a case that can have that length must
  // check c.size() before reading a[0].
  const uint8_t* a = c.data() + 2;
  switch (code) {
    case '#': line += " col=" + Num(a[0]) + " digit=" + Num(a[1]); break;
    case '=': line += " col=" + Num(a[0]) + " height=" + Num(a[1]); break;
    case '|':
      line += " col=" + Num(a[0]) + " row=" + Num(a[1]) + " dir=" + (a[2] == 0 ? "right" : "left") +
              " len=" + Num(a[3]);
      break;
    case 'G': line += " col=" + Num(a[0]) + " row=" + Num(a[1]); break;
    case 'N': line += " slot=" + Num(a[0]) + " rows=" + HexBytes(a + 1, 8); break;
    case 'P': line += " value=" + Num(a[0]); break;
    case 'B': line += " ignored=" + Num(a[0]); break;
    case 'V':
    case 'W':
      if (c.size() > 2) line += " output=" + Num(a[0]);
      // Prepares the check of the next byte: if it is text and looks like an output number,
      // EmitText names this command as its source.
      if (c.size() == 2 && !(options_.extended && options_.outputs >= 2)) {
        outputCommand_ = code;
        outputFrom_ = "FE " + Hex2(code) + " at " + std::to_string(doneOffset_);
      }
      break;
    case 'U':
    case '~':
    case 0x99: line += " value=" + Num(a[0]); break;
    case 0xC0: line += " output=" + Num(a[0]) + " value=" + Num(a[1]); break;
    default:
      if (c.size() > 2) line += " args=" + HexBytes(a, c.size() - 2);
      break;
  }
  // Collected separately so that the arrow appears only when something is known. Each part brings
  // its own leading space, as in "-> reply 05 cursor 3,1".
  std::string did;
  if (effect.result.replyCount > 0)
    did += " reply " + HexBytes(effect.result.reply, effect.result.replyCount);
  if (effect.result.statusChanged && effect.state)
    did += std::string(" status ") + effect.state->backlightText + '|' + effect.state->contrastText + '|' +
           effect.state->gpoText;
  if (effect.state) did += " cursor " + Num(effect.state->cursorCol) + ',' + Num(effect.state->cursorRow);
  if (!did.empty()) line += " ->" + did;
  Emit(line);
  ArgumentWarnings(c, doneOffset_);
}

// Reads the arguments without checking the length, except for V and W, so c must be a complete
// command. Limits come from options_, which must match the emulated panel for the warnings to be
// true.
void TStreamDecoder::ArgumentWarnings(const std::vector<uint8_t>& c, uint64_t offset) {
  const unsigned columns = options_.columns;
  const unsigned rows = options_.rows;
  const uint8_t* a = c.data() + 2;
  const std::string geometry = Num(columns) + " x " + Num(rows);
  switch (c[1]) {
    case 'G':
      if (a[0] == 0 || a[0] > columns)
        Warn(offset, "G column " + Num(a[0]) + " is outside 1.." + Num(columns) + " of the " + geometry +
                         " panel: taken as column 1");
      if (a[1] == 0 || a[1] > rows)
        Warn(offset, "G row " + Num(a[1]) + " is outside 1.." + Num(rows) + " of the " + geometry +
                         " panel: taken as row 1");
      break;
    case '#':
      // Nothing is drawn on such a panel, so warnings about the column or digit would only
      // mislead.
      if (rows != 4) {
        Warn(offset, "# large digits need 4 rows; on the " + geometry + " panel nothing is drawn");
        break;
      }
      if (a[0] == 0 || a[0] > columns) {
        Warn(offset, "# column " + Num(a[0]) + " is outside 1.." + Num(columns) + ": taken as column 1");
      } else if (a[0] + 2u > columns) {
        Warn(offset, "# a digit 3 columns wide at column " + Num(a[0]) + " does not fit in " + Num(columns) +
                         " columns: its right part wraps onto other rows");
      }
      // Tested before the check against 9, which is also true for these values but describes a
      // different result.
      if (a[1] > kLastBigDigitEntry) {
        Warn(offset, "# digit " + Num(a[1]) + " is above " + Num(kLastBigDigitEntry) + ": drawn as entry " +
                         Num(kLastBigDigitEntry));
      } else if (a[1] > 9) {
        Warn(offset, "# digit " + Num(a[1]) + " is no digit 0..9: entry " + Num(a[1]) + " draws a code pattern");
      }
      break;
    case '=':
      if (a[0] == 0 || a[0] > columns) {
        Warn(offset, "= column " + Num(a[0]) + " is outside 1.." + Num(columns) +
                         ": column 1 is blanked and the height dropped");
      } else if (a[1] >= kEmptyBarHeight) {
        // Must come before the full-column test: a height this large is usually above the dot rows
        // too, yet it draws an empty column. On 4 rows, 32 passes without a warning.
        Warn(offset, "= height " + Num(a[1]) + " is " + Num(kEmptyBarHeight) + " or more: an empty column is drawn");
      } else if (a[1] > rows * 8) {
        Warn(offset, "= height " + Num(a[1]) + " is above the " + Num(rows * 8) + " dot rows of " + Num(rows) +
                         " rows: a full column is drawn");
      }
      break;
    case '|': {
      if (a[0] > columns) {
        Warn(offset, "| column " + Num(a[0]) + " is beyond the " + Num(columns) + " columns: nothing is drawn");
        break;
      }
      if (a[0] == 0) {
        Warn(offset, "| column 0: taken as column 1 with length 0");
        break;
      }
      if (a[1] == 0 || a[1] > rows) Warn(offset, "| row " + Num(a[1]) + " is outside 1.." + Num(rows) + ": taken as row 1");
      if (a[2] > 1) Warn(offset, "| direction " + Num(a[2]) + " is neither 0 nor 1: drawn to the left");
      // The starting cell counts in both directions. From column 5 of 20, a bar to the right has
      // 16 cells or 80 dots, and one to the left has 5 cells or 25 dots.
      const unsigned cells = a[2] == 0 ? columns - a[0] + 1u : a[0];
      if (a[3] > cells * 5)
        Warn(offset, "| length " + Num(a[3]) + " is more than the " + Num(cells * 5) +
                         " dots to the edge of the row: cut off there");
      break;
    }
    case 'N':
      if (a[0] >= 8) Warn(offset, "N user glyph slot " + Num(a[0]) + " is not 0..7: no glyph is defined");
      break;
    case 'V':
    case 'W':
      // Only the three-byte form has an output number to check. There a form feed sent right after
      // FE 56 is taken as that number, 12, which is why 0C gets its own hint below.
      if (c.size() == 3 && (a[0] == 0 || a[0] > options_.outputs)) {
        std::string warning = std::string(1, static_cast<char>(c[1])) + " output " + Num(a[0]) + " is outside 1.." +
                              Num(options_.outputs) + " of --outputs " + Num(options_.outputs) + ": nothing changes";
        // The older hosts' exit: FE 56 alone, then the form feed that clears.
        if (a[0] == kExtendedClearByte)
          warning += "; a host that sends FE " + Hex2(c[1]) + " alone and clears with a form feed after it needs no --outputs";
        Warn(offset, warning);
      }
      break;
    case 0xC0:
      // Checked against kMaxOutputs, not the configured count that V and W use.
      if (a[0] == 0 || a[0] > kMaxOutputs)
        Warn(offset, "C0 output " + Num(a[0]) + " is outside 1.." + Num(kMaxOutputs) + ": the PWM value is not kept");
      break;
    default:
      break;
  }
}

// Offsets are indexes into bytes. No Effect is called, so lines show no replies, status or cursor,
// and each warning is an element of its own. Finish writes the last unit, which would otherwise be
// lost.
std::vector<std::string> DecodeStream(const std::vector<uint8_t>& bytes, const TDecodeOptions& options) {
  std::vector<std::string> lines;
  TStreamDecoder decoder(options, [&lines](const std::string& line) { lines.push_back(line); });
  for (size_t i = 0; i < bytes.size(); ++i) decoder.Byte(i, bytes[i]);
  decoder.Finish();
  return lines;
}
