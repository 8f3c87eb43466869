#include "links/link_core.h"

void TLinkCore::SendByte(uint8_t byte) {
  // A flood of queries that finds the line full costs one try per block, not one per reply.
  if (!open_ || !HasReplyPath() || stalledInBlock_) {
    ++counters_.repliesDropped;
    return;
  }
  TReplyWrite result = WriteReply(byte);
  if (result == TReplyWrite::NoRoom && !congested_ && WaitForRoom(kLinkReplyWaitMs))
    result = WriteReply(byte);
  if (result == TReplyWrite::Sent) {
    ++counters_.repliesSent;
  } else {
    congested_ = true;
    stalledInBlock_ = true;
    ++counters_.repliesDropped;
  }
}

void TLinkCore::Deliver(const uint8_t* data, size_t size) {
  if (size > 0) HostArrived();
  if (!open_ || !receive_) {
    counters_.bytesDropped += size;
    return;
  }
  counters_.bytesIn += size;
  delivering_ = true;
  ForEachLinkBlock(data, size, [this](const uint8_t* block, uint32_t n) {
    stalledInBlock_ = false;
    receive_(block, n);
    // A reply sent between blocks (a key the window sends) gets its own try.
    stalledInBlock_ = false;
  });
  delivering_ = false;
}

void TLinkCore::HostChanged() {
  congested_ = false;
  stalledInBlock_ = false;
  if (hostChange_) hostChange_();
}

void TLinkCore::HostArrived() {
  idleArmed_ = true;
  lastInput_ = std::chrono::steady_clock::now();
}

int TLinkCore::IdleDropDueMs() const {
  if (idleDropMs_ <= 0 || !idleArmed_) return -1;
  const auto idle = std::chrono::steady_clock::now() - lastInput_;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(idle).count();
  return ms >= idleDropMs_ ? 0 : static_cast<int>(idleDropMs_ - ms);
}

void TLinkCore::CheckIdleDrop() {
  if (IdleDropDueMs() != 0) return;
  idleArmed_ = false;
  ++counters_.hostsIdleDropped;
  DropIdleHost();
}
