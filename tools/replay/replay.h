// The headless runner's common part: options, reading the stream, one run through the intake, the JSON
// dump and the decoded trace. Independent of the panel and raster linked by each replay program.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/intake.h"

struct TReplayOptions {
  uint8_t columns = 20;
  uint8_t rows = 4;
  unsigned ticks = 0;
  bool json = true;  // the dump is always printed; --json only says so
  bool trace = false;
  bool extended = false;  // the extended command set, as the programs' --extended
  uint8_t outputs = 0;    // --outputs N: numbered outputs in the extended set (0: none)
  std::string file = "-";  // "-" is standard input
};

// One command-line option. valueName is null for a flag; apply returns false with a message on bad input.
struct TReplayOption {
  const char* name;  // "--size"
  const char* valueName;
  const char* help;
  std::function<bool(const std::string& value, std::string& error)> apply;
};

// --size, --ticks, --json, --trace, --extended, --outputs, bound to options.
std::vector<TReplayOption> StandardReplayOptions(TReplayOptions& options);

enum class TParseOutcome { Run, Help, Error };
// Parses "--name value", "--name=value", flags, -h/--help, "--" and one FILE or "-"; on Error, error says why.
TParseOutcome ParseReplayCommandLine(int argc, const char* const* argv, const std::vector<TReplayOption>& table,
                                     TReplayOptions& options, std::string& error);
void PrintReplayUsage(std::ostream& out, const char* program, const std::vector<TReplayOption>& table,
                      const char* extraNotes);

// Reads the whole stream; false with a message if the file cannot be read.
bool ReadReplayInput(const std::string& file, std::vector<uint8_t>& bytes, std::string& error);

struct TReplayHooks {
  std::function<void()> afterStream;  // e.g. the window's repaint, before the ticks
  std::function<void()> tick;         // one cursor clock step; required when ticks > 0
};

struct TReplayResult {
  TRxPending pending{};
  std::vector<uint8_t> replies;  // every reply byte, in order
  unsigned statusChanges = 0;    // results that changed a status value
};

// Adds one intake result to the run's replies and status changes.
void CountIntakeResult(TReplayResult& result, const TIntakeResult& answer);

// Starts the module as the window's Start does (ResetModule, SetGeometry), feeds every byte through
// IntakeByte, then runs the hooks. The panel must already be bound. Trace lines go to trace if given.
TReplayResult RunReplay(const TReplayOptions& options, const std::vector<uint8_t>& bytes,
                        const TReplayHooks& hooks, std::ostream* trace);

// The command set of the options, for a run about to start (before ResetModule).
void ApplyCommandSet(const TReplayOptions& options);

// The module after the run as one JSON object; the extended mode's state only when it is on.
void WriteReplayJson(std::ostream& out, const TReplayResult& result);

// The trace decoder, usable on its own: call Before with the buffer as it is before each byte and After
// with the buffer and result after IntakeByte; Finish reports a command left incomplete.
class TReplayTracer {
 public:
  explicit TReplayTracer(std::ostream& out) : out_(out) {}
  void Before(const TRxPending& pending, size_t offset, uint8_t byte);
  void After(const TRxPending& pending, const TIntakeResult& result);
  void Finish(const TRxPending& pending);

 private:
  std::ostream& out_;
  size_t start_ = 0;
  std::vector<uint8_t> sequence_;
};

// The text of one complete command's arguments, e.g. "col=5 row=2"; empty for commands without any.
std::string DescribeCommand(const std::vector<uint8_t>& command);
