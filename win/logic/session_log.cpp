/*
 * Turns the events of a session into text lines and a recording file. Started resets the clock,
 * the byte offset and the decoder; each block then passes through BlockArrived, one ByteHandled
 * per byte and BlockDone, and Stopped ends the run. Decoded lines go through Line to the command
 * log in memory and, until a write fails, to the trace, while the recorder gets the raw blocks. A
 * follower compares the log's counters with those it last saw to learn what to append.
 */
#include "win/logic/session_log.h"

#include <cerrno>
#include <cstring>

#include "core/extended.h"
#include "core/lcd_state.h"

void TCommandLog::Add(const std::string& line) {
  // Dropping the oldest line first keeps the log within kCommandLogLines; added_ still counts the
  // dropped lines, which Take relies on.
  if (lines_.size() >= kCommandLogLines) lines_.pop_front();
  lines_.push_back(line);
  ++added_;
  ++revision_;
}

void TCommandLog::Clear() {
  lines_.clear();
  ++clears_;
  ++revision_;
}

std::string TCommandLog::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + '\n';
  return text;
}

TCommandLogUpdate TCommandLogFollower::Take(const TCommandLog& log) {
  TCommandLogUpdate update;
  // While paused the shown counts stay put, so the first Take after the pause covers everything
  // missed. The initial shownRevision_ lies beyond any real count, so the first Take reports a
  // change even for an empty log.
  if (log.Paused() || log.Revision() == shownRevision_) return update;
  update.changed = true;
  const size_t kept = log.Lines().size();
  // Counts lines that have already been dropped too. With 10000 lines kept and Added() gone from
  // 12000 to 12003, fresh is 3 and from becomes 9997.
  const uint64_t fresh = log.Added() - shownAdded_;
  // After a Clear, or when none of the kept lines was shown before, from stays 0 and the window
  // refills with everything kept.
  if (log.Clears() != shownClears_ || fresh >= kept) {
    update.reset = true;
  } else {
    update.from = kept - static_cast<size_t>(fresh);
  }
  shownRevision_ = log.Revision();
  shownAdded_ = log.Added();
  shownClears_ = log.Clears();
  return update;
}

TSessionLog::TSessionLog(std::function<void(const std::string&)> report)
    : report_(std::move(report)), now_([] { return TClock::now(); }) {}

TSessionLog::~TSessionLog() {
  if (trace_ && trace_ != stdout) std::fclose(trace_);
  std::string error;
  if (recorder_.IsOpen() && !recorder_.Close(error) && report_) report_(error);
}

bool TSessionLog::Open(const TSessionLogOptions& options, std::string& error) {
  options_ = options;
  if (options.trace) {
    if (options.traceFile.empty()) {
      trace_ = stdout;
    } else if (!(trace_ = std::fopen(options.traceFile.c_str(), "w"))) {
      error = "cannot write the trace " + options.traceFile + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!options.recordFile.empty()) {
    // Made (and checked) now, so that a bad path ends the program before any window shows.
    std::FILE* probe = std::fopen(options.recordFile.c_str(), "w");
    if (!probe || std::fclose(probe) != 0) {
      error = "cannot write the recording " + options.recordFile + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

uint64_t TSessionLog::SinceStart() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now_() - start_).count());
}

void TSessionLog::Line(const std::string& line) {
  log_.Add(line);
  if (trace_ && !traceFailed_) {
    if (std::fputs(line.c_str(), trace_) < 0 || std::fputc('\n', trace_) == EOF) {
      TraceFailed();
    }
  }
}

void TSessionLog::TraceFailed() {
  // Saved first, because building the text or calling report_ can overwrite errno.
  const int reason = errno;
  traceFailed_ = true;
  const std::string what = options_.traceFile.empty() ? std::string("to standard output") : options_.traceFile;
  if (report_) report_("cannot write the trace " + what + ": " + std::strerror(reason) + "; tracing stops");
}

void TSessionLog::Started(uint8_t columns, uint8_t rows, uint32_t baudRate) {
  start_ = now_();
  offset_ = 0;
  TDecodeOptions decode;
  decode.columns = columns;
  decode.rows = rows;
  decode.times = true;
  // The command set this Start applied (the extended option is taken at Start).
  decode.extended = ExtendedModeOn();
  const bool numbered = ExtendedState.commandSet == TCommandSet::Numbered;
  decode.outputs = numbered ? ExtendedState.outputCount : 0;
  decoder_ = std::make_unique<TStreamDecoder>(decode, [this](const std::string& line) { Line(line); });
  std::string mode;
  if (decode.extended) mode = numbered ? ", extended commands, " + std::to_string(decode.outputs) + " outputs"
                                       : ", extended commands";
  Line("0 0ms: Start, " + std::to_string(columns) + " x " + std::to_string(rows) + " at " +
       std::to_string(baudRate) + " baud" + mode);
  // A recording failure holds for later runs too: a new Start does not reset recordFailed_.
  if (options_.recordFile.empty() || recordFailed_) return;
  // Each run is its own recording: the first in FILE, later ones in FILE.2, FILE.3, ...
  ++runs_;
  recordingPath_ = runs_ == 1 ? options_.recordFile : options_.recordFile + '.' + std::to_string(runs_);
  std::string error;
  if (!recorder_.Open(recordingPath_, {columns, rows, baudRate, decode.extended, decode.outputs}, error)) {
    recordFailed_ = true;
    if (report_) report_(error + "; recording stops");
  }
}

void TSessionLog::BlockArrived(const uint8_t* data, uint32_t size) {
  // Set even without a recording, because ByteHandled gives all bytes of the block this one time.
  blockTime_ = SinceStart();
  if (!recorder_.IsOpen() || recordFailed_) return;
  std::string error;
  if (!recorder_.WriteBlock(blockTime_, data, size, error)) {
    recordFailed_ = true;
    if (report_) report_(error + "; recording stops");
  }
}

void TSessionLog::ByteHandled(uint8_t byte, const TIntakeResult& result) {
  if (!decoder_) return;
  decoder_->Byte(offset_++, byte, blockTime_);
  // The window calls this after the intake, so LcdState already shows what the byte did.
  decoder_->Effect({result, &LcdState});
}

void TSessionLog::BlockDone() {
  if (decoder_) decoder_->Flush();
  // Buffered writes may fail only at the flush, so it is checked as well.
  if (trace_ && !traceFailed_ && std::fflush(trace_) != 0) {
    TraceFailed();
  }
}

void TSessionLog::HostChanged() {
  if (decoder_) decoder_->HostChanged(offset_, SinceStart());
  BlockDone();
  // Replayed, the recording must drop the half command here too, as the window did.
  std::string error;
  if (recorder_.IsOpen() && !recordFailed_ && !recorder_.WriteHostChange(SinceStart(), error)) {
    recordFailed_ = true;
    if (report_) report_(error + "; recording stops");
  }
}

void TSessionLog::Stopped() {
  // Finished before the Stop line, so that anything the decoder still has to say comes ahead of
  // it.
  if (decoder_) decoder_->Finish("Stop", true);
  Line(std::to_string(offset_) + ' ' + std::to_string(SinceStart()) + "ms: Stop");
  BlockDone();
  decoder_.reset();
  std::string error;
  if (recorder_.IsOpen() && !recorder_.Close(error) && !recordFailed_) {
    recordFailed_ = true;
    if (report_) report_(error);
  }
}
