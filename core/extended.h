// The extended command set of the later modules of the family: an option, off by default, that the
// front-end turns on while stopped. Its state: brightness, numbered outputs with their PWM values.
#pragma once
#include <cstdint>

#include "core/commands.h"
#include "core/intake.h"

constexpr uint8_t kMaxOutputs = 8;

// What FE 36 and FE 35 answer.
constexpr uint8_t kFirmwareVersion = 0x10;  // 1.0
constexpr uint8_t kSerialNumber[2] = {0x47, 0x01};

struct TExtendedState {
  TCommandSet commandSet;  // set by the front-end's options; kept by ResetModule
  uint8_t outputCount;     // outputs FE 56 / FE 57 can number (2..8 in the Numbered set, else 1)
  uint8_t brightness;      // FE 99; 255 after a start
  bool brightnessShown;    // the backlight text shows the brightness (after FE 99, until FE B or FE F)
  bool outputs[kMaxOutputs];  // output n is outputs[n - 1]; output 1 is also LcdState.gpo
  uint8_t pwm[kMaxOutputs];   // FE C0 n v
};

extern TExtendedState ExtendedState;

constexpr uint8_t kMinNumberedOutputs = 2;

// The option: off gives the standard set whatever outputs says; on with outputs 2..8 numbers FE 56 /
// FE 57, any other outputs value leaves them as two-byte commands. Only while stopped.
void SetExtendedMode(bool on, uint8_t outputs);
inline bool ExtendedModeOn() { return ExtendedState.commandSet != TCommandSet::Standard; }

// Done by ResetModule: brightness full, every output off with PWM 0, the keypad reset.
void ResetExtended();

// The extended set's own commands and FE 56 / FE 57 with a number (command byte and its arguments).
TIntakeResult InterpretExtended(uint8_t command, const uint8_t* arg);
