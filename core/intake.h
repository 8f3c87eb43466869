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

constexpr uint8_t kResultNone = 0;
constexpr uint8_t kResultStatus = 255;  // a status value changed; any other non-zero value is a reply

// Appends one received byte and acts on the buffer (the single entry point for received bytes).
uint8_t IntakeByte(TRxPending& pending, uint8_t byte);
// The two halves of IntakeByte, for a front-end that appends and acts in separate steps (the DOS
// main loop acts on an incomplete command on every pass).
void AppendPending(TRxPending& pending, uint8_t byte);
uint8_t ActOnPending(TRxPending& pending);
// Runs the command in pending if it is complete.
uint8_t InterpretCommand(TRxPending& pending);
