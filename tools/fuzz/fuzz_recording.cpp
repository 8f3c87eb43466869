// libFuzzer target on the recording reader and the replay session (built by scripts/fuzz.sh with clang):
// any bytes, read as glimr-replay reads a FILE (a recording or a raw stream), fed through the session with
// its trace. Checked: the blocks keep their bounds (size, time order, the latest time), every message and
// trace line holds printable text only and of a bounded length, and the intake's invariants hold after it.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/lcd_state.h"
#include "recording/recording.h"
#include "replay/input.h"
#include "tools/fuzz/intake_check.h"

namespace {

// A message or trace line a terminal can show as it is.
bool Printable(const std::string& text, size_t limit) {
  if (text.size() > limit) return false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return true;
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %.300s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kEmpty[1] = {0};
  std::FILE* file = fmemopen(size ? const_cast<uint8_t*>(data) : (uint8_t*)kEmpty, size ? size : 1, "rb");
  if (!file) return 0;
  if (!size) std::fgetc(file);  // at the end: an empty stream
  TStreamInput input;
  std::string error;
  TReplayRun run;
  if (!input.OpenStream(file, true, "'fuzz'", error)) {
    if (!Printable(error, 400)) Fail("unprintable or long message", error);
    return 0;
  }
  TakeRecordingHeader(input, run);
  InitModule();
  std::ostringstream trace;
  TReplaySession session(run, {}, &trace, input.IsRecording());
  session.Begin();
  uint64_t lastTime = 0;
  const bool fed = FeedReplayInput(input, session, error, [&](const TInputBlock& block) {
    if (block.bytes.size() > kRecordingMaxBlock + 65536) Fail("block too long", std::to_string(block.bytes.size()));
    if (block.hostChange && !block.bytes.empty()) Fail("host line with bytes", "");
    if (!block.hostChange && block.bytes.empty()) Fail("empty block", "");
    if (block.timeMs < lastTime || block.timeMs > kRecordingMaxTimeMs) Fail("time out of order or range", std::to_string(block.timeMs));
    if (!input.IsRecording() && block.timeMs != 0) Fail("raw stream with a time", "");
    lastTime = block.timeMs;
  });
  if (!fed && !Printable(error, 400)) Fail("unprintable or long message", error);
  const TReplayResult& result = session.End();
  if (!IntakeInvariantsHold(result.pending)) Fail("intake invariants broken", "");
  std::istringstream lines(trace.str());
  for (std::string line; std::getline(lines, line);) {
    if (!Printable(line, 1000)) Fail("unprintable or long trace line", line);
  }
  return 0;
}
