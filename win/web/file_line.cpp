#include "win/web/file_line.h"

#include <algorithm>

#include "core/framing.h"

bool TFileLine::Open() {
  if (!probed_) return probed_ = true;
  if (path_.empty()) return false;
  input_ = std::make_unique<TStreamInput>();
  std::string error;
  if (!input_->Open(path_, error, !raw_)) {
    error_ = error;
    input_.reset();
    return false;
  }
  block_ = {};
  used_ = 0;
  offset_ = blockStart_ = 0;
  ended_ = false;
  hostChangeDue_ = false;
  error_.clear();
  MarkOpen();
  return true;
}

void TFileLine::Close() {
  input_.reset();
  TLinkCore::Close();
}

bool TFileLine::Choose(const std::string& path, bool raw, std::string& error) {
  input_.reset();
  path_ = path;
  raw_ = raw;
  TStreamInput probe;
  if (!probe.Open(path, error, !raw)) return false;
  recording_ = probe.IsRecording();
  header_ = probe.Header();
  return true;
}

// Makes sure a block is at hand; false at the end or on an error (Error() says which). A host change
// between blocks takes effect when the next block is delivered (or at the end), so that the module at
// a position is the module after exactly that many bytes.
bool TFileLine::Load() {
  if (!input_ || ended_) return false;
  while (used_ >= block_.bytes.size()) {
    if (!ready_()) return false;
    std::string error;
    if (!input_->Next(block_, error)) {
      ended_ = true;
      error_ = error;
      if (hostChangeDue_) TakeHostChange();
      return false;
    }
    used_ = 0;
    if (block_.hostChange) {
      hostChangeDue_ = true;
      hostChangeMs_ = block_.timeMs;
      block_.bytes.clear();
    }
    blockStart_ = offset_;
  }
  return true;
}

uint32_t TFileLine::Advance(uint32_t limit, double untilMs) {
  uint32_t done = 0;
  while (done < limit && ready_() && Load() && static_cast<double>(block_.timeMs) <= untilMs) {
    if (hostChangeDue_) TakeHostChange();
    // In pieces of a link's block, so that the lines they make are taken before they pile up.
    const size_t n = std::min<size_t>({limit - done, block_.bytes.size() - used_, kLinkBlockSize});
    clockMs_ = block_.timeMs;
    Deliver(block_.bytes.data() + used_, n);
    used_ += n;
    offset_ += n;
    done += static_cast<uint32_t>(n);
    if (blockDone_) blockDone_();
  }
  return done;
}

namespace {
constexpr double kAnyTime = 1e300;
}

void TFileLine::StepUnit(uint32_t limit, const TRxPending& intake, TCommandSet set) {
  TByteRole before = TByteRole::Last;
  for (uint32_t n = 0; n < limit; ++n) {
    const int next = Peek();
    if (next < 0) return;
    // A host change ends the unit: the receiver drops a half command there.
    if (hostChangeDue_) {
      if (n > 0) return;
      TakeHostChange();
    }
    const TByteRole role = NextByteRole(intake.bytes, intake.count, static_cast<uint8_t>(next), set);
    if (n > 0 && BeginsUnit(role, before)) return;
    if (Advance(1, kAnyTime) == 0 || EndsUnit(role)) return;
    before = role;
  }
}

uint64_t TFileLine::LastUnitStart(uint64_t target, const TRxPending& intake, TCommandSet set) {
  uint64_t start = offset_;
  TByteRole before = TByteRole::Last;
  while (offset_ < target) {
    const int next = Peek();
    if (next < 0) break;
    if (hostChangeDue_) {
      TakeHostChange();
      before = TByteRole::Last;
    }
    const TByteRole role = NextByteRole(intake.bytes, intake.count, static_cast<uint8_t>(next), set);
    if (BeginsUnit(role, before)) start = offset_;
    if (Advance(1, kAnyTime) == 0) break;
    before = role;
  }
  return start;
}

void TFileLine::TakeHostChange() {
  hostChangeDue_ = false;
  clockMs_ = hostChangeMs_;
  HostChanged();
}
