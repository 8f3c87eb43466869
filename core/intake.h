// The module's serial protocol: text bytes, 0xFE-prefixed commands, the reply and status results.
#pragma once
#include <cstdint>

constexpr uint8_t kCommandByte = 0xFE;
constexpr uint8_t kLongestCommand = 11;  // 0xFE 'N' slot + 8 rows

// Bytes of a command not yet carried out; owned by the front-end.
struct TRxPending {
  uint8_t count;
  uint8_t bytes[kLongestCommand];
};

constexpr uint8_t kMaxReplyBytes = 4;

// What the front-end has to do after a byte: refresh its status display, and send the reply bytes to the
// host in order (any value, 0 included). Nothing to do when both are empty.
struct TIntakeResult {
  bool statusChanged;
  uint8_t replyCount;
  uint8_t reply[kMaxReplyBytes];  // bytes from replyCount on are 0
  constexpr bool operator==(const TIntakeResult&) const = default;
};

constexpr TIntakeResult kIntakeNothing{};
constexpr TIntakeResult kIntakeStatus{true, 0, {}};
constexpr TIntakeResult IntakeReply(uint8_t byte) { return {false, 1, {byte}}; }

// Appends one received byte and acts on the buffer (the single entry point for received bytes).
TIntakeResult IntakeByte(TRxPending& pending, uint8_t byte);
// The two halves of IntakeByte, for a front-end that appends and acts in separate steps (the DOS
// main loop acts on an incomplete command on every pass).
void AppendPending(TRxPending& pending, uint8_t byte);
TIntakeResult ActOnPending(TRxPending& pending);
// Runs the command in pending if it is complete.
TIntakeResult InterpretCommand(TRxPending& pending);
