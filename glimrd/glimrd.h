// The main program of glimrd: start-up, command-line switches, the keyboard menu and the run loop.
#pragma once
#include <cstdint>

#include "core/intake.h"

extern bool HostIdle;  // the multiplex time-slice release (int 2Fh AX = 1680h) is available
extern TRxPending RxPending;

constexpr uint8_t kKeyQuit = 0x11;  // Ctrl+Q

// Never waits: 0 when no key is waiting or for an extended key, else the character upper-cased.
void GetKey(uint8_t& key);
// GetKey, and in padKey the keypad key (kKeyLeft ... kKeyEscape) of an arrow key, Enter or Esc, else 0.
void GetKeyWithKeypad(uint8_t& key, uint8_t& padKey);
// The keypad key of a BIOS key word (scan code in the high byte), or 0 for any other key.
uint8_t KeypadKeyOf(uint16_t biosKey);
void GiveUpTimeSlice();
void ParseSwitches();
void ChooseSetting(uint8_t letter);
void RunEmulation();
void RunMenu();

// The whole program from its first step to its exit code 0; ends the program through the machine,
// never returns.
[[noreturn]] void GlimrdMain();
