/*
 * Follows a session and turns it into decoded lines, which go to the command log and, if asked, to
 * a trace; the raw blocks can go to a recording. Check stores the options and must come before
 * Open(error). In each run Started comes first, then for every block BlockArrived, ByteHandled per
 * byte and BlockDone, and at the end Stopped. The trace stays open across runs, while each run has
 * its own recording. A failed trace and a failed recording are tracked apart, so one can stop
 * while the other goes on.
 */
#include "win/logic/session_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/quote.h"

#include "core/extended.h"
#include "core/lcd_state.h"

void TCommandLog::Add(const std::string& line) {
  if (lines_.size() >= kCommandLogLines) lines_.pop_front();
  lines_.push_back(line);
  // Counts every line ever added, also those dropped since; TCommandLogFollower works out from it
  // what is new.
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
  // A paused log leaves the shown counters alone, so the first Take after the pause delivers
  // everything missed.
  if (log.Paused() || log.Revision() == shownRevision_) return update;
  update.changed = true;
  const size_t kept = log.Lines().size();
  const uint64_t fresh = log.Added() - shownAdded_;
  // With 100 lines kept and 3 fresh, the new ones start at 97. After a Clear, or when no line kept
  // was shown before, the view has to be filled anew.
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

// Closing can still report a failure, so whatever the report function uses must outlive this
// object.
TSessionLog::~TSessionLog() { Close(); }

void TSessionLog::Report(const std::string& report) {
  failed_ = true;
  if (report_) report_(report);
}

bool TSessionLog::Check(const TSessionLogOptions& options, const std::vector<TNamedFile>& inputs,
                        const std::vector<TNamedFile>& links, std::string& error) {
  options_ = options;
  std::vector<TNamedFile> outputs;
  if (options.trace && !options.traceFile.empty()) outputs.push_back({options.traceFile, "the trace"});
  if (!options.recordFile.empty()) outputs.push_back({options.recordFile, "the recording"});
  // Links and outputs are compared as one list, so the trace and the recording may not share a
  // file either.
  std::vector<TNamedFile> all = links;
  all.insert(all.end(), outputs.begin(), outputs.end());
  if (!CheckDistinctFiles(inputs, all, error)) return false;
  for (const TNamedFile& output : outputs) {
    // Only looked at: nothing is made or emptied before the run's other checks have passed.
    if (!CheckOutputPath(output.path, error)) {
      error = "cannot write " + output.role + " " + error;
      return false;
    }
  }
  return true;
}

bool TSessionLog::Open(std::string& error) {
  if (!options_.trace) return true;
  if (options_.traceFile.empty()) {
    trace_ = stdout;
    return true;
  }
  std::string why;
  if (!traceFile_.Open(options_.traceFile, why)) {
    error = "cannot write the trace " + why;
    return false;
  }
  trace_ = traceFile_.File();
  return true;
}

bool TSessionLog::Open(const TSessionLogOptions& options, std::string& error) {
  return Check(options, {}, {}, error) && Open(error);
}

void TSessionLog::Close() {
  std::string error;
  if (recorder_.IsOpen() && !recorder_.Close(error) && !recordFailed_) {
    recordFailed_ = true;
    Report(error);
  }
  if (trace_ && trace_ != stdout && !traceFailed_ && std::fflush(trace_) != 0) TraceFailed();
  // Close stands before the traceFailed_ test so that the file is closed even after a failure;
  // only a second report is held back. Standard output is flushed in BlockDone and never closed
  // here.
  if (trace_ && trace_ != stdout && !traceFile_.Close() && !traceFailed_) TraceFailed();
  trace_ = nullptr;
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
  // Read first, because the calls below may change errno.
  const int reason = errno;
  traceFailed_ = true;
  const std::string what = options_.traceFile.empty() ? std::string("to standard output") : Quoted(options_.traceFile);
  Report("cannot write the trace " + what + ": " + std::strerror(reason) + "; tracing stops");
}

void TSessionLog::Started(uint8_t columns, uint8_t rows, uint32_t baudRate) {
  // Set before anything is logged: all times of the run count from here.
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
  if (ModuleOptions.typeCode != kDefaultTypeCode) mode += ", type code " + std::to_string(ModuleOptions.typeCode);
  Line("0 0ms: Start, " + std::to_string(columns) + " x " + std::to_string(rows) + " at " +
       std::to_string(baudRate) + " baud" + mode);
  if (options_.recordFile.empty() || recordFailed_) return;
  // Each run is its own recording: the first in FILE, later ones in FILE.2, FILE.3, ... at the next number
  // where nothing stands, so that the recording of an older session is never overwritten.
  ++runs_;
  std::string error;
  const TRecordingHeader header{columns, rows, baudRate, decode.extended, decode.outputs,
                                ModuleOptions.typeCode};
  const bool opened = runs_ == 1 ? recorder_.Open(options_.recordFile, header, error)
                                 : recorder_.OpenNumbered(options_.recordFile, std::max(2u, lastNumber_ + 1), header, error);
  recordingPath_ = recorder_.Path();
  if (runs_ > 1 && opened) lastNumber_ = recorder_.Number();
  if (!opened) {
    recordFailed_ = true;
    Report(error + "; recording stops");
  }
}

void TSessionLog::BlockArrived(const uint8_t* data, uint32_t size) {
  // Taken even without a recording, since ByteHandled stamps every byte of the block with it.
  blockTime_ = SinceStart();
  if (!recorder_.IsOpen() || recordFailed_) return;
  std::string error;
  if (!recorder_.WriteBlock(blockTime_, data, size, error)) {
    recordFailed_ = true;
    Report(error + "; recording stops");
  }
}

void TSessionLog::ByteHandled(uint8_t byte, const TIntakeResult& result) {
  if (!decoder_) return;
  // The decoder gets the byte before its effect. LcdState is passed by address, so the byte must
  // already have been carried out when this is called.
  decoder_->Byte(offset_++, byte, blockTime_);
  decoder_->Effect({result, &LcdState});
}

void TSessionLog::BlockDone() {
  if (decoder_) decoder_->Flush();
  // Flushed after each block, so the trace can be read while the session runs.
  if (trace_ && !traceFailed_ && std::fflush(trace_) != 0) {
    TraceFailed();
  }
}

void TSessionLog::KeyPressed(uint8_t key, bool sent, bool lost) {
  // The offset does not advance: it counts only bytes handed to ByteHandled, and a key press is
  // not one.
  if (decoder_) decoder_->Key(offset_, SinceStart(), key, sent, lost);
  BlockDone();
}

void TSessionLog::HostChanged() {
  if (decoder_) decoder_->HostChanged(offset_, SinceStart());
  BlockDone();
  // Replayed, the recording must drop the half command here too, as the window did.
  std::string error;
  if (recorder_.IsOpen() && !recordFailed_ && !recorder_.WriteHostChange(SinceStart(), error)) {
    recordFailed_ = true;
    Report(error + "; recording stops");
  }
}

void TSessionLog::Stopped() {
  // The decoder finishes first, so what it still holds is logged ahead of the Stop line.
  if (decoder_) decoder_->Finish("Stop", true);
  Line(std::to_string(offset_) + ' ' + std::to_string(SinceStart()) + "ms: Stop");
  BlockDone();
  // From here until the next Started, stray bytes, keys and host changes are no longer decoded.
  decoder_.reset();
  std::string error;
  if (recorder_.IsOpen() && !recorder_.Close(error) && !recordFailed_) {
    recordFailed_ = true;
    Report(error);
  }
}
