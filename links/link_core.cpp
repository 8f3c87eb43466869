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
    congested_ = false;
    ++counters_.repliesSent;
  } else {
    congested_ = true;
    stalledInBlock_ = true;
    ++counters_.repliesDropped;
  }
}

void TLinkCore::Deliver(const uint8_t* data, size_t size) {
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
