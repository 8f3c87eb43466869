/*
 * Keeps the state of the optional command set and runs its commands once InterpretCommand has a
 * complete one. Choosing the set is separate from resetting: ResetExtended restores brightness,
 * outputs and keypad but leaves commandSet and outputCount alone.
 */
#include "core/extended.h"

#include "core/keypad.h"
#include "core/lcd_state.h"

TExtendedState ExtendedState;

void SetExtendedMode(bool on, uint8_t outputs) {
  const bool numbered = on && outputs >= kMinNumberedOutputs && outputs <= kMaxOutputs;
  ExtendedState.commandSet = !on ? TCommandSet::Standard : numbered ? TCommandSet::Numbered : TCommandSet::Extended;
  ExtendedState.outputCount = numbered ? outputs : 1;
}

void ResetExtended() {
  ExtendedState.brightness = 255;
  ExtendedState.brightnessShown = false;
  for (uint8_t n = 0; n < kMaxOutputs; ++n) {
    ExtendedState.outputs[n] = false;
    ExtendedState.pwm[n] = 0;
  }
  ResetKeypad();
}

namespace {

TIntakeResult SetOutput(uint8_t number, bool on) {
  if (number >= 1 && number <= ExtendedState.outputCount) {
    ExtendedState.outputs[number - 1] = on;
    // Output 1 is mirrored because the status text is built from LcdState.gpo, not from outputs.
    if (number == 1) LcdState.gpo = on;
    UpdateStatusTexts();
  }
  return kIntakeStatus;
}

}  // namespace

TIntakeResult InterpretExtended(uint8_t command, const uint8_t* arg) {
  switch (command) {
    case 'V':
    case 'W':
      // Without numbering the command is two bytes long, so arg[0] is no part of it and must not
      // be used.
      return SetOutput(ExtendedState.commandSet == TCommandSet::Numbered ? arg[0] : 1, command == 'W');
    case 0x99:
      ExtendedState.brightness = arg[0];
      ExtendedState.brightnessShown = true;
      // Brightness 0 counts as off and the text reads Off; 200 is shown as a number.
      LcdState.backlight = arg[0] != 0;
      UpdateStatusTexts();
      return kIntakeStatus;
    case 0xC0:
      // The limit is the array size, not outputCount, so values for outputs 1 to 8 are stored in
      // either extended set.
      if (arg[0] >= 1 && arg[0] <= kMaxOutputs) ExtendedState.pwm[arg[0] - 1] = arg[1];
      return kIntakeNothing;
    case '6':
      return IntakeReply(kFirmwareVersion);
    case '5':
      return {false, 2, {kSerialNumber[0], kSerialNumber[1]}};
    case '&':
      return IntakeReply(PollKey());
    case 'A':
      KeypadState.mode = TKeypadMode::SendAsPressed;
      return kIntakeNothing;
    case 'O':
      KeypadState.mode = TKeypadMode::HoldUntilPolled;
      return kIntakeNothing;
    case 'E':
      ClearHeldKeys();
      return kIntakeNothing;
    case 'U':
      KeypadState.debounce = arg[0];
      return kIntakeNothing;
    case '~':
      KeypadState.autoRepeat = arg[0];
      return kIntakeNothing;
    default:
      return kIntakeNothing;
  }
}
