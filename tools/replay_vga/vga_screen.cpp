#include "tools/replay_vga/vga_screen.h"

#include <ostream>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "dos/main/menu.h"
#include "panel/video.h"

namespace {

void Account(TReplayResult& result, const TIntakeResult& answer) {
  if (answer.statusChanged) DrawStatusValues();
  CountIntakeResult(result, answer);
}

}  // namespace

void OpenVgaScreen(uint16_t equipmentWord) {
  ResetPcModel();
  SetEquipmentWord(equipmentWord);
  PcModel.clockMs = kReplayClockStartMs;
  InitModule();
  InitPanel();
}

TReplayResult RunVgaReplay(const TReplayOptions& options, const std::vector<uint8_t>& bytes, std::ostream* trace) {
  TReplayResult result;
  ApplyCommandSet(options);
  ResetModule();
  DrawMenuBar(true);
  SetGeometry(options.columns, options.rows);
  DrawStatusBox();
  DrawStatusValues();

  std::ostream discard(nullptr);
  TReplayTracer tracer(trace ? *trace : discard);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (trace) tracer.Before(result.pending, i, bytes[i]);
    AppendPending(result.pending, bytes[i]);
    const TIntakeResult answer = ActOnPending(result.pending);
    if (trace) tracer.After(result.pending, answer);
    Account(result, answer);
  }
  if (trace) tracer.Finish(result.pending);

  for (unsigned t = 0; t < options.ticks; ++t) {
    PcModel.clockMs += kIdlePassMs;
    UpdateCursor(false);
    if (result.pending.count != 0) Account(result, ActOnPending(result.pending));
  }
  return result;
}

TRgbImage VgaScreenImage() { return RenderScreen(); }
