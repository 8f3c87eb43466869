/*
 * Turns a command line into replay options and carries out one run, from a file, standard input or
 * a live host, to the printed state. StandardReplayOptions builds a table whose entries write into
 * one TReplayOptions; a caller may append entries of its own, and both the parser and the usage
 * text work from that table. After a parse that ends in Run, RunReplayProgram checks the paths,
 * opens the input, feeds a TReplaySession, then writes pictures, text and JSON in that order.
 * Failures travel as text in an error string, which the run prints on standard error before it
 * returns status 2.
 */
#include "tools/replay/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>

#include "core/choices.h"
#include "core/decimal.h"
#include "core/extended.h"
#include "files/output_file.h"
#include "files/quote.h"
#include "glimr/version.h"
#include "options/shared_options.h"
#include "recording/recording.h"

namespace {

// The help and the error text of --ticks spell this bound out as 1000000, so a change here has to
// be made in both.
constexpr unsigned kMaxTicks = 1000000;

// The help texts of the live modes' options start so.
const std::string kLiveWithListen = "live, with --listen: ";

// An option both families take, as this table holds it.
TReplayOption Shared(const TSharedOption& option, std::function<bool(const std::string&, std::string&)> apply,
                     const std::string& before = {}) {
  return {option.name, option.valueName, before + option.help, std::move(apply)};
}

}  // namespace

// Each apply function holds a reference to options, so options must outlive the table. It must
// also be the object given to ParseReplayCommandLine, whose checks between options read what these
// functions stored.
std::vector<TReplayOption> StandardReplayOptions(TReplayOptions& options) {
  return {
      Shared(kSizeOption,
             [&options](const std::string& value, std::string& error) {
               TGeometry g{};
               if (!TakeSizeValue(value, g, error)) return false;
               options.columns = g.columns;
               options.rows = g.rows;
               // The assignment is also the return value: it records that a size was given and
               // reports success in one step, as the plain flags below do.
               return options.sizeGiven = true;
             }),
      {"--ticks", "N", "cursor timer ticks (500 ms each) after the stream, 0 to 1000000 (default 0)",
       [&options](const std::string& value, std::string& error) {
         uint64_t n = 0;
         if (ParseWholeNumber(value, kMaxTicks, n)) {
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
      Shared(kExtendedOption, [&options](const std::string&, std::string&) { return options.extended = true; }),
      Shared(kOutputsOption,
             [&options](const std::string& value, std::string& error) {
               return TakeOutputsValue(value, options.outputs, error);
             }),
      Shared(kTypeCodeOption,
             [&options](const std::string& value, std::string& error) {
               // The && keeps typeCodeGiven unset when the value is refused.
               return TakeTypeCodeValue(value, options.typeCode, error) && (options.typeCodeGiven = true);
             }),
      {"--raw", nullptr, "take FILE as a raw byte stream even if it begins like a recording",
       [&options](const std::string&, std::string&) { return options.raw = true; }},
      {"--pty", "[=LINK]", "live: a virtual port (also reachable as the symbolic link LINK) instead of FILE",
       [&options](const std::string& value, std::string&) {
         options.ptyLink = value;
         return options.pty = true;
       }},
      {"--listen", "[ADDR:]PORT", "live: a TCP listener (127.0.0.1 unless ADDR; port 0 picks one) instead of FILE",
       [&options](const std::string& value, std::string& error) {
         // The value name begins with '[', so the parser treats the value as optional and a bare
         // --listen arrives here as an empty string. Stored, it would look like no listener at
         // all, since the later checks test listen.empty().
         if (value.empty()) {
           error = "--listen needs a port";
           return false;
         }
         options.listen = value;
         return true;
       }},
      Shared(
          kIdleDropOption,
          [&options](const std::string& value, std::string& error) {
            return TakeIdleDropValue(value, options.idleDropSeconds, error);
          },
          kLiveWithListen),
      {"--control", nullptr,
       "a live display that answers line commands on standard input, one line each (with or without a link)",
       [&options](const std::string&, std::string&) { return options.control = true; }},
      {"--until-hangup", "[=N]", "live: end when the host has come and gone (N: when N hosts have, one by one)",
       [&options](const std::string& value, std::string& error) {
         // Without a value the count is one host. Zero is refused because untilHangup 0 means "not
         // given" to the later checks and to the live loop.
         uint64_t n = 1;
         if (!value.empty() && (!ParseWholeNumber(value, 100000, n) || n < 1)) {
           error = "bad --until-hangup " + Quoted(value) + ": expected a number of hosts from 1 to 100000";
           return false;
         }
         options.untilHangup = static_cast<unsigned>(n);
         return true;
       },
       true},
      {"--for", "SECONDS", "live: end after SECONDS (0.1 to 86400)",
       [&options](const std::string& value, std::string& error) {
         // The lower bound keeps a given limit above 0, the value that the later checks and the
         // live loop take as no limit.
         if (ParseDecimalFraction(value, 0.1, 86400, options.forSeconds)) return true;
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
    std::string left = option.name;
    // A name starting with "[=" is joined directly, giving "--pty[=LINK]"; others get a space, as
    // in "--ticks N" and "--listen [ADDR:]PORT".
    if (option.valueName) left += (option.valueName[0] == '[' && option.valueName[1] == '=' ? "" : " ") + std::string(option.valueName);
    out << HelpItem(left, option.help, 22, 110);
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

// Reads the arguments from left to right and stops at the first error, -h or -v, so a mistake
// before --help wins and one after it goes unseen. Values are applied at once, which leaves
// options partly filled when the outcome is not Run. Rules between options are checked after the
// loop, so their order on the command line does not matter.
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
    // A lone "-" has size 1 and is taken as the input file, as is an argument after "--" even if
    // it begins with '-'.
    if (!onlyFiles && arg.size() > 1 && arg[0] == '-') {
      // Without '=' eq is npos and substr takes the whole argument; "--ticks=5" gives the name
      // "--ticks" and later the value "5".
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const TReplayOption* option = nullptr;
      // The search goes on after a match, so if two entries share a name the later one is used.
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
          // "--pty out" therefore makes "out" the link, not an input file. An entry with
          // valueOnlyAfterEquals does not reach this: in "--until-hangup 3" the 3 is read as a
          // file name.
          value = argv[++i];
        }
      } else if (option->valueName) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
          // A required value is taken whatever it looks like, so in "--ticks -h" the -h goes to
          // the apply function and no help is shown.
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
        // option points into table, so its distance from the first element is its index in given.
        // Flags without a value skip this test and may be repeated.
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
  // Only the first clash in the chain is named. The tests look at values, so "--ticks 0" passes
  // like the default it equals.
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
  // This comes after the control check, so "--control --for 5" is told of the clash and not
  // advised to add a link that would not help.
  if (!options.Live() && (options.untilHangup || options.forSeconds > 0)) {
    error = std::string(options.untilHangup ? "--until-hangup" : "--for") + " needs --pty or --listen";
    return TParseOutcome::Error;
  }
  // Only the TCP listener is given the idle time; TLiveLink::Make does not use it for a virtual
  // port.
  if (options.idleDropSeconds > 0 && options.listen.empty()) {
    error = "--idle-drop needs --listen";
    return TParseOutcome::Error;
  }
  return TParseOutcome::Run;
}

// Both the stream state and the C file's error flag persist, so a write that failed earlier in the
// run is still reported here.
bool FlushStandardOutput(std::string& error) {
  std::cout.flush();
  const bool streamOk = static_cast<bool>(std::cout);
  // Cleared so that a leftover value is not printed as the reason; if fflush sets none, the text
  // is "write failed".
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
  // A live run reads no file, so there is no input for an output to collide with.
  if (!options.Live()) inputs.push_back({options.file, "the input"});
  std::vector<TNamedFile> all = {{"-", "standard output"}};  // the JSON or text, when it goes to a file
  all.insert(all.end(), outputs.begin(), outputs.end());
  bool outputsOk = CheckDistinctFiles(inputs, all, error);
  // Stops at the first path that cannot be written, before any input is consumed, and adds the
  // option's role to the reason.
  for (size_t i = 0; outputsOk && i < outputs.size(); ++i) {
    outputsOk = CheckOutputPath(outputs[i].path, error);
    if (!outputsOk) error = "cannot write " + outputs[i].role + " " + error;
  }
  if (!outputsOk) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  TStreamInput input;
  // The input has to be open before the session is made, because the session's last argument asks
  // whether it is a recording.
  if (!options.Live() && !OpenReplayInput(input, options.file, options.raw, options, error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  TReplaySession session(options, hooks, options.trace ? &std::cout : nullptr, options.Live() || input.IsRecording());
  // RunLiveSession calls Begin itself, so only the file branch does it here; the comma makes the
  // result of FeedReplayInput the value of that branch.
  const bool fed = options.Live() ? RunLiveSession(program, options, session, error) == 0
                                  : (session.Begin(), FeedReplayInput(input, session, error));
  // The session is ended before fed is looked at, so this happens after a failed feed too. result
  // is a reference and is used while session is still in scope.
  const TReplayResult& result = session.End();
  if (!fed) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  // Pictures are made after End and before the text and JSON, so a picture that fails leaves both
  // unprinted.
  if (writeImages && !writeImages(error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  if (options.text) WriteReplayText(std::cout);
  // With --text alone no JSON follows; with both options the text comes first.
  if (options.json || !options.text) WriteReplayJson(std::cout, result);
  // Output may still sit in a buffer, so a full disk can show up only here, and it must turn into
  // status 2.
  if (!FlushStandardOutput(error)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  return 0;
}
