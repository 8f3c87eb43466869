#include "tools/replay/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>

#include "core/choices.h"
#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "glimr/version.h"
#include "glyphs/fonts.h"
#include "panel/video.h"
#include "decode/decode.h"
#include "recording/recording.h"
#include "files/output_file.h"
#include "files/quote.h"

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= limit;
}

namespace {

constexpr unsigned kMaxTicks = 1000000;

const char* SizeHelp() {
  static const std::string help = std::string("geometry: ") + kColumnList.text + " columns by " + kRowList.text +
                                  " rows (default " + GeometryName(kDefaultGeometry).text + ")";
  return help.c_str();
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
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

namespace {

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
      {"--size", "CxR", SizeHelp(),
       [&options](const std::string& value, std::string& error) {
         TGeometry g{};
         if (ParseGeometry(value.c_str(), g)) {
           options.columns = g.columns;
           options.rows = g.rows;
           return options.sizeGiven = true;
         }
         error = "bad --size " + Quoted(value) + ": expected " + kGeometryList.text;
         return false;
       }},
      {"--ticks", "N", "cursor timer ticks (500 ms each) after the stream, 0 to 1000000 (default 0)",
       [&options](const std::string& value, std::string& error) {
         unsigned long n = 0;
         if (ParseNumber(value, kMaxTicks, n)) {
           options.ticks = static_cast<unsigned>(n);
           return true;
         }
         error = "bad --ticks " + Quoted(value) + ": expected a whole number from 0 to 1000000";
         return false;
       }},
      {"--json", nullptr, "print the JSON dump of the module (the default unless --text is given)",
       [&options](const std::string&, std::string&) { return options.json = true; }},
      {"--text", nullptr, "print the visible rows as lines of text, one character per cell",
       [&options](const std::string&, std::string&) { return options.text = true; }},
      {"--trace", nullptr, "print one decoded line per run of text or command, with warnings, first",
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
         error = "bad --outputs " + Quoted(value) + ": expected a whole number from 2 to 8";
         return false;
       }},
      {"--type-code", "N", "what the type query FE 37 answers, 0 to 255 (default 5)",
       [&options](const std::string& value, std::string& error) {
         unsigned long n = 0;
         if (ParseNumber(value, 255, n)) {
           options.typeCode = static_cast<uint8_t>(n);
           return options.typeCodeGiven = true;
         }
         error = "bad --type-code " + Quoted(value) + ": expected a whole number from 0 to 255";
         return false;
       }},
      {"--raw", nullptr, "take FILE as a raw byte stream even if it begins like a recording",
       [&options](const std::string&, std::string&) { return options.raw = true; }},
      {"--pty", "[=LINK]", "live: a virtual port (also reachable as the symbolic link LINK) instead of FILE",
       [&options](const std::string& value, std::string&) {
         options.ptyLink = value;
         return options.pty = true;
       }},
      {"--listen", "[ADDR:]PORT", "live: a TCP listener (127.0.0.1 unless ADDR; port 0 picks one) instead of FILE",
       [&options](const std::string& value, std::string& error) {
         if (value.empty()) {
           error = "--listen needs a port";
           return false;
         }
         options.listen = value;
         return true;
       }},
      {"--idle-drop", "SECONDS", "live, with --listen: drop a host silent for SECONDS, 1 to 86400 (default: never)",
       [&options](const std::string& value, std::string& error) {
         unsigned long n = 0;
         if (ParseNumber(value, 86400, n) && n >= 1 && value[0] != '0') {
           options.idleDropSeconds = static_cast<uint32_t>(n);
           return true;
         }
         error = "bad --idle-drop " + Quoted(value) + ": expected whole seconds from 1 to 86400";
         return false;
       }},
      {"--control", nullptr,
       "a live display that answers line commands on standard input, one line each (with or without a link)",
       [&options](const std::string&, std::string&) { return options.control = true; }},
      {"--until-hangup", "[=N]", "live: end when the host has come and gone (N: when N hosts have, one by one)",
       [&options](const std::string& value, std::string& error) {
         unsigned long n = 1;
         if (!value.empty() && (!ParseNumber(value, 100000, n) || n < 1 || value[0] == '0')) {
           error = "bad --until-hangup " + Quoted(value) + ": expected a number of hosts from 1 to 100000";
           return false;
         }
         options.untilHangup = static_cast<unsigned>(n);
         return true;
       },
       true},
      {"--for", "SECONDS", "live: end after SECONDS (0.1 to 86400)",
       [&options](const std::string& value, std::string& error) {
         char* end = nullptr;
         const double seconds = value.empty() || value[0] == '-' ? -1 : std::strtod(value.c_str(), &end);
         if (seconds >= 0.1 && seconds <= 86400 && end && *end == '\0') {
           options.forSeconds = seconds;
           return true;
         }
         error = "bad --for " + Quoted(value) + ": expected seconds from 0.1 to 86400";
         return false;
       }},
  };
}

void PrintReplayUsage(std::ostream& out, const char* program, const std::vector<TReplayOption>& table,
                      const char* extraNotes) {
  out << "Usage: " << program << " [options] [FILE|-]\n"
      << "Runs a byte stream (FILE, or standard input for '-' or no FILE) through the emulated module as a\n"
      << "started emulator receives it, then prints the module's state as one JSON object on standard output.\n"
      << "With --pty or --listen the bytes come live from a host instead, and the replies go back to it.\n"
      << "\nOptions:\n";
  for (const TReplayOption& option : table) {
    std::string left = std::string("  ") + option.name;
    if (option.valueName) left += (option.valueName[0] == '[' && option.valueName[1] == '=' ? "" : " ") + std::string(option.valueName);
    if (left.size() + 2 <= 22) left.resize(22, ' ');  // at least two blanks before the text
    else left += "  ";
    out << left << option.help << '\n';
  }
  out << "  -h, --help          this text\n"
      << "  -v, --version       the program's name and version\n"
      << "\nFILE is a raw byte stream or a recording (a text file whose first line begins with\n"
      << "\"glimr-recording \"; its blocks are fed with their times, and its size is the geometry unless --size\n"
      << "is given). The input is read as it comes, never whole.\n"
      << "\nWhat is printed on standard output, in this order: the trace (--trace), the text (--text), the JSON\n"
      << "(--json, or when --text is not given). A trace line is: the offset of its first byte in the stream,\n"
      << "the time in ms since Start (recordings and live runs), the bytes in hex, a colon, then the run of\n"
      << "text or the command with its arguments and, after \"->\", what it did (reply bytes, status texts,\n"
      << "the cursor). Lines with \"warning:\" after the offset flag what host software gets wrong: unassigned\n"
      << "command bytes (and which bytes then show as text), arguments outside the panel or range, and a\n"
      << "command cut off at the end of the input.\n"
      << "--text stand-ins: user glyphs (codes 0 to 7) show as '*', the full block 255 as '#', blank codes\n"
      << "(8 to 32, 128 to 160) as a space, and codes with no plain character (92, the yen sign; 126, 127, the\n"
      << "arrows; 161 to 254) as '?'; every other code is its ASCII character.\n"
      << "Any byte stream is valid input. Exit status 0; 2 for bad options, an unreadable file or a malformed\n"
      << "recording, or when an output (standard output, a PNG) could not be written.\n";
  if (extraNotes && *extraNotes) out << extraNotes;
}

TParseOutcome ParseReplayCommandLine(int argc, const char* const* argv, const std::vector<TReplayOption>& table,
                                     TReplayOptions& options, std::string& error) {
  bool haveFile = false;
  bool onlyFiles = false;
  std::vector<bool> given(table.size());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!onlyFiles && (arg == "-h" || arg == "--help")) return TParseOutcome::Help;
    if (!onlyFiles && (arg == "-v" || arg == "--version")) return TParseOutcome::Version;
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
        error = "unknown option " + Quoted(name);
        return TParseOutcome::Error;
      }
      std::string value;
      const bool optionalValue = option->valueName && option->valueName[0] == '[';
      if (optionalValue) {
        // "--pty", "--pty=LINK" and "--pty LINK" (a next argument that is no option); "--until-hangup=N" only.
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
          if (value.empty()) {
            error = "option " + name + "= needs a value after '='";
            return TParseOutcome::Error;
          }
        } else if (!option->valueOnlyAfterEquals && i + 1 < argc && argv[i + 1][0] != '-') {
          value = argv[++i];
        }
      } else if (option->valueName) {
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
      // A value given twice would silently be the last one.
      if (option->valueName) {
        const size_t index = static_cast<size_t>(option - table.data());
        if (given.size() <= index) given.resize(table.size());
        if (given[index]) {
          error = "option " + name + " given twice: it takes one value";
          return TParseOutcome::Error;
        }
        given[index] = true;
      }
      if (!option->apply(value, error)) return TParseOutcome::Error;
      continue;
    }
    if (haveFile) {
      error = "more than one input file (" + Quoted(options.file) + " and " + Quoted(arg) + ")";
      return TParseOutcome::Error;
    }
    options.file = arg;
    options.fileGiven = haveFile = true;
  }
  if (options.pty && !options.listen.empty()) {
    error = "--pty and --listen: choose one";
    return TParseOutcome::Error;
  }
  if (options.Live() && haveFile) {
    error = "a live mode (--pty, --listen) reads from its host, not from " + Quoted(options.file);
    return TParseOutcome::Error;
  }
  if (options.control) {
    // The commands ask for what the other modes print at the end, and the session ends at quit.
    const char* clash = haveFile           ? "an input file"
                        : options.text     ? "--text"
                        : options.json     ? "--json"
                        : options.trace    ? "--trace"
                        : options.raw      ? "--raw"
                        : options.ticks    ? "--ticks"
                        : options.untilHangup ? "--until-hangup"
                        : options.forSeconds > 0 ? "--for"
                                           : nullptr;
    if (clash) {
      error = std::string("--control takes its questions as commands, not ") + clash;
      return TParseOutcome::Error;
    }
  }
  if (!options.Live() && (options.untilHangup || options.forSeconds > 0)) {
    error = std::string(options.untilHangup ? "--until-hangup" : "--for") + " needs --pty or --listen";
    return TParseOutcome::Error;
  }
  if (options.idleDropSeconds > 0 && options.listen.empty()) {
    error = "--idle-drop needs --listen";
    return TParseOutcome::Error;
  }
  return TParseOutcome::Run;
}

void CountIntakeResult(TReplayResult& result, const TIntakeResult& answer) {
  if (answer.statusChanged) ++result.statusChanges;
  for (uint8_t k = 0; k < answer.replyCount; ++k) {
    if (result.replies.size() < kKeptReplies) {
      result.replies.push_back(answer.reply[k]);
    } else {
      ++result.repliesNotKept;
    }
  }
}

TReplaySession::TReplaySession(const TReplayOptions& options, TReplayHooks hooks, std::ostream* trace, bool times)
    : TReplaySession(options, std::move(hooks),
                     trace ? std::function<void(const std::string&)>(
                                 [trace](const std::string& line) { *trace << line << '\n'; })
                           : nullptr,
                     times) {
  trace_ = trace;
}

TReplaySession::TReplaySession(const TReplayOptions& options, TReplayHooks hooks,
                               std::function<void(const std::string& line)> traceLines, bool times)
    : options_(options), hooks_(std::move(hooks)), traceLines_(std::move(traceLines)), times_(times) {
  if (traceLines_) {
    TDecodeOptions decode;
    decode.columns = options.columns;
    decode.rows = options.rows;
    decode.times = times;
    decode.extended = options.extended;
    decode.outputs = options.outputs;
    decoder_ = new TStreamDecoder(decode, traceLines_);
  }
}

TReplaySession::~TReplaySession() { delete decoder_; }

void TReplaySession::Begin() {
  ApplyCommandSet(options_);
  if (hooks_.start) {
    hooks_.start(options_.columns, options_.rows);
  } else {
    ResetModule();
    SetGeometry(options_.columns, options_.rows);
  }
}

const std::vector<uint8_t>& TReplaySession::Feed(const uint8_t* bytes, size_t count, uint64_t timeMs) {
  blockReplies_.clear();
  for (size_t i = 0; i < count; ++i) {
    if (decoder_) decoder_->Byte(offset_, bytes[i], timeMs);
    ++offset_;
    const TIntakeResult answer = hooks_.intake ? hooks_.intake(result_.pending, bytes[i])
                                               : IntakeByte(result_.pending, bytes[i]);
    if (decoder_) decoder_->Effect(TDecodeEffect{answer, &LcdState});
    if (answer.statusChanged && hooks_.statusChanged) hooks_.statusChanged();
    CountIntakeResult(result_, answer);
    blockReplies_.insert(blockReplies_.end(), answer.reply, answer.reply + answer.replyCount);
  }
  if (decoder_) {
    decoder_->Flush();
    if (times_ && trace_) trace_->flush();  // live runs and recordings: the lines as the blocks come
  }
  return blockReplies_;
}

void TReplaySession::HostChanged(uint64_t timeMs) {
  if (decoder_) decoder_->HostChanged(offset_, timeMs);
  result_.pending.count = 0;
}

void TReplaySession::KeyPressed(uint8_t key, bool sent, bool lost, uint64_t timeMs) {
  if (decoder_) decoder_->Key(offset_, timeMs, key, sent, lost);
}

void TReplaySession::Tick(unsigned count) {
  if (hooks_.tick)
    for (unsigned t = 0; t < count; ++t) hooks_.tick(result_);
}

TReplayResult& TReplaySession::End() {
  if (decoder_) decoder_->Finish();
  if (hooks_.afterStream) hooks_.afterStream();
  Tick(options_.ticks);
  return result_;
}

void ApplyCommandSet(const TReplayOptions& options) {
  SetExtendedMode(options.extended, options.outputs);
  ModuleOptions.typeCode = options.typeCode;
}

TReplayResult RunReplay(const TReplayOptions& options, const std::vector<uint8_t>& bytes,
                        const TReplayHooks& hooks, std::ostream* trace) {
  TReplaySession session(options, hooks, trace, false);
  session.Begin();
  session.Feed(bytes.data(), bytes.size(), 0);
  return session.End();
}

bool OpenReplayInput(TStreamInput& input, TReplayOptions& options, std::string& error) {
  if (!input.Open(options.file, error, !options.raw)) return false;
  TakeRecordingHeader(input, options);
  return true;
}

void TakeRecordingHeader(const TStreamInput& input, TReplayOptions& options) {
  if (input.IsRecording() && !options.sizeGiven) {
    options.columns = input.Header().columns;
    options.rows = input.Header().rows;
  }
  // The command set the recorded run took, unless --extended or --outputs say otherwise.
  if (input.IsRecording() && !options.extended && options.outputs == 0) {
    options.extended = input.Header().extended;
    options.outputs = input.Header().extended ? input.Header().outputs : 0;
  }
  if (input.IsRecording() && !options.typeCodeGiven) options.typeCode = input.Header().typeCode;
}

bool FeedReplayInput(TStreamInput& input, TReplaySession& session, std::string& error,
                     const std::function<void(const TInputBlock&)>& seen) {
  TInputBlock block;
  while (input.Next(block, error)) {
    if (seen) seen(block);
    if (block.hostChange) {
      session.HostChanged(block.timeMs);  // as the emulator did when the host changed while recording
    } else {
      session.Feed(block.bytes.data(), block.bytes.size(), block.timeMs);
    }
  }
  return error.empty();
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
  if (result.repliesNotKept) out << ",\"repliesNotKept\":" << result.repliesNotKept;
  out << ",\"statusChanges\":" << result.statusChanges;
  if (ExtendedModeOn()) WriteExtendedJson(out);
  out << "}\n";
}

char ReplayTextChar(uint8_t code) {
  if (code < 8) return '*';
  if (code == 0xFF) return '#';
  if (code <= 0x20 || (code >= 0x80 && code <= 0xA0)) return ' ';
  if (code == 0x5C || code >= 0x7E) return '?';
  return static_cast<char>(code);
}

void WriteReplayText(std::ostream& out) {
  const TLcdState& s = LcdState;
  for (uint8_t r = 1; r <= s.rows; ++r) {
    std::string line;
    for (uint8_t c = 1; c <= s.columns; ++c) line += ReplayTextChar(s.displayMemory[MemoryIndex(c, r)]);
    out << line << '\n';
  }
}

bool FlushStandardOutput(std::string& error) {
  std::cout.flush();
  const bool streamOk = static_cast<bool>(std::cout);
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (streamOk && flushed) return true;
  error = std::string("cannot write standard output: ") + (errno ? std::strerror(errno) : "write failed");
  return false;
}

std::string ReplayVersionLine(const char* program) { return std::string(program) + " " + GLIMR_VERSION; }

int RunReplayProgram(const char* program, TReplayOptions& options, const TReplayHooks& hooks,
                     const std::vector<TNamedFile>& outputs,
                     const std::function<bool(std::string& error)>& writeImages) {
  std::string error;
  if (options.outputs && !options.extended)
    std::cerr << program << ": warning: --outputs has no effect without --extended\n";
  // Before anything is read or written: a picture must not land on the stream it is made from.
  std::vector<TNamedFile> inputs;
  if (!options.Live()) inputs.push_back({options.file, "the input"});
  std::vector<TNamedFile> all = {{"-", "standard output"}};  // the JSON or text, when it goes to a file
  all.insert(all.end(), outputs.begin(), outputs.end());
  bool outputsOk = CheckDistinctFiles(inputs, all, error);
  for (size_t i = 0; outputsOk && i < outputs.size(); ++i) {
    outputsOk = CheckOutputPath(outputs[i].path, error);
    if (!outputsOk) error = "cannot write " + outputs[i].role + " " + error;
  }
  if (!outputsOk) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  TStreamInput input;
  if (!options.Live() && !OpenReplayInput(input, options, error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  TReplaySession session(options, hooks, options.trace ? &std::cout : nullptr, options.Live() || input.IsRecording());
  const bool fed = options.Live() ? RunLiveSession(program, options, session, error) == 0
                                  : (session.Begin(), FeedReplayInput(input, session, error));
  const TReplayResult& result = session.End();
  if (!fed) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  if (writeImages && !writeImages(error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  if (options.text) WriteReplayText(std::cout);
  if (options.json || !options.text) WriteReplayJson(std::cout, result);
  if (!FlushStandardOutput(error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  return 0;
}
