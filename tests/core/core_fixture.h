// Starts the module as a front-end does, on the recording panel, and feeds it bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/intake.h"
#include "core/lcd_state.h"
#include "tests/core/recording_panel.h"

class CoreTest : public ::testing::Test {
 protected:
  TRxPending pending{};

  // ResetModule, then what SetGeometry does to the core's record: the geometry and a clear display.
  void Start(uint8_t columns, uint8_t rows) {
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
  std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> results;
    for (uint8_t b : bytes) results.push_back(IntakeByte(pending, b));
    return results;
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
