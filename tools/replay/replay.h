// The replay programs' common part: their options and command line, and the program run that checks the
// outputs, feeds the input to a session of the replay library and prints what was asked. Independent of the
// panel and raster linked by each replay program.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "files/output_file.h"
#include "replay/dump.h"
#include "replay/input.h"
#include "replay/session.h"

// A replay program's options: the run's settings (the replay library's), then what is printed and where the
// bytes come from.
struct TReplayOptions : TReplayRun {
  bool json = false;   // --json; the dump is printed unless --text alone asks for the text instead
  bool trace = false;
  bool text = false;
  bool raw = false;    // --raw: the input is a byte stream even if it begins like a recording
  std::string file = "-";  // "-" is standard input
  bool fileGiven = false;
  // The live modes: the bytes come from a host on a virtual port or a TCP listener instead of FILE.
  bool pty = false;         // --pty[=LINK]
  std::string ptyLink;      // LINK, or empty
  std::string listen;       // --listen [ADDR:]PORT, or empty
  unsigned untilHangup = 0;  // --until-hangup[=N]: end when the Nth host has gone (0: not asked for)
  double forSeconds = 0;    // --for SECONDS: end after this long (0: no limit)
  uint32_t idleDropSeconds = 0;  // --idle-drop SECONDS: a TCP host silent that long is dropped (0: never)
  bool control = false;     // --control: line commands on standard input, one answer line each
  bool Live() const { return pty || !listen.empty(); }
};

// One command-line option. valueName is null for a flag; apply returns false with a message on bad input.
struct TReplayOption {
  const char* name;  // "--size"
  const char* valueName;  // "[=LINK]"-style names (starting with '[') take an optional value
  std::string help;
  std::function<bool(const std::string& value, std::string& error)> apply;
  // An optional value only as "--name=VALUE": the next argument is never taken (it may be the FILE).
  bool valueOnlyAfterEquals = false;
};

// --size, --ticks, --json, --text, --trace, --raw, --extended, --outputs and the live modes' options, bound to options.
std::vector<TReplayOption> StandardReplayOptions(TReplayOptions& options);

enum class TParseOutcome { Run, Help, Version, Error };
// Parses "--name value", "--name=value", flags, -h/--help, --version, "--" and one FILE or "-"; on Error,
// error says why.
TParseOutcome ParseReplayCommandLine(int argc, const char* const* argv, const std::vector<TReplayOption>& table,
                                     TReplayOptions& options, std::string& error);
void PrintReplayUsage(std::ostream& out, const char* program, const std::vector<TReplayOption>& table,
                      const char* extraNotes);
// "glimr-replay 0.9.1.0": the --version line.
std::string ReplayVersionLine(const char* program);

// The whole of a replay program after its options are parsed and its panel bound: the output files checked
// (not the input, not one another, a place that may be written), the input opened and fed, then writeImages
// (PNG files; false with a message), the text and the JSON on standard output. Returns the exit status: 0,
// or 2 with a message on standard error for a refused output, an unreadable input or a failed output.
int RunReplayProgram(const char* program, TReplayOptions& options, const TReplayHooks& hooks,
                     const std::vector<TNamedFile>& outputs,
                     const std::function<bool(std::string& error)>& writeImages);

// The live modes: the link made and announced on standard error, the bytes fed to the session as they come
// and the replies sent at once, until the host hangs up (--until-hangup), --for SECONDS or SIGINT, SIGTERM
// or SIGHUP. 0, or 2 with a message when the link cannot be made or waiting fails.
int RunLiveSession(const char* program, const TReplayOptions& options, TReplaySession& session, std::string& error);

// Standard output flushed and checked: false with a message when it could not be written (a full disk).
bool FlushStandardOutput(std::string& error);
