// libFuzzer target: the host's stream drawn by the DOS program's panel, status box and VGA code on
// the PC model, every coordinate checked (scripts/fuzz.sh builds it with clang).
#include <cstddef>
#include <cstdint>

#include "core/extended.h"
#include "core/lcd_state.h"
#include "dos/pcmodel/pc_model.h"
#include "panel/dos_screen.h"
#include "panel/video.h"
#include "tools/fuzz/checked_raster.h"
#include "tools/fuzz/panel_stream.h"

namespace {

constexpr uint64_t kTickMs = 55;

void Status() { DrawStatusValues(); }

void Tick() {
  PcModel.clockMs += kTickMs;
  UpdateCursor(false);
}

}  // namespace

// A fresh PC model and mode 12h cost more than most runs: made once per colour kind, and each run
// starts from the panel state InitPanel left (the screen's old pixels steer no drawing, nor does the
// text cursor the last run left: every text is placed and coloured before it is written).
struct TStart {
  bool made = false;
  TPanelState panel{};
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TStart starts[2];
  static int current = -1;
  SetRasterLimits({640, 480, true});
  const TPanelRun run = PanelRunOf(data[0]);
  // Bit 7: the monochrome start-up mode, which switches the panel to its other colours.
  const int kind = (data[0] & 0x80) ? 1 : 0;
  if (!starts[kind].made || current != kind) {
    ResetPcModel();
    PcModel.keepLogs = false;
    SetEquipmentWord(kind ? 0x0431 : 0x0421);
    PanelState = TPanelState{};
    InitModule();
    if (!InitPanel()) __builtin_trap();
    starts[kind].panel = PanelState;
    starts[kind].made = true;
    current = kind;
  }
  PcModel.clockMs = 12ull * 3600 * 1000;
  InitModule();
  PanelState = starts[kind].panel;
  SetExtendedMode(run.extended, 4);
  // As glimrd's S does it.
  ResetModule();
  SetGeometry(run.columns, run.rows);
  DrawStatusBox();
  DrawStatusValues();
  FeedPanelStream(run, data, size, Status, Tick);
  ErasePanel();
  EraseStatusBox();
  return 0;
}
