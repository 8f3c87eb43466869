#include "tools/play/player.h"

#include "recording/recording.h"

TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error) {
  TPlayPass sent;
  return PlayStream(input, options, target, error, sent);
}

TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error,
                    TPlayPass& sent) {
  sent = {};
  const uint64_t passStart = target.NowMs();
  TInputBlock block;
  while (!target.Stopped() && input.Next(block, error)) {
    if (input.IsRecording()) {
      if (!target.WaitUntil(passStart + DueMs(block.timeMs, options))) return TPlayEnd::TargetFailed;
      if (target.Stopped()) break;
    }
    if (block.hostChange) {
      if (!target.Close()) return TPlayEnd::TargetFailed;
      // --fast drops this pause too: the emulators tell a reopened line or a new connection without it.
      if (!options.fast && !target.WaitUntil(target.NowMs() + kHostChangePauseMs)) return TPlayEnd::TargetFailed;
      if (!target.Reopen()) return TPlayEnd::TargetFailed;
      ++sent.hostChanges;
      continue;
    }
    if (!target.Send(block.bytes)) return TPlayEnd::TargetFailed;
    sent.bytes += block.bytes.size();
  }
  return error.empty() ? TPlayEnd::Done : TPlayEnd::InputFailed;
}
