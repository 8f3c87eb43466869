// A panel that draws nothing and records, in order, every call the core makes into presentation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "glyphs/fonts.h"

// Entries: "hide", "step" (UpdateCursor(false)), "cell c,r=code", "glass", "redraw".
extern std::vector<std::string> PanelCalls;

// Everything recorded since the last call, joined with spaces; clears the record.
std::string TakePanelCalls();

// The same calls with what the module's record held at that moment, for tests that check what the
// calls achieve rather than their order.
struct TPanelCall {
  enum TKind { Hide, Step, Cell, Glass, Redraw } kind;
  uint8_t col, row, code;      // Cell: its place and code; else the cursor
  bool underline, block;       // the cursor styles
  TGlyph userGlyphs[8];        // the user glyphs
};
extern std::vector<TPanelCall> PanelLog;
