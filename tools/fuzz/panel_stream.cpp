/*
 * Decodes a run's settings from one byte, then drives the intake with the bytes after it, calling
 * back between them.
 */
#include "tools/fuzz/panel_stream.h"

#include "core/choices.h"
#include "core/extended.h"
#include "core/intake.h"

namespace {

constexpr unsigned kTickPeriods[] = {3, 16, 64, 1000};

}  // namespace

TPanelRun PanelRunOf(uint8_t first) {
  const TGeometry g = GeometryAt((first & 7) % kGeometryCount);
  // 0x5A: extended set, a tick every 16 bytes; bit 7 is ignored here.
  return {g.columns, g.rows, (first & 0x08) != 0, kTickPeriods[(first >> 4) & 3]};
}

void FeedPanelStream(const TPanelRun& run, const uint8_t* data, size_t size, void (*onStatus)(), void (*onTick)()) {
  TRxPending pending{};
  for (size_t i = 1; i < size; ++i) {
    const TIntakeResult result = IntakeByte(pending, data[i]);
    if (result.statusChanged && onStatus) onStatus();
    if (i % run.tickEvery == 0 && onTick) onTick();
  }
  // Even a stream shorter than the period gets one tick.
  if (onTick) onTick();
}
