/*
 * Drives the global module state through one run: Begin sets it up, Feed passes the bytes on one
 * at a time, End closes the run. Each step uses the caller's hook where one is bound, and Begin
 * and Feed otherwise fall back on the core functions. A decoder exists only when a trace is
 * wanted; it is told of each byte before the intake and of the effect after it. Counters, the
 * pending command and the byte offset carry over from block to block, so a command may be split
 * between two calls of Feed.
 */
#include "replay/session.h"

#include <ostream>

#include "core/extended.h"
#include "core/lcd_state.h"
#include "decode/decode.h"
#include "panel/video.h"

void CountIntakeResult(TReplayResult& result, const TIntakeResult& answer) {
  if (answer.statusChanged) ++result.statusChanges;
  for (uint8_t k = 0; k < answer.replyCount; ++k) {
    if (result.replies.size() < kKeptReplies) {
      result.replies.push_back(answer.reply[k]);
    } else {
      ++result.repliesNotKept;
    }
  }
}

TReplaySession::TReplaySession(const TReplayRun& run, TReplayHooks hooks, std::ostream* trace, bool times)
    : TReplaySession(run, std::move(hooks),
                     trace ? std::function<void(const std::string&)>(
                                 [trace](const std::string& line) { *trace << line << '\n'; })
                           : nullptr,
                     times) {
  // Set in the body because a delegating constructor takes no other initializers; Feed needs the
  // stream itself to flush it.
  trace_ = trace;
}

TReplaySession::TReplaySession(const TReplayRun& run, TReplayHooks hooks,
                               std::function<void(const std::string& line)> traceLines, bool times)
    : run_(run), hooks_(std::move(hooks)), traceLines_(std::move(traceLines)), times_(times) {
  if (traceLines_) {
    TDecodeOptions decode;
    decode.columns = run.columns;
    decode.rows = run.rows;
    decode.times = times;
    decode.extended = run.extended;
    decode.outputs = run.outputs;
    decoder_ = new TStreamDecoder(decode, traceLines_);
  }
}

TReplaySession::~TReplaySession() { delete decoder_; }

void TReplaySession::Begin() {
  // Goes before the start, because the reset keeps the command set and the type code as the
  // front-end's options.
  ApplyCommandSet(run_);
  if (hooks_.start) {
    hooks_.start(run_.columns, run_.rows);
  } else {
    ResetModule();
    SetGeometry(run_.columns, run_.rows);
  }
}

const std::vector<uint8_t>& TReplaySession::Feed(const uint8_t* bytes, size_t count, uint64_t timeMs) {
  // The returned reference is to this buffer, so the replies have to be used before the next Feed.
  blockReplies_.clear();
  for (size_t i = 0; i < count; ++i) {
    if (decoder_) decoder_->Byte(offset_, bytes[i], timeMs);
    ++offset_;
    const TIntakeResult answer = hooks_.intake ? hooks_.intake(result_.pending, bytes[i])
                                               : IntakeByte(result_.pending, bytes[i]);
    // Comes after the intake, so that LcdState already shows what the byte did.
    if (decoder_) decoder_->Effect(TDecodeEffect{answer, &LcdState});
    if (answer.statusChanged && hooks_.statusChanged) hooks_.statusChanged();
    CountIntakeResult(result_, answer);
    blockReplies_.insert(blockReplies_.end(), answer.reply, answer.reply + answer.replyCount);
  }
  if (decoder_) {
    decoder_->Flush();
    if (times_ && trace_) trace_->flush();  // live runs and recordings: the lines as the blocks come
  }
  return blockReplies_;
}

void TReplaySession::KeyPressed(uint8_t key, bool sent, bool lost, uint64_t timeMs) {
  if (decoder_) decoder_->Key(offset_, timeMs, key, sent, lost);
}

void TReplaySession::HostChanged(uint64_t timeMs) {
  if (decoder_) decoder_->HostChanged(offset_, timeMs);
  // Without this the new host's first bytes would be taken as parameters of the old host's
  // unfinished command.
  result_.pending.count = 0;
}

void TReplaySession::Tick(unsigned count) {
  if (hooks_.tick)
    for (unsigned t = 0; t < count; ++t) hooks_.tick(result_);
}

TReplayResult& TReplaySession::End() {
  if (decoder_) decoder_->Finish();
  if (hooks_.afterStream) hooks_.afterStream();
  Tick(run_.ticks);
  return result_;
}

void ApplyCommandSet(const TReplayRun& run) {
  SetExtendedMode(run.extended, run.outputs);
  ModuleOptions.typeCode = run.typeCode;
}

TReplayResult RunReplay(const TReplayRun& run, const std::vector<uint8_t>& bytes, const TReplayHooks& hooks,
                        std::ostream* trace) {
  // Without times, so every byte goes in at time 0; the returned result is a copy made before the
  // session is destroyed.
  TReplaySession session(run, hooks, trace, false);
  session.Begin();
  session.Feed(bytes.data(), bytes.size(), 0);
  return session.End();
}

