/*
 * Turns glimr-play's command line into a TPlayOptions, and a block's recorded time into the time
 * it is due. ParsePlayCommandLine walks the arguments once, sets options as it meets them and
 * holds FILE and TARGET back until the whole line is read, so a check across options does not
 * depend on their order. The outcome is a TPlayParse; error gets its text where that is Error.
 * DueMs then divides by the speed accepted here and relies on its range, which excludes zero.
 */
#include "tools/play/play.h"

#include <cmath>
#include <cstdlib>

#include "core/decimal.h"
#include "files/quote.h"
#include "glimr/version.h"

// The limits named in this text are kept elsewhere: 0.1 to 100 in ParseSpeed, 60000 in ParseWait,
// and both again in the parser's error messages. Change them together.
const char* const kPlayUsage =
    "Usage: glimr-play [--speed X] [--fast] [--loop] [--wait MS] [--raw] [--file] FILE TARGET\n"
    "Sends FILE to TARGET as a host would: a recording (a file whose first line begins with\n"
    "\"glimr-recording \") block by block at its own times, divided by X; any other file as a raw byte\n"
    "stream, as fast as the target takes it. Every byte that comes back is reported on standard output\n"
    "as it arrives (\"REPLY MS: HEX ...\", milliseconds since the first block), then a summary line.\n"
    "Where the recording says a new host began (a line \"MS host\"), TARGET is closed (once the replies\n"
    "to the block before have had up to 0.2 s, at most --wait) and opened again 0.2 s later (with --fast\n"
    "as soon as the emulator has seen the host go: at once on TCP, on a virtual port when its link has\n"
    "opened the line to drop unread replies, at most 0.2 s) for the next block, so that the emulator\n"
    "drops what the old host left half-sent, as it did\n"
    "when recorded (a real module cannot tell; a file given with --file is left open); a host line with\n"
    "no block after it leaves TARGET closed. glimr-replay --until-hangup ends at that close: play such a\n"
    "recording into glimr-replay --until-hangup=N (N: its host lines plus one, not counting a host line\n"
    "at its end) or --for SECONDS instead.\n"
    "\n"
    "TARGET: a serial device or pseudo-terminal path (e.g. a glimrw or glimr-replay --pty link; opened raw,\n"
    "19200 baud 8N1), or HOST:PORT, [IPv6]:PORT for a TCP listener (glimrw --listen, glimr-replay --listen).\n"
    "\n"
    "  --speed X   0.1 to 100 (default 1): 2 plays twice as fast, 0.5 half as fast\n"
    "  --fast      no pauses: every block as soon as the target takes it (a host line: see above)\n"
    "  --loop      play FILE again and again until SIGINT or SIGTERM (not with standard input; a FILE\n"
    "              with no byte to send ends with a reason, status 2)\n"
    "  --wait MS   wait this long for replies after the last block, 0 to 60000 (default 500)\n"
    "  --raw       send FILE as a raw byte stream even if it begins like a recording\n"
    "  --file      allow a regular file, FIFO or other non-terminal as TARGET (refused otherwise)\n"
    "  -h, --help     this text\n"
    "  -v, --version  the program's name and version\n"
    "\n"
    "Every wait is bounded: a target that takes no byte for 5 s ends the run. Exit status 0; 1 when the\n"
    "target failed or went away while playing, or the run was interrupted (without --loop); 2 for bad\n"
    "options, an unreadable FILE or a TARGET that cannot be opened.\n";

namespace {

// The lower bound matters beyond the usage text: DueMs divides by this value, so zero must not get
// through.
bool ParseSpeed(const std::string& text, double& speed) { return ParseDecimalFraction(text, 0.1, 100, speed); }

// Parsed into 64 bits first, then narrowed; the cast loses nothing because the limit is 60000. On
// failure ms keeps its earlier value, such as the default 500.
bool ParseWait(const std::string& text, unsigned& ms) {
  uint64_t value = 0;
  if (!ParseWholeNumber(text, 60000, value)) return false;
  ms = static_cast<unsigned>(value);
  return true;
}

}  // namespace

// Stops at the first thing that decides the outcome: "--help --bogus" gives Help, while "--bogus
// --help" gives Error. Options met before an Error stay set in options, but file and target are
// filled only once both are known.
TPlayParse ParsePlayCommandLine(int argc, const char* const* argv, TPlayOptions& options, std::string& error) {
  std::string positional[2];
  int count = 0;
  bool onlyPositional = false;
  bool speedGiven = false, waitGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The size check lets a lone "-" through as a positional argument, which names standard input
    // as FILE. After "--" even an argument such as "-x" is positional.
    if (!onlyPositional && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        onlyPositional = true;
        continue;
      }
      if (arg == "-h" || arg == "--help") return TPlayParse::Help;
      if (arg == "-v" || arg == "--version") return TPlayParse::Version;
      const size_t eq = arg.find('=');
      // With no "=" eq is npos and substr takes the whole argument. "--speed=2" gives the name
      // "--speed" and later the value "2".
      const std::string name = arg.substr(0, eq);
      const bool takesValue = name == "--speed" || name == "--wait";
      std::string value;
      if (takesValue) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
          // The next argument is taken whatever it looks like, and ++i keeps the loop from reading
          // it again. In "--speed --fast" the value is "--fast", so --fast is not set as an
          // option.
          value = argv[++i];
        } else {
          error = "option " + name + " needs a value";
          return TPlayParse::Error;
        }
      } else if (eq != std::string::npos) {
        error = "option " + Quoted(name) + " takes no value";
        return TPlayParse::Error;
      }
      if (takesValue) {
        // A value given twice would silently be the last one.
        bool& seen = name == "--speed" ? speedGiven : waitGiven;
        if (seen) {
          error = "option " + name + " given twice: it takes one value";
          return TPlayParse::Error;
        }
        seen = true;
      }
      if (name == "--speed") {
        if (!ParseSpeed(value, options.speed)) {
          error = "bad --speed " + Quoted(value) + ": expected a number from 0.1 to 100";
          return TPlayParse::Error;
        }
      } else if (name == "--wait") {
        if (!ParseWait(value, options.waitMs)) {
          error = "bad --wait " + Quoted(value) + ": expected milliseconds from 0 to 60000";
          return TPlayParse::Error;
        }
      } else if (name == "--fast") {
        options.fast = true;
      } else if (name == "--loop") {
        options.loop = true;
      } else if (name == "--file") {
        options.allowFile = true;
      } else if (name == "--raw") {
        options.raw = true;
      } else {
        error = "unknown option " + Quoted(name);
        return TPlayParse::Error;
      }
      continue;
    }
    if (count == 2) {
      error = "too many arguments (" + Quoted(arg) + "): expected FILE TARGET";
      return TPlayParse::Error;
    }
    positional[count++] = arg;
  }
  // FILE comes first, so a single positional argument is taken as FILE and TARGET is the one
  // reported as absent.
  if (count < 2) {
    error = count == 0 ? "no FILE and TARGET given" : "no TARGET given";
    return TPlayParse::Error;
  }
  options.file = positional[0];
  options.target = positional[1];
  // Checked after the loop, so --loop may stand before or after FILE. Standard input can be read
  // only once, so there would be nothing for a second pass.
  if (options.loop && options.file == "-") {
    error = "--loop needs a FILE to read again, not standard input";
    return TPlayParse::Error;
  }
  return TPlayParse::Run;
}

std::string PlayVersionLine() { return GLIMR_VERSION_LINE("glimr-play"); }

// A recorded 1000 ms is due at 500 with speed 2 and at 2000 with speed 0.5. With fast each block
// is due at 0, the start of the pass, so recorded times cause no pause.
uint64_t DueMs(uint64_t timeMs, const TPlayOptions& options) {
  if (options.fast) return 0;
  // Saturated: a time beyond what the clock can count is simply never reached.
  const double due = std::round(static_cast<double>(timeMs) / options.speed);
  // Converting a double too large for uint64_t is undefined, so the size is checked before the
  // cast. 1.8e19 lies a little below 2^64 (about 1.845e19); a speed below 1 can push a large
  // recorded time past it.
  return due >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(due);
}
