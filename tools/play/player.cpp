#include "tools/play/player.h"

#include "recording/recording.h"

TPlayEnd PlayStream(TStreamInput& input, const TPlayOptions& options, TPlayTarget& target, std::string& error) {
  const uint64_t passStart = target.NowMs();
  TInputBlock block;
  while (!target.Stopped() && input.Next(block, error)) {
    if (input.IsRecording()) {
      if (!target.WaitUntil(passStart + DueMs(block.timeMs, options))) return TPlayEnd::TargetFailed;
      if (target.Stopped()) break;
    }
    if (block.hostChange) {
      if (!target.Close()) return TPlayEnd::TargetFailed;
      if (!target.WaitUntil(target.NowMs() + kHostChangePauseMs) || !target.Reopen()) return TPlayEnd::TargetFailed;
      continue;
    }
    if (!target.Send(block.bytes)) return TPlayEnd::TargetFailed;
  }
  return error.empty() ? TPlayEnd::Done : TPlayEnd::InputFailed;
}
