// Throughput of the byte intake with panel operations that draw nothing: the core alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/intake.h"
#include "core/lcd_state.h"

namespace {

using TStream = std::vector<uint8_t>;

void Add(TStream& s, std::initializer_list<int> bytes) {
  for (int b : bytes) s.push_back(static_cast<uint8_t>(b));
}
void AddText(TStream& s, int count, int seed) {
  for (int i = 0; i < count; ++i) s.push_back(static_cast<uint8_t>(0x20 + (seed + i * 7) % 0x5F));
}
void AddGlyph(TStream& s, int slot, int seed) {
  Add(s, {0xFE, 'N', slot});
  for (int r = 0; r < 8; ++r) s.push_back(static_cast<uint8_t>((seed + r * 5) & 0x1F));
}

constexpr size_t kStreamSize = 1 << 16;

// Screens of text, each line placed with G, as a status display host sends them.
TStream TextHeavy() {
  TStream s;
  for (int n = 0; s.size() < kStreamSize; ++n) {
    Add(s, {0xFE, 'G', 1, 1 + n % 4});
    AddText(s, 20, n);
  }
  return s;
}

// An animation host: every frame redefines all eight user glyphs and writes one line that shows them.
TStream GlyphHeavy() {
  TStream s;
  for (int frame = 0; s.size() < kStreamSize; ++frame) {
    for (int slot = 0; slot < 8; ++slot) AddGlyph(s, slot, frame + slot);
    Add(s, {0xFE, 'G', 1, 1 + frame % 4});
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<uint8_t>(i));
    AddText(s, 12, frame);
  }
  return s;
}

// Everything a host does in one pass: text with wrap and scroll, motions, bars, digits, glyphs, status.
TStream Mixed() {
  TStream s;
  for (int n = 0; s.size() < kStreamSize; ++n) {
    Add(s, {0xFE, 'X', 0xFE, n % 2 ? 'C' : 'D', 0xFE, n % 3 ? 'Q' : 'R'});
    AddText(s, 90, n);
    Add(s, {0xFE, 'H', 0xFE, 'M', 0xFE, 'M', 0xFE, 'L', 0xFE, 'J', 0xFE, 'K'});
    Add(s, {0xFE, 'h'});
    for (int r = 1; r <= 4; ++r) Add(s, {0xFE, '|', 1, r, r % 2, (n * 7 + r * 13) % 101});
    Add(s, {0xFE, 's'});
    for (int c = 1; c <= 20; ++c) Add(s, {0xFE, '=', c, (n + c * 3) % 33});
    Add(s, {0xFE, 'n'});
    for (int d = 0; d < 6; ++d) Add(s, {0xFE, '#', 1 + d * 3, (n + d) % 10});
    AddGlyph(s, n % 8, n);
    AddGlyph(s, (n + 3) % 8, n * 3);
    Add(s, {0xFE, 'P', n % 256, 0xFE, n % 2 ? 'B' : 'F', 0, 0xFE, '7', 0xFE, 0x00});
    Add(s, {0xFE, 'G', 1 + n % 20, 1 + n % 4});
    AddText(s, 30, n * 11);
  }
  return s;
}

void Start() {
  InitModule();
  ResetModule();
  LcdState.columns = 20;
  LcdState.rows = 4;
  ClearDisplay();
}

void RunIntake(benchmark::State& state, const TStream& stream) {
  Start();
  TRxPending pending{};
  unsigned results = 0;
  for (auto _ : state) {
    for (uint8_t b : stream) results += IntakeByte(pending, b).replyCount;
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}

void BM_IntakeTextHeavy(benchmark::State& state) { RunIntake(state, TextHeavy()); }
void BM_IntakeGlyphHeavy(benchmark::State& state) { RunIntake(state, GlyphHeavy()); }
void BM_IntakeMixed(benchmark::State& state) { RunIntake(state, Mixed()); }

BENCHMARK(BM_IntakeTextHeavy);
BENCHMARK(BM_IntakeGlyphHeavy);
BENCHMARK(BM_IntakeMixed);

}  // namespace

BENCHMARK_MAIN();
