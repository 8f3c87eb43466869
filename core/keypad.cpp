/*
 * Queues key presses for a polling host, oldest first, or lets them pass straight through,
 * depending on the mode.
 */
#include "core/keypad.h"

TKeypadState KeypadState;

void ResetKeypad() {
  KeypadState.mode = TKeypadMode::SendAsPressed;
  KeypadState.debounce = 0;
  KeypadState.autoRepeat = 0;
  KeypadState.lostKeys = 0;
  ClearHeldKeys();
}

bool PressKey(uint8_t key) {
  if (KeypadState.mode == TKeypadMode::SendAsPressed) return true;
  // When ten keys are held, the new press is counted as lost and the older ones stay.
  if (KeypadState.heldCount < kHeldKeyRoom)
    KeypadState.held[KeypadState.heldCount++] = key;
  else
    ++KeypadState.lostKeys;
  return false;
}

uint8_t PollKey() {
  if (KeypadState.heldCount == 0) return 0;
  const uint8_t key = KeypadState.held[0];
  --KeypadState.heldCount;
  // Shifts the rest down so the oldest key is again at index 0.
  for (uint8_t i = 0; i < KeypadState.heldCount; ++i) KeypadState.held[i] = KeypadState.held[i + 1];
  KeypadState.held[KeypadState.heldCount] = 0;
  return key;
}

void ClearHeldKeys() {
  for (uint8_t& key : KeypadState.held) key = 0;
  KeypadState.heldCount = 0;
}
