// The menu bar of glimrd on the bottom text row, and the settings it shows. Kept apart from the
// main loop so that a tool drawing the DOS screen can draw the same bar.
#pragma once
#include <cstdint>

#include "raster/graph_de.h"

// Settings the menu changes and a run uses (columns and rows live in LcdState).
extern uint8_t ComPort;    // 0 = COM1, 1 = COM2
extern uint8_t BaudIndex;  // index into BaudDivisors; the menu offers 4 to 8

constexpr uint8_t kDefaultBaudIndex = 8;  // 19200

// Label of a menu-selectable baud index ("19200" for 8); null for an index the menu cannot choose.
const char* BaudLabel(uint8_t baudIndex);

// Colours of the bar, by the DOS screen's colourAdapter flag.
TColour BarBackground();
TColour KeyColour();
TColour BarTextColour();

// One piece of bar or prompt text in the key-letter or in the other-text colour.
void WriteKeyPiece(const char* text);
void WriteTextPiece(const char* text);

// Erases panel and status box and draws the running (" S Stop") or the stopped bar on the bottom row.
void DrawMenuBar(bool running);
