// A panel that draws nothing and records, in order, every call the core makes into presentation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Entries: "hide", "step" (UpdateCursor(false)), "cell c,r=code", "glass", "redraw".
extern std::vector<std::string> PanelCalls;

// Everything recorded since the last call, joined with spaces; clears the record.
std::string TakePanelCalls();
