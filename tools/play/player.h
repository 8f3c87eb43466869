// glimr-play's schedule: which block goes out when, and where the target is opened again for a new host.
// The target and the clock are behind TPlayTarget, so the schedule runs against a fake one in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/play/play.h"

class TStreamInput;

// How long a closed target stays closed at a host change, so that the emulator sees the old host go (and
// handles what it sent) before the new one comes.
constexpr uint64_t kHostChangePauseMs = 200;
// How long replies to the old host's last block may take before its line is closed at a host change (at most
// --wait): a reply closed off the line would be lost.
constexpr uint64_t kHostChangeSettleMs = 200;

class TPlayTarget {
 public:
  virtual ~TPlayTarget() = default;
  // Milliseconds since the player began.
  virtual uint64_t NowMs() = 0;
  // Waits until atMs (no wait when it has passed), taking replies meanwhile; false when the target failed.
  virtual bool WaitUntil(uint64_t atMs) = 0;
  // Sends one block and takes the replies already there; false when the target failed.
  virtual bool Send(const std::vector<uint8_t>& bytes) = 0;
  // Closes the target, so that the emulator sees its host go (a target that cannot be told, such as a
  // file, does nothing); Reopen opens it again as a new host. False when that fails.
  virtual bool Close() = 0;
  virtual bool Reopen() = 0;
  // With --fast, between a host line's Close and the Reopen: waits until the emulator has seen the old host
  // go, at most until atMs. A virtual port tells (its link opens the line itself to drop the replies the old
  // host left); a TCP connection needs no wait (each is its own stream); any other target returns at once.
  virtual bool WaitHostGone(uint64_t atMs) = 0;
  // False between a Close and its Reopen.
  virtual bool IsOpen() = 0;
  // SIGINT or SIGTERM came: the run ends after the current step.
  virtual bool Stopped() = 0;
};

enum class TPlayEnd { Done, TargetFailed, InputFailed };

// Plays input once: a recording's blocks at their times (DueMs after the start of this pass), a raw stream's
// blocks at once; a recording's host line closes the target at its time (once the replies to the block before
// it have had kHostChangeSettleMs, at most --wait) and opens it again kHostChangePauseMs later (with --fast as
// soon as the emulator has seen the host go) for the next block: a host line with no block after it leaves the target closed (a later pass of
// --loop opens it). error says why for InputFailed.
TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error);
// What one pass sent: a --loop over a pass that sent nothing would only spin.
struct TPlayPass {
  uint64_t bytes = 0;
  uint64_t hostChanges = 0;  // the times the target was opened again for a new host
};
TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error,
                    TPlayPass& sent);
