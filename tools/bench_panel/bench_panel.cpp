// Drawing speed of the window program's panel: a full repaint, and the intake of a stream that keeps
// redefining user glyphs: each definition repaints the cells that show a changed glyph, or, as a
// reference, every cell.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"
#include "win/logic/layout.h"

namespace {

TPanelSurface PaintBox(kFaceColour);

void StartPanel(uint8_t columns, uint8_t rows) {
  InitModule();
  PaintBox.Fill(kFaceColour);
  InitPanel(&PaintBox.Box());
  ResetModule();
  SetGeometry(columns, rows);
}

void FillWithText() {
  TRxPending pending{};
  for (int i = 0; i < LcdState.columns * LcdState.rows; ++i) IntakeByte(pending, static_cast<uint8_t>(33 + i % 90));
}

void BM_RedrawDisplay(benchmark::State& state) {
  StartPanel(static_cast<uint8_t>(state.range(0)), static_cast<uint8_t>(state.range(1)));
  FillWithText();
  for (auto _ : state) {
    RedrawWholeDisplay();
    benchmark::DoNotOptimize(PaintBox.Pixels().data());
  }
  state.counters["cells"] = LcdState.columns * LcdState.rows;
  DonePanel();
}
BENCHMARK(BM_RedrawDisplay)->Args({40, 4})->Args({20, 4})->Args({16, 2});

// An animation host, frame after frame: all eight user glyphs redefined, a position, a line showing them
// (the frames of the core's intake benchmark, here drawn).
std::vector<uint8_t> GlyphHeavyStream() {
  std::vector<uint8_t> s;
  for (int frame = 0; s.size() < (1u << 16); ++frame) {
    for (int slot = 0; slot < 8; ++slot) {
      s.insert(s.end(), {0xFE, 'N', static_cast<uint8_t>(slot)});
      for (int r = 0; r < 8; ++r) s.push_back(static_cast<uint8_t>((frame + slot + r * 5) & 0x1F));
    }
    s.insert(s.end(), {0xFE, 'G', 1, static_cast<uint8_t>(1 + frame % 4)});
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 12; ++i) s.push_back(static_cast<uint8_t>(0x20 + (frame + i * 7) % 0x5F));
  }
  return s;
}

void BM_IntakeGlyphHeavy(benchmark::State& state) {
  StartPanel(static_cast<uint8_t>(state.range(0)), static_cast<uint8_t>(state.range(1)));
  SetFullRepaint(state.range(2) != 0);
  FillWithText();
  const std::vector<uint8_t> stream = GlyphHeavyStream();
  TRxPending pending{};
  for (auto _ : state) {
    // The intake's effects are kept by the panel; holding each result in memory would slow only this side
    // of the page's figure (tests/web/bench.mjs runs the same loop in the browser).
    for (uint8_t b : stream) IntakeByte(pending, b);
    benchmark::DoNotOptimize(pending);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
  SetFullRepaint(false);
  DonePanel();
}
// Third argument 1: every definition repaints every cell, as before the repaint of changed cells.
BENCHMARK(BM_IntakeGlyphHeavy)->ArgNames({"C", "R", "full"})->Args({20, 4, 0})->Args({40, 4, 0})->Args({20, 4, 1})->Args({40, 4, 1});

}  // namespace

BENCHMARK_MAIN();
