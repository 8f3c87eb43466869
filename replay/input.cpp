#include "replay/input.h"

bool OpenReplayInput(TStreamInput& input, const std::string& path, bool raw, TReplayRun& run, std::string& error) {
  if (!input.Open(path, error, !raw)) return false;
  TakeRecordingHeader(input, run);
  return true;
}

void TakeRecordingHeader(const TStreamInput& input, TReplayRun& run) {
  if (input.IsRecording() && !run.sizeGiven) {
    run.columns = input.Header().columns;
    run.rows = input.Header().rows;
  }
  // The command set the recorded run took, unless --extended or --outputs say otherwise.
  if (input.IsRecording() && !run.extended && run.outputs == 0) {
    run.extended = input.Header().extended;
    run.outputs = input.Header().extended ? input.Header().outputs : 0;
  }
  if (input.IsRecording() && !run.typeCodeGiven) run.typeCode = input.Header().typeCode;
}

bool FeedReplayInput(TStreamInput& input, TReplaySession& session, std::string& error,
                     const std::function<void(const TInputBlock&)>& seen) {
  TInputBlock block;
  while (input.Next(block, error)) {
    if (seen) seen(block);
    if (block.hostChange) {
      session.HostChanged(block.timeMs);  // as the emulator did when the host changed while recording
    } else {
      session.Feed(block.bytes.data(), block.bytes.size(), block.timeMs);
    }
  }
  return error.empty();
}

