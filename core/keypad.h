// The module's keypad: which key sends which byte, and the keys held for a host that polls for them.
// Toolkit-free; the window program and the DOS program feed it their key presses.
#pragma once
#include <cstdint>

// A 5 x 5 matrix; the key in row r, column c (both 1-based) sends 'A' + 5 (r - 1) + (c - 1), so 'A' to 'Y'.
constexpr uint8_t kKeypadRows = 5;
constexpr uint8_t kKeypadColumns = 5;
constexpr uint8_t KeypadMatrixKey(uint8_t row, uint8_t col) {
  return static_cast<uint8_t>('A' + (row - 1) * kKeypadColumns + (col - 1));
}

// The six keys that hosts map by default: the first six keys of the matrix.
constexpr uint8_t kKeyLeft = 'A';
constexpr uint8_t kKeyRight = 'B';
constexpr uint8_t kKeyUp = 'C';
constexpr uint8_t kKeyDown = 'D';
constexpr uint8_t kKeyEnter = 'E';
constexpr uint8_t kKeyEscape = 'F';

enum class TKeypadMode : uint8_t { SendAsPressed, HoldUntilPolled };

constexpr uint8_t kHeldKeyRoom = 10;

struct TKeypadState {
  TKeypadMode mode;
  uint8_t held[kHeldKeyRoom];  // oldest first
  uint8_t heldCount;
  uint8_t debounce;    // as the host set it; the emulated keys do not bounce
  uint8_t autoRepeat;  // as the host set it; a press sends one key
  uint16_t lostKeys;   // presses that found the held keys full
};

extern TKeypadState KeypadState;

// Send as pressed, nothing held, debounce and auto-repeat 0: what every start begins with.
void ResetKeypad();
// A key press. True when the front-end sends key to the host now; otherwise it is held for a poll (or lost
// when kHeldKeyRoom keys are held already).
bool PressKey(uint8_t key);
// The oldest held key, taken out; 0 when none is held.
uint8_t PollKey();
void ClearHeldKeys();
