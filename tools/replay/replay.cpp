#include "tools/replay/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <sstream>

#include "core/commands.h"
#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "glyphs/fonts.h"
#include "panel/video.h"

namespace {

constexpr unsigned kMaxTicks = 1000000;

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= limit;
}

bool ParseSize(const std::string& text, uint8_t& columns, uint8_t& rows) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  unsigned long c = 0, r = 0;
  if (!ParseNumber(text.substr(0, x), 255, c) || !ParseNumber(text.substr(x + 1), 255, r)) return false;
  if ((c != 16 && c != 20 && c != 40) || (r != 2 && r != 4)) return false;
  columns = static_cast<uint8_t>(c);
  rows = static_cast<uint8_t>(r);
  return true;
}

// Whole length of a command in the set the intake follows; 0 when that set does not know it.
uint8_t LengthNow(const TCommandInfo& info) { return CommandLength(info, ExtendedState.commandSet); }

// The command of a byte in the set the intake follows, named by the core's table; null when unassigned there.
const TCommandInfo* FindCommand(uint8_t byte) {
  const TCommandInfo* info = FindCommandInfo(byte);
  return info && LengthNow(*info) != 0 ? info : nullptr;
}

std::string Hex(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += (i ? " " : "") + Hex(bytes[i]);
  return out;
}

std::string JsonString(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

template <typename T>
void JsonArray(std::ostream& out, const T* values, size_t count) {
  out << '[';
  for (size_t i = 0; i < count; ++i) out << (i ? "," : "") << static_cast<unsigned>(values[i]);
  out << ']';
}

const char* Bool(bool b) { return b ? "true" : "false"; }

void WriteExtendedJson(std::ostream& out) {
  const TExtendedState& x = ExtendedState;
  const TKeypadState& k = KeypadState;
  out << ",\n \"extended\":{\"mode\":\"" << (x.commandSet == TCommandSet::Numbered ? "numbered" : "extended")
      << "\",\"outputCount\":" << unsigned(x.outputCount) << ",\"brightness\":" << unsigned(x.brightness)
      << ",\"outputs\":[";
  for (uint8_t n = 0; n < kMaxOutputs; ++n)
    out << (n ? "," : "") << "{\"on\":" << Bool(x.outputs[n]) << ",\"pwm\":" << unsigned(x.pwm[n]) << '}';
  out << "],\n  \"keypad\":{\"mode\":\""
      << (k.mode == TKeypadMode::HoldUntilPolled ? "hold until polled" : "send as pressed")
      << "\",\"held\":";
  JsonArray(out, k.held, k.heldCount);
  out << ",\"lostKeys\":" << k.lostKeys << ",\"debounce\":" << unsigned(k.debounce)
      << ",\"autoRepeat\":" << unsigned(k.autoRepeat) << "}}";
}

}  // namespace

std::vector<TReplayOption> StandardReplayOptions(TReplayOptions& options) {
  return {
      {"--size", "CxR", "geometry: 16, 20 or 40 columns by 2 or 4 rows (default 20x4)",
       [&options](const std::string& value, std::string& error) {
         if (ParseSize(value, options.columns, options.rows)) return true;
         error = "bad --size '" + value + "': expected 16x2, 16x4, 20x2, 20x4, 40x2 or 40x4";
         return false;
       }},
      {"--ticks", "N", "cursor timer ticks (500 ms each) after the stream, 0 to 1000000 (default 0)",
       [&options](const std::string& value, std::string& error) {
         unsigned long n = 0;
         if (ParseNumber(value, kMaxTicks, n)) {
           options.ticks = static_cast<unsigned>(n);
           return true;
         }
         error = "bad --ticks '" + value + "': expected a whole number from 0 to 1000000";
         return false;
       }},
      {"--json", nullptr, "print the JSON dump of the module (the default)",
       [&options](const std::string&, std::string&) { return options.json = true; }},
      {"--trace", nullptr, "print one decoded line per text byte or command, before the JSON dump",
       [&options](const std::string&, std::string&) { return options.trace = true; }},
      {"--extended", nullptr, "the extended command set of the later modules (off by default)",
       [&options](const std::string&, std::string&) { return options.extended = true; }},
      {"--outputs", "N", "with --extended: N numbered outputs, 2 to 8 (FE 56 n / FE 57 n)",
       [&options](const std::string& value, std::string& error) {
         unsigned long n = 0;
         if (ParseNumber(value, kMaxOutputs, n) && n >= kMinNumberedOutputs) {
           options.outputs = static_cast<uint8_t>(n);
           return true;
         }
         error = "bad --outputs '" + value + "': expected a whole number from 2 to 8";
         return false;
       }},
  };
}

void PrintReplayUsage(std::ostream& out, const char* program, const std::vector<TReplayOption>& table,
                      const char* extraNotes) {
  out << "Usage: " << program << " [options] [FILE|-]\n"
      << "Runs a byte stream (FILE, or standard input for '-' or no FILE) through the emulated module as a\n"
      << "started emulator receives it, then prints the module's state as one JSON object on standard output.\n"
      << "\nOptions:\n";
  for (const TReplayOption& option : table) {
    std::string left = std::string("  ") + option.name + (option.valueName ? std::string(" ") + option.valueName : "");
    if (left.size() < 22) left.resize(22, ' ');
    else left += "  ";
    out << left << option.help << '\n';
  }
  out << "  -h, --help          this text\n"
      << "\nThe trace lines come first on standard output, then the JSON. Each line gives the offset of the\n"
      << "first byte in the stream, the text byte or command with its decoded arguments, the result\n"
      << "(0, 255 status changed, or a reply byte) and the cursor afterwards. Dropped unassigned commands\n"
      << "and a command left incomplete at the end are listed too.\n"
      << "Any byte stream is valid input. Exit status 0, or 2 for bad options or an unreadable file.\n";
  if (extraNotes && *extraNotes) out << extraNotes;
}

TParseOutcome ParseReplayCommandLine(int argc, const char* const* argv, const std::vector<TReplayOption>& table,
                                     TReplayOptions& options, std::string& error) {
  bool haveFile = false;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!onlyFiles && (arg == "-h" || arg == "--help")) return TParseOutcome::Help;
    if (!onlyFiles && arg == "--") {
      onlyFiles = true;
      continue;
    }
    if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const TReplayOption* option = nullptr;
      for (const TReplayOption& candidate : table)
        if (name == candidate.name) option = &candidate;
      if (!option) {
        error = "unknown option '" + name + "'";
        return TParseOutcome::Error;
      }
      std::string value;
      if (option->valueName) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          error = "option " + name + " needs a value " + option->valueName;
          return TParseOutcome::Error;
        }
      } else if (eq != std::string::npos) {
        error = "option " + name + " takes no value";
        return TParseOutcome::Error;
      }
      if (!option->apply(value, error)) return TParseOutcome::Error;
      continue;
    }
    if (haveFile) {
      error = "more than one input file ('" + options.file + "' and '" + arg + "')";
      return TParseOutcome::Error;
    }
    options.file = arg;
    haveFile = true;
  }
  return TParseOutcome::Run;
}

bool ReadReplayInput(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
  const bool useStdin = file == "-";
  std::FILE* in = useStdin ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) {
    error = "cannot open '" + file + "': " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + n);
  const bool failed = std::ferror(in);
  const int readErrno = errno;
  if (!useStdin) std::fclose(in);
  if (failed) {
    error = "cannot read '" + (useStdin ? std::string("standard input") : file) + "': " + std::strerror(readErrno);
    return false;
  }
  return true;
}

void CountIntakeResult(TReplayResult& result, const TIntakeResult& answer) {
  if (answer.statusChanged) ++result.statusChanges;
  result.replies.insert(result.replies.end(), answer.reply, answer.reply + answer.replyCount);
}

void ApplyCommandSet(const TReplayOptions& options) { SetExtendedMode(options.extended, options.outputs); }

TReplayResult RunReplay(const TReplayOptions& options, const std::vector<uint8_t>& bytes,
                        const TReplayHooks& hooks, std::ostream* trace) {
  TReplayResult result;
  ApplyCommandSet(options);
  ResetModule();
  SetGeometry(options.columns, options.rows);
  TReplayTracer tracer(trace ? *trace : std::cout);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (trace) tracer.Before(result.pending, i, bytes[i]);
    const TIntakeResult answer = IntakeByte(result.pending, bytes[i]);
    if (trace) tracer.After(result.pending, answer);
    CountIntakeResult(result, answer);
  }
  if (trace) tracer.Finish(result.pending);
  if (hooks.afterStream) hooks.afterStream();
  if (hooks.tick)
    for (unsigned t = 0; t < options.ticks; ++t) hooks.tick();
  return result;
}

void WriteReplayJson(std::ostream& out, const TReplayResult& result) {
  const TLcdState& s = LcdState;
  out << "{\"columns\":" << unsigned(s.columns) << ",\"rows\":" << unsigned(s.rows) << ",\"cursor\":["
      << unsigned(s.cursorCol) << ',' << unsigned(s.cursorRow) << "],\n";
  out << " \"flags\":{\"lineWrap\":" << Bool(s.lineWrap) << ",\"autoScroll\":" << Bool(s.autoScroll)
      << ",\"underlineCursor\":" << Bool(s.underlineCursor) << ",\"blockCursor\":" << Bool(s.blockCursor)
      << ",\"backlight\":" << Bool(s.backlight) << ",\"gpo\":" << Bool(s.gpo) << "},\n";
  out << " \"contrast\":" << unsigned(s.contrast) << ",\"status\":[" << JsonString(s.backlightText) << ','
      << JsonString(s.contrastText) << ',' << JsonString(s.gpoText) << "],\n";
  out << " \"display\":[";
  for (uint8_t r = 1; r <= s.rows; ++r) {
    out << (r > 1 ? ",\n  " : "\n  ") << '[';
    for (uint8_t c = 1; c <= s.columns; ++c)
      out << (c > 1 ? "," : "") << unsigned(s.displayMemory[MemoryIndex(c, r)]);
    out << ']';
  }
  out << "],\n \"memory\":";
  JsonArray(out, s.displayMemory, kMemorySize);
  out << ",\n \"glyphs\":[";
  for (uint8_t slot = 0; slot < 8; ++slot) {
    out << (slot ? ",\n  " : "\n  ");
    JsonArray(out, CharGen[slot].rows, 8);
  }
  out << "],\n \"pending\":";
  JsonArray(out, result.pending.bytes, result.pending.count);
  out << ",\"replies\":";
  JsonArray(out, result.replies.data(), result.replies.size());
  out << ",\"statusChanges\":" << result.statusChanges;
  if (ExtendedModeOn()) WriteExtendedJson(out);
  out << "}\n";
}

std::string DescribeCommand(const std::vector<uint8_t>& command) {
  if (command.size() < 2) return "";
  const uint8_t* a = command.data() + 2;
  const size_t n = command.size() - 2;
  std::ostringstream out;
  auto arg = [&](size_t i) { return i < n ? unsigned(a[i]) : 0u; };
  switch (command[1]) {
    case '#': out << "col=" << arg(0) << " digit=" << arg(1); break;
    case '=': out << "col=" << arg(0) << " height=" << arg(1); break;
    case '|':
      out << "col=" << arg(0) << " row=" << arg(1) << " dir=" << (arg(2) == 0 ? "right" : "left");
      if (arg(2) > 1) out << '(' << arg(2) << ')';
      out << " len=" << arg(3);
      break;
    case 'G': out << "col=" << arg(0) << " row=" << arg(1); break;
    case 'N': out << "slot=" << arg(0) << " rows=" << HexBytes(a + 1, n > 1 ? n - 1 : 0); break;
    case 'P': out << "value=" << arg(0); break;
    case 'B': out << "ignored=" << arg(0); break;
    case 'V':
    case 'W':
      if (n > 0) out << "output=" << arg(0);
      break;
    case 'U':
    case '~':
    case 0x99: out << "value=" << arg(0); break;
    case 0xC0: out << "output=" << arg(0) << " value=" << arg(1); break;
    default: break;
  }
  return out.str();
}

void TReplayTracer::Before(const TRxPending& pending, size_t offset, uint8_t byte) {
  if (pending.count == 0) start_ = offset;
  sequence_.assign(pending.bytes, pending.bytes + pending.count);
  sequence_.push_back(byte);
}

void TReplayTracer::After(const TRxPending& pending, const TIntakeResult& result) {
  if (pending.count != 0) return;  // still waiting for bytes
  out_ << start_ << ' ';
  if (sequence_[0] != kCommandByte) {
    const uint8_t c = sequence_[0];
    out_ << "text 0x" << Hex(c);
    if (c >= 0x20 && c < 0x7F) out_ << " '" << static_cast<char>(c) << '\'';
    if (c == kExtendedClearByte && ExtendedModeOn()) out_ << " (clear display)";
  } else {
    const TCommandInfo* info = FindCommand(sequence_[1]);
    if (!info) {
      out_ << "dropped " << HexBytes(sequence_.data(), sequence_.size()) << " (unassigned command byte 0x"
           << Hex(sequence_[1]) << ")\n";
      return;
    }
    if (info->letter)
      out_ << info->letter;
    else
      out_ << "0x" << Hex(info->byte);
    const std::string args = DescribeCommand(sequence_);
    if (!args.empty()) out_ << ' ' << args;
    out_ << " (" << info->name << ')';
  }
  // 0 for nothing, 255 for a status change, else the reply bytes.
  out_ << " ->";
  if (result.statusChanged) {
    out_ << " 255 status [" << LcdState.backlightText << '|' << LcdState.contrastText << '|' << LcdState.gpoText << ']';
  } else if (result.replyCount == 0) {
    out_ << " 0";
  }
  if (result.replyCount != 0) {
    for (uint8_t k = 0; k < result.replyCount; ++k) out_ << ' ' << unsigned(result.reply[k]);
    out_ << " reply";
  }
  out_ << " cursor=" << unsigned(LcdState.cursorCol) << ',' << unsigned(LcdState.cursorRow) << '\n';
}

void TReplayTracer::Finish(const TRxPending& pending) {
  if (pending.count == 0) return;
  out_ << start_ << " incomplete " << HexBytes(pending.bytes, pending.count);
  if (pending.count >= 2) {
    if (const TCommandInfo* info = FindCommand(pending.bytes[1])) {
      const unsigned missing = LengthNow(*info) - pending.count;
      out_ << " (" << (info->letter ? std::string(1, info->letter) : "0x" + Hex(info->byte)) << ' ' << info->name
           << ", waits for " << missing
           << (missing == 1 ? " more byte)" : " more bytes)");
    }
  } else {
    out_ << " (waits for a command byte)";
  }
  out_ << '\n';
}
