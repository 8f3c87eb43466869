// Starts the module as a front-end does, on the recording panel, and feeds it bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "core/extended.h"
#include "core/intake.h"
#include "core/lcd_state.h"
#include "tests/core/recording_panel.h"

inline void PrintTo(const TIntakeResult& r, std::ostream* out) {
  *out << (r.statusChanged ? "{status" : "{") << " reply";
  for (uint8_t k = 0; k < r.replyCount; ++k) *out << ' ' << unsigned(r.reply[k]);
  *out << '}';
}

// The result as one byte, as the standard commands can give it: 0 nothing, 255 status, else the reply.
inline uint8_t ResultCode(const TIntakeResult& r) {
  EXPECT_LE(r.replyCount, 1);
  EXPECT_FALSE(r.statusChanged && r.replyCount != 0);
  return r.statusChanged ? 255 : r.replyCount != 0 ? r.reply[0] : 0;
}

class CoreTest : public ::testing::Test {
 protected:
  TRxPending pending{};

  // ResetModule, then what SetGeometry does to the core's record: the geometry and a clear display.
  // The extended mode and the module options are back at their defaults: they are the front-end's
  // options and survive ResetModule.
  void Start(uint8_t columns, uint8_t rows) {
    SetExtendedMode(false, 0);
    ModuleOptions = {};
    InitModule();
    ResetModule();
    LcdState.columns = columns;
    LcdState.rows = rows;
    ClearDisplay();
    pending = {};
    PanelCalls.clear();
  }
  void SetUp() override { Start(20, 4); }

  // Feeds the bytes one by one; returns the results of every byte.
  std::vector<TIntakeResult> FeedResults(const std::vector<uint8_t>& bytes) {
    std::vector<TIntakeResult> results;
    for (uint8_t b : bytes) results.push_back(IntakeByte(pending, b));
    return results;
  }
  // The same, each result as its one-byte code.
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> codes;
    for (const TIntakeResult& r : FeedResults(bytes)) codes.push_back(ResultCode(r));
    return codes;
  }
  uint8_t Cell(uint8_t col, uint8_t row) const { return LcdState.displayMemory[MemoryIndex(col, row)]; }
  void Place(uint8_t col, uint8_t row) {
    LcdState.cursorCol = col;
    LcdState.cursorRow = row;
  }
  std::vector<uint8_t> Pending() const { return {pending.bytes, pending.bytes + pending.count}; }
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}
