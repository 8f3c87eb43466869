// For tests that feed glimrd on the PC model as a line would: how many bytes a port's receive ring
// can still take (one slot always stays empty, to tell a full ring from an empty one).
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos/uart/uart.h"

namespace glimr_test {

inline size_t RingRoom(uint8_t port) {
  const uint16_t unread = static_cast<uint16_t>((RxHead[port] - RxTail[port]) & kRxRingMask);
  return kRxRingSize - 1u - unread;
}

}  // namespace glimr_test
