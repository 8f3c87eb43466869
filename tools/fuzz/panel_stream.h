// How a fuzz input becomes a run of the module on a panel: the first byte picks the geometry, the
// command set and how often the cursor ticks; the rest is the host's stream. Shared by the window
// and the DOS drawing targets and by the unit test that replays their corpus.
#pragma once
#include <cstddef>
#include <cstdint>

struct TPanelRun {
  uint8_t columns;
  uint8_t rows;
  bool extended;
  unsigned tickEvery;  // a cursor tick (and a repaint, in the window) after this many bytes
};

TPanelRun PanelRunOf(uint8_t first);

// Feeds data[1..] through IntakeByte, ticking as run says. onStatus runs after each status change,
// onTick at each tick (both may be null).
void FeedPanelStream(const TPanelRun& run, const uint8_t* data, size_t size, void (*onStatus)(), void (*onTick)());
