// The DOS program's screen for a replayed run: the real DOS drawing code on the PC model, with the
// start of a run and the main loop's byte path as glimrd takes them.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "dos/pcmodel/pc_model.h"
#include "replay/session.h"

// The BIOS equipment word of the modelled PC: 80 x 25 colour start-up mode, or the monochrome one
// (bits 4 and 5 set), which switches the panel and the menu bar to their other colours.
constexpr uint16_t kColourEquipmentWord = 0x0421;
constexpr uint16_t kMonochromeEquipmentWord = 0x0431;

// The cursor clock: the DOS time stands at 12:00:00.00 while the stream is received (bytes take no
// time), and each idle pass after it moves it 55 ms on, as the BIOS timer tick moves DOS's clock.
constexpr uint64_t kReplayClockStartMs = 12ull * 3600 * 1000;
constexpr uint64_t kIdlePassMs = 55;

// A fresh model PC, the module's start-up (InitModule) and the DOS InitPanel: mode 12h.
void OpenVgaScreen(uint16_t equipmentWord);

// A run as glimrd performs it after S: ResetModule, the running menu bar, SetGeometry, the status box
// and its values; then one pass of the main loop per byte (append to the pending command, act on it,
// the status values redrawn on result 255); then run.ticks idle passes, each reading the
// advanced clock for the blink (UpdateCursor) and examining an incomplete command again.
TReplayHooks VgaReplayHooks();
TReplayResult RunVgaReplay(const TReplayRun& run, const std::vector<uint8_t>& bytes, std::ostream* trace);

// The 640 x 480 screen as the VGA shows it.
TRgbImage VgaScreenImage();
