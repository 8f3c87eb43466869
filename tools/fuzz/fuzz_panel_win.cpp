// libFuzzer target: the host's stream drawn by the window's panel on the real canvas, every
// coordinate checked (scripts/fuzz.sh builds it with clang).
#include <cstddef>
#include <cstdint>

#include "core/extended.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"
#include "tools/fuzz/checked_raster.h"
#include "tools/fuzz/panel_stream.h"

namespace {

constexpr TPixel kFace = PixelRgb(0xEF, 0xEF, 0xEF);

unsigned Ticks = 0;

void Tick() {
  CursorTimerTick();
  // Now and then what the window's paint does when it is uncovered.
  if (++Ticks % 4 == 0) {
    DrawFrame(LcdState.columns, LcdState.rows);
    RedrawDisplay();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TPanelSurface* surface = new TPanelSurface(kFace);
  SetRasterLimits({kPanelSurfaceWidth, kPanelSurfaceHeight, false});
  const TPanelRun run = PanelRunOf(data[0]);
  Ticks = 0;
  InitModule();
  PanelState = TPanelState{};
  InitPanel(&surface->Box());
  SetExtendedMode(run.extended, 4);
  // As Start does it.
  ResetModule();
  SetGeometry(run.columns, run.rows);
  FeedPanelStream(run, data, size, nullptr, Tick);
  ErasePanel();
  DonePanel();
  return 0;
}
