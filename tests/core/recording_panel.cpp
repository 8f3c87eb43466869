#include "tests/core/recording_panel.h"

#include "core/panel_ops.h"

std::vector<std::string> PanelCalls;

std::string TakePanelCalls() {
  std::string joined;
  for (const std::string& call : PanelCalls) {
    if (!joined.empty()) joined += ' ';
    joined += call;
  }
  PanelCalls.clear();
  return joined;
}

void DrawCell(uint8_t col, uint8_t row, uint8_t code) {
  PanelCalls.push_back("cell " + std::to_string(col) + "," + std::to_string(row) + "=" +
                       std::to_string(code));
}
void PaintGlass() { PanelCalls.push_back("glass"); }
void RedrawDisplay() { PanelCalls.push_back("redraw"); }
void UpdateCursor(bool hide) { PanelCalls.push_back(hide ? "hide" : "step"); }
