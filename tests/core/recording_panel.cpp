/*
 * Defines the panel functions the core calls so that each one draws nothing and appends to two
 * records. PanelCalls gets a short word for the call, PanelLog a snapshot of the state at that
 * moment. TakePanelCalls empties only the words, so PanelLog keeps growing until a test clears it.
 */
#include "tests/core/recording_panel.h"

#include <cstring>

#include "core/lcd_state.h"
#include "core/panel_ops.h"

std::vector<std::string> PanelCalls;
std::vector<TPanelCall> PanelLog;

std::string TakePanelCalls() {
  std::string joined;
  for (const std::string& call : PanelCalls) {
    if (!joined.empty()) joined += ' ';
    joined += call;
  }
  PanelCalls.clear();
  return joined;
}

namespace {

void Log(TPanelCall::TKind kind, uint8_t col, uint8_t row, uint8_t code = 0) {
  TPanelCall call{kind, col, row, code, LcdState.underlineCursor, LcdState.blockCursor, {}};
  // Copies the glyphs by value, so a later change to CharGen leaves this entry alone; CharGen must
  // hold at least eight glyphs.
  std::memcpy(call.userGlyphs, CharGen, sizeof call.userGlyphs);
  PanelLog.push_back(call);
}

}  // namespace

void DrawCell(uint8_t col, uint8_t row, uint8_t code) {
  PanelCalls.push_back("cell " + std::to_string(col) + "," + std::to_string(row) + "=" +
                       std::to_string(code));
  Log(TPanelCall::Cell, col, row, code);
}
void PaintGlass() {
  PanelCalls.push_back("glass");
  Log(TPanelCall::Glass, LcdState.cursorCol, LcdState.cursorRow);
}
void RedrawDisplay() {
  PanelCalls.push_back("redraw");
  Log(TPanelCall::Redraw, LcdState.cursorCol, LcdState.cursorRow);
}
void UpdateCursor(bool hide) {
  PanelCalls.push_back(hide ? "hide" : "step");
  Log(hide ? TPanelCall::Hide : TPanelCall::Step, LcdState.cursorCol, LcdState.cursorRow);
}
