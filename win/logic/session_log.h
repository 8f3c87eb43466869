// What glimrw keeps of a session besides the panel: the decoded lines (for --trace[=FILE] and the Command log
// window) and the recording (--record FILE). No toolkit; the window logic feeds it as blocks arrive.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/output_file.h"

#include "decode/decode.h"
#include "recording/recording.h"
#include "win/logic/window_logic.h"

// The lines of the Command log window: the last kCommandLogLines, cleared on request; Pause keeps the lines
// coming but tells the window not to follow them, so a person can read.
constexpr size_t kCommandLogLines = 10000;

class TCommandLog {
 public:
  void Add(const std::string& line);
  void Clear();
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }
  const std::deque<std::string>& Lines() const { return lines_; }
  // Every line, each ended by a line feed: what Copy puts on the clipboard.
  std::string Text() const;
  // Grows with every change, so a window can tell whether to show the lines again.
  uint64_t Revision() const { return revision_; }
  // Lines added and clears since the start: a window that showed up to an earlier count appends the rest.
  uint64_t Added() const { return added_; }
  uint64_t Clears() const { return clears_; }

 private:
  uint64_t added_ = 0;
  uint64_t clears_ = 0;
  std::deque<std::string> lines_;
  bool paused_ = false;
  uint64_t revision_ = 0;
};

// What a window showing the log has not shown yet. Take() tells it to empty itself first (a Clear, or
// more new lines than the log keeps) and which lines of log.Lines() to append; nothing while paused.
struct TCommandLogUpdate {
  bool changed = false;  // false: leave the window as it is
  bool reset = false;    // empty the window before appending
  size_t from = 0;       // append log.Lines()[from..]
};

class TCommandLogFollower {
 public:
  TCommandLogUpdate Take(const TCommandLog& log);

 private:
  uint64_t shownRevision_ = ~uint64_t{0};
  uint64_t shownAdded_ = 0;
  uint64_t shownClears_ = 0;
};

struct TSessionLogOptions {
  bool trace = false;       // --trace[=FILE]
  std::string traceFile;    // empty: standard output
  std::string recordFile;   // --record FILE; empty: none
};

class TSessionLog : public TSessionObserver {
 public:
  using TClock = std::chrono::steady_clock;
  // A failed trace or recording write is reported once through report, and that output stops.
  explicit TSessionLog(std::function<void(const std::string&)> report);
  ~TSessionLog() override;
  // Looks at the trace and recording files without making or emptying them: refused (false with a reason)
  // when one is an input (a port device given), both are one file, or one may not be written there.
  // links: other files the program makes (a virtual port's link), which neither may be.
  bool Check(const TSessionLogOptions& options, const std::vector<TNamedFile>& inputs,
             const std::vector<TNamedFile>& links, std::string& error);
  // Opens the trace file once the run's other checks have passed (the recording is opened at each Start).
  bool Open(std::string& error);
  // Both at once.
  bool Open(const TSessionLogOptions& options, std::string& error);
  // Some output failed (and was reported): the program ends with a failure status.
  bool Failed() const { return failed_; }
  // Closes the recording of a run still open (a failure reported), and the trace file.
  void Close();
  TCommandLog& Log() { return log_; }
  // The recording file of the run in progress, or of the last one ("" when none).
  const std::string& RecordingPath() const { return recordingPath_; }

  void Started(uint8_t columns, uint8_t rows, uint32_t baudRate) override;
  void BlockArrived(const uint8_t* data, uint32_t size) override;
  void ByteHandled(uint8_t byte, const TIntakeResult& result) override;
  void BlockDone() override;
  void Stopped() override;
  void HostChanged() override;
  void KeyPressed(uint8_t key, bool sent, bool lost) override;

  // For tests: the clock the times are read from.
  void SetClock(std::function<TClock::time_point()> now) { now_ = std::move(now); }

 private:
  void Line(const std::string& line);
  void Report(const std::string& report);
  void TraceFailed();  // tracing stops; errno's reason is reported with the trace's file
  uint64_t SinceStart() const;

  std::function<void(const std::string&)> report_;
  std::function<TClock::time_point()> now_;
  TSessionLogOptions options_;
  TCommandLog log_;
  std::unique_ptr<TStreamDecoder> decoder_;
  std::FILE* trace_ = nullptr;  // standard output or the trace file
  TGrowingFile traceFile_;
  bool failed_ = false;
  unsigned lastNumber_ = 1;  // the number of the last numbered recording made
  bool traceFailed_ = false;
  TRecordingWriter recorder_;
  bool recordFailed_ = false;
  unsigned runs_ = 0;
  std::string recordingPath_;
  TClock::time_point start_{};
  uint64_t offset_ = 0;
  uint64_t blockTime_ = 0;
};
