// The headless runner's common part: options, reading the stream, one run through the intake, the JSON
// dump and the decoded trace. Independent of the panel and raster linked by each replay program.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/choices.h"
#include "core/intake.h"
#include "files/output_file.h"
#include "core/lcd_state.h"

struct TReplayOptions {
  uint8_t columns = kDefaultGeometry.columns;
  uint8_t rows = kDefaultGeometry.rows;
  bool sizeGiven = false;  // --size given: it wins over a recording's header
  unsigned ticks = 0;
  bool json = false;   // --json; the dump is printed unless --text alone asks for the text instead
  bool trace = false;
  bool extended = false;  // the extended command set, as the programs' --extended
  uint8_t outputs = 0;    // --outputs N: numbered outputs in the extended set (0: none)
  uint8_t typeCode = kDefaultTypeCode;  // --type-code N: what the type query FE 37 answers
  bool typeCodeGiven = false;           // it wins over a recording's header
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
  const char* help;
  std::function<bool(const std::string& value, std::string& error)> apply;
  // An optional value only as "--name=VALUE": the next argument is never taken (it may be the FILE).
  bool valueOnlyAfterEquals = false;
};

// --size, --ticks, --json, --text, --trace, --raw, --extended, --outputs and the live modes' options, bound to options.
std::vector<TReplayOption> StandardReplayOptions(TReplayOptions& options);

// A whole number of decimal digits only, at most limit.
bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value);

enum class TParseOutcome { Run, Help, Version, Error };
// Parses "--name value", "--name=value", flags, -h/--help, --version, "--" and one FILE or "-"; on Error,
// error says why.
TParseOutcome ParseReplayCommandLine(int argc, const char* const* argv, const std::vector<TReplayOption>& table,
                                     TReplayOptions& options, std::string& error);
void PrintReplayUsage(std::ostream& out, const char* program, const std::vector<TReplayOption>& table,
                      const char* extraNotes);
// "glimr-replay 0.9.1.0": the --version line.
std::string ReplayVersionLine(const char* program);

struct TReplayResult;

struct TReplayHooks {
  std::function<void(uint8_t columns, uint8_t rows)> start;  // the front-end's Start; default ResetModule, SetGeometry
  std::function<TIntakeResult(TRxPending&, uint8_t)> intake;  // default IntakeByte
  std::function<void()> statusChanged;  // e.g. the DOS status box redrawn
  std::function<void()> afterStream;    // e.g. the window's repaint, before the ticks
  std::function<void(TReplayResult&)> tick;  // one cursor clock step; required when ticks > 0
};

// The replies kept for the dump: a host that floods FE 7 must not grow memory without end.
constexpr size_t kKeptReplies = 1u << 20;

struct TReplayResult {
  TRxPending pending{};
  std::vector<uint8_t> replies;  // reply bytes, in order, the first kKeptReplies of them
  uint64_t repliesNotKept = 0;
  unsigned statusChanges = 0;    // results that changed a status value
};

// Adds one intake result to the run's replies and status changes.
void CountIntakeResult(TReplayResult& result, const TIntakeResult& answer);

// One run through the module, fed block by block as the bytes arrive (from a file, a recording or a live
// link): Begin starts it as the front-end's Start does, Feed hands every byte to the intake (the replies of
// the block are returned for a live link to send), End finishes the trace, runs afterStream and the ticks.
class TReplaySession {
 public:
  TReplaySession(const TReplayOptions& options, TReplayHooks hooks, std::ostream* trace, bool times);
  // The same with the trace lines handed to traceLines one by one (the control mode keeps them).
  TReplaySession(const TReplayOptions& options, TReplayHooks hooks,
                 std::function<void(const std::string& line)> traceLines, bool times);
  ~TReplaySession();
  void Begin();
  const std::vector<uint8_t>& Feed(const uint8_t* bytes, size_t count, uint64_t timeMs);
  TReplayResult& End();
  // A host went away or a new one came at timeMs: its half-sent command is dropped (said in the trace).
  void HostChanged(uint64_t timeMs);
  // A keypad key taken at timeMs (sent, held or lost), said in the trace among the host's bytes.
  void KeyPressed(uint8_t key, bool sent, bool lost, uint64_t timeMs);
  // The run so far (the control mode asks while it goes on).
  const TReplayResult& Result() const { return result_; }
  // count steps of the cursor clock (the tick hook), as --ticks runs them after the stream.
  void Tick(unsigned count);

 private:
  TReplayOptions options_;
  TReplayHooks hooks_;
  std::ostream* trace_ = nullptr;
  std::function<void(const std::string& line)> traceLines_;
  bool times_;
  class TStreamDecoder* decoder_ = nullptr;
  TReplayResult result_;
  std::vector<uint8_t> blockReplies_;
  uint64_t offset_ = 0;
};

// The same for a whole stream at once (tests and the golden images).
TReplayResult RunReplay(const TReplayOptions& options, const std::vector<uint8_t>& bytes,
                        const TReplayHooks& hooks, std::ostream* trace);

// The command set and the type code of the options, for a run about to start (before ResetModule).
void ApplyCommandSet(const TReplayOptions& options);

// Feeds FILE to the session: a recording block by block with its times, a raw stream in 64 KB blocks, never
// read whole. The geometry of a recording's header is taken unless --size was given (call before Begin: the
// header is read at once). False with a message when the file cannot be read or a recording is malformed.
class TStreamInput;
bool OpenReplayInput(TStreamInput& input, TReplayOptions& options, std::string& error);
// The geometry and command set of an opened recording's header, as OpenReplayInput takes them.
void TakeRecordingHeader(const TStreamInput& input, TReplayOptions& options);
// seen, if given, sees every block before the session does (the fuzz target's checks).
struct TInputBlock;
bool FeedReplayInput(TStreamInput& input, TReplaySession& session, std::string& error,
                     const std::function<void(const TInputBlock&)>& seen = {});

// The module after the run as one JSON object; the extended mode's state only when it is on.
void WriteReplayJson(std::ostream& out, const TReplayResult& result);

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

// The visible rows as lines of text, one character per cell (stand-ins in ReplayTextChar).
void WriteReplayText(std::ostream& out);
char ReplayTextChar(uint8_t code);

// text as a JSON string: '"' and '\\' escaped, control bytes and bytes from 7F on as \u00XX.
std::string JsonString(const std::string& text);

// Standard output flushed and checked: false with a message when it could not be written (a full disk).
bool FlushStandardOutput(std::string& error);
