/*
 * Runs a replay through the DOS drawing code on a modelled PC. OpenVgaScreen must come first, as
 * the hooks draw on the global PcModel and move its clock. Bytes go through the intake hook, idle
 * passes through the tick hook, and VgaScreenImage renders whatever the model then shows.
 */
#include "tools/replay_vga/vga_screen.h"

#include <ostream>
#include <stdexcept>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "glimrd/menu.h"
#include "panel/dos_screen.h"
#include "panel/video.h"

namespace {

void Account(TReplayResult& result, const TIntakeResult& answer) {
  if (answer.statusChanged) DrawStatusValues();
  CountIntakeResult(result, answer);
}

}  // namespace

void OpenVgaScreen(uint16_t equipmentWord) {
  ResetPcModel();
  PcModel.keepLogs = false;  // memory by the screen, not by the length of the stream
  // Set before InitPanel, because this word decides the panel's colours.
  SetEquipmentWord(equipmentWord);
  PcModel.clockMs = kReplayClockStartMs;
  InitModule();
  if (!InitPanel()) throw std::logic_error("the modelled PC has no VGA");
}

TReplayHooks VgaReplayHooks() {
  TReplayHooks hooks;
  hooks.start = [](uint8_t columns, uint8_t rows) {
    ResetModule();
    DrawMenuBar(true);
    SetGeometry(columns, rows);
    DrawStatusBox();
    DrawStatusValues();
  };
  hooks.intake = [](TRxPending& pending, uint8_t byte) {
    AppendPending(pending, byte);
    return ActOnPending(pending);
  };
  hooks.statusChanged = DrawStatusValues;
  hooks.tick = [](TReplayResult& result) {
    PcModel.clockMs += kIdlePassMs;
    UpdateCursor(false);
    // A tick hands no answer back to its caller, so the result is counted here; with nothing
    // pending there is nothing to examine.
    if (result.pending.count != 0) Account(result, ActOnPending(result.pending));
  };
  return hooks;
}

TReplayResult RunVgaReplay(const TReplayRun& run, const std::vector<uint8_t>& bytes, std::ostream* trace) {
  return RunReplay(run, bytes, VgaReplayHooks(), trace);
}

TRgbImage VgaScreenImage() { return RenderScreen(); }
