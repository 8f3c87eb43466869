// One run through the emulated module as a started emulator receives it: the run's settings, the hooks a
// program binds its panel with, the replies and status changes it counts, and the session fed block by block.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/choices.h"
#include "core/intake.h"
#include "core/lcd_state.h"

// What a run takes before its first byte: the geometry, the command set, the type code, and the cursor
// clock's ticks after the stream. The given flags say that a user chose it, over a recording's header.
struct TReplayRun {
  uint8_t columns = kDefaultGeometry.columns;
  uint8_t rows = kDefaultGeometry.rows;
  bool sizeGiven = false;  // --size given: it wins over a recording's header
  unsigned ticks = 0;
  bool extended = false;  // the extended command set, as the programs' --extended
  uint8_t outputs = 0;    // --outputs N: numbered outputs in the extended set (0: none)
  uint8_t typeCode = kDefaultTypeCode;  // --type-code N: what the type query FE 37 answers
  bool typeCodeGiven = false;           // it wins over a recording's header
};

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
  TReplaySession(const TReplayRun& run, TReplayHooks hooks, std::ostream* trace, bool times);
  // The same with the trace lines handed to traceLines one by one (the control mode keeps them).
  TReplaySession(const TReplayRun& run, TReplayHooks hooks, std::function<void(const std::string& line)> traceLines,
                 bool times);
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
  TReplayRun run_;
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
TReplayResult RunReplay(const TReplayRun& run, const std::vector<uint8_t>& bytes, const TReplayHooks& hooks,
                        std::ostream* trace);

// The command set and the type code of the run, for a run about to start (before ResetModule).
void ApplyCommandSet(const TReplayRun& run);
