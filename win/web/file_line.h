// The file the web page plays into the window: a recording or raw stream as a line of links/, read by the
// recording reader (in blocks, never whole) and delivered as a host's blocks are, whole or cut where the
// timeline stops; and the timeline's steps over it by the module's own framing. No toolkit: where the
// page reads the file is behind a function.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/commands.h"
#include "core/intake.h"
#include "links/link_core.h"
#include "recording/recording.h"

// A line with no one to answer: replies are dropped and counted.
class TFileLine final : public TLinkCore {
 public:
  // ready: whether the file's next bytes are at hand (the page reads ahead; what it has not read yet waits).
  explicit TFileLine(std::function<bool()> ready) : ready_(std::move(ready)) {}
  std::string Name() const override { return "File"; }
  bool Open() override;
  void Close() override;

  // A new file: its header read now, so that the page can preselect what the recording says.
  bool Choose(const std::string& path, bool raw, std::string& error);
  bool IsRecording() const { return recording_; }
  const TRecordingHeader& Header() const { return header_; }

  // The time of the block at hand, in ms since Start; -1 at the end.
  double NextTime() { return Load() ? static_cast<double>(block_.timeMs) : -1; }
  // Delivers up to limit bytes, block by block, of the blocks due by untilMs and while the file's next bytes
  // are at hand; the count, 0 at the end.
  uint32_t Advance(uint32_t limit, double untilMs);
  // The next byte, -1 at the end.
  int Peek() { return Load() ? block_.bytes[used_] : -1; }

  // The steps over the stream's units (a command, or a run of text up to the next command), byte by byte
  // by the module's framing: intake is the receiver's half command, which every byte delivered updates.
  // Forward to the end of the unit at the position, at most limit bytes.
  void StepUnit(uint32_t limit, const TRxPending& intake, TCommandSet set);
  // Forward up to target, taking the position as a unit's start: where the last unit began.
  uint64_t LastUnitStart(uint64_t target, const TRxPending& intake, TCommandSet set);

  bool Ended() const { return ended_; }
  uint64_t Offset() const { return offset_; }
  uint64_t BlockStart() const { return blockStart_; }
  uint64_t BlockEnd() const { return blockStart_ + block_.bytes.size(); }
  const std::string& Error() const { return error_; }
  static uint64_t ClockMs() { return clockMs_; }
  // A new run's clock starts at the recording's 0, whatever time the last run stopped at.
  static void ResetClock() { clockMs_ = 0; }
  // After every block: the page takes the lines at once, so that the module's memory never holds many.
  void SetBlockDone(std::function<void()> done) { blockDone_ = std::move(done); }

 private:
  bool HasReplyPath() const override { return false; }
  TReplyWrite WriteReply(uint8_t) override { return TReplyWrite::Failed; }
  bool Load();
  void TakeHostChange();

  static inline uint64_t clockMs_ = 0;
  std::function<bool()> ready_;
  std::function<void()> blockDone_;
  bool hostChangeDue_ = false;
  uint64_t hostChangeMs_ = 0;
  bool probed_ = false;
  std::string path_;
  bool raw_ = false;
  bool recording_ = false;
  TRecordingHeader header_;
  std::unique_ptr<TStreamInput> input_;
  TInputBlock block_;
  size_t used_ = 0;
  uint64_t offset_ = 0;
  uint64_t blockStart_ = 0;
  bool ended_ = false;
  std::string error_;
};
