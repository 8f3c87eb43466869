#include "tools/play/player.h"

#include <algorithm>

#include "recording/recording.h"

TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error) {
  TPlayPass sent;
  return PlayStream(input, options, target, error, sent);
}

TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error,
                    TPlayPass& sent) {
  sent = {};
  const uint64_t passStart = target.NowMs();
  // Set by a host line: the target was closed then (a pass after one that ended with a host line: now).
  uint64_t closedAt = passStart;
  // When the last block went out, while the target has not been closed since: its replies are still due.
  bool replyDue = false;
  uint64_t sentAt = 0;
  const uint64_t settleMs = std::min<uint64_t>(options.waitMs, kHostChangeSettleMs);
  TInputBlock block;
  while (!target.Stopped() && input.Next(block, error)) {
    // A new host comes only with something after its host line.
    if (!target.IsOpen()) {
      // --fast waits only until the emulator has seen the old host go: a virtual port keeps no boundary
      // between one host's close and the next one's open.
      const bool waited = options.fast ? target.WaitHostGone(closedAt + kHostChangePauseMs)
                                       : target.WaitUntil(closedAt + kHostChangePauseMs);
      if (!waited) return TPlayEnd::TargetFailed;
      if (!target.Reopen()) return TPlayEnd::TargetFailed;
      ++sent.hostChanges;
    }
    if (input.IsRecording()) {
      if (!target.WaitUntil(passStart + DueMs(block.timeMs, options))) return TPlayEnd::TargetFailed;
      if (target.Stopped()) break;
    }
    if (block.hostChange) {
      if (replyDue && !target.WaitUntil(sentAt + settleMs)) return TPlayEnd::TargetFailed;
      if (!target.Close()) return TPlayEnd::TargetFailed;
      closedAt = target.NowMs();
      replyDue = false;
      continue;
    }
    if (!target.Send(block.bytes)) return TPlayEnd::TargetFailed;
    sent.bytes += block.bytes.size();
    sentAt = target.NowMs();
    replyDue = true;
  }
  return error.empty() ? TPlayEnd::Done : TPlayEnd::InputFailed;
}
