// A stream or a recording read into a replay session: a recording block by block with its times and host
// changes, a raw stream in 64 KB blocks, never read whole; a recording's header taken as the run's settings.
#pragma once
#include <functional>
#include <string>

#include "recording/recording.h"
#include "replay/session.h"

// Opens path ("-": standard input; raw: never a recording) and takes a recording's header into run (call
// before Begin: the header is read at once). False with a message when the file cannot be read or a
// recording's header is malformed.
bool OpenReplayInput(TStreamInput& input, const std::string& path, bool raw, TReplayRun& run, std::string& error);
// Which of a run's choices a user made (the options of a command line, the page's address): a recording's
// header does not override those.
struct TGivenChoices {
  bool size = false;        // --size
  bool baud = false;        // --baud
  bool commandSet = false;  // --extended or --outputs
  bool typeCode = false;    // --type-code
};
// The one rule of a recording's header over the options: its geometry, line speed, command set and type
// code each taken into choices unless given. Returns which it took.
TGivenChoices TakeRecordingHeader(const TRecordingHeader& header, const TGivenChoices& given, TRecordingHeader& choices);
// The same over the run's settings, for an opened input (nothing for a raw stream).
void TakeRecordingHeader(const TStreamInput& input, TReplayRun& run);
// Every block of input fed to session; seen, if given, sees every block before the session does (the fuzz
// target's checks). False with a message when the file cannot be read or a line is malformed.
bool FeedReplayInput(TStreamInput& input, TReplaySession& session, std::string& error,
                     const std::function<void(const TInputBlock&)>& seen = {});
