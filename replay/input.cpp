/*
 * Connects a stream or recording to a replay session. Opening the input also settles the run's
 * settings: values the user gave stay, the others come from a recording's header. That has to
 * happen before the session is built, since the session copies the run. FeedReplayInput then
 * passes the blocks on in order until the input ends or fails.
 */
#include "replay/input.h"

bool OpenReplayInput(TStreamInput& input, const std::string& path, bool raw, TReplayRun& run, std::string& error) {
  if (!input.Open(path, error, !raw)) return false;
  TakeRecordingHeader(input, run);
  return true;
}

TGivenChoices TakeRecordingHeader(const TRecordingHeader& header, const TGivenChoices& given, TRecordingHeader& choices) {
  const TGivenChoices taken = {!given.size, !given.baud, !given.commandSet, !given.typeCode};
  if (taken.size) {
    choices.columns = header.columns;
    choices.rows = header.rows;
  }
  if (taken.baud) choices.baud = header.baud;
  // The command set the recorded run took.
  if (taken.commandSet) {
    choices.extended = header.extended;
    // A recording without the extended set also clears the outputs, so no count from the earlier
    // choices stays behind.
    choices.outputs = header.extended ? header.outputs : 0;
  }
  if (taken.typeCode) choices.typeCode = header.typeCode;
  return taken;
}

void TakeRecordingHeader(const TStreamInput& input, TReplayRun& run) {
  if (!input.IsRecording()) return;
  // Starts from the run's own values, so copying every field back below leaves the ones not taken
  // unchanged.
  TRecordingHeader choices;
  choices.columns = run.columns;
  choices.rows = run.rows;
  choices.extended = run.extended;
  choices.outputs = run.outputs;
  choices.typeCode = run.typeCode;
  // The replay has no line speed to take: the bytes take no time.
  TakeRecordingHeader(input.Header(), {run.sizeGiven, true, run.extended || run.outputs != 0, run.typeCodeGiven},
                      choices);
  run.columns = choices.columns;
  run.rows = choices.rows;
  run.extended = choices.extended;
  run.outputs = choices.outputs;
  run.typeCode = choices.typeCode;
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
  // Next returns false at the end and on failure alike; only the message tells them apart, so
  // error must be empty on entry.
  return error.empty();
}

