// The menu bar of glimrd on the bottom text row, and the settings it shows. Kept apart from the
// main loop so that a tool drawing the DOS screen can draw the same bar.
#pragma once
#include <cstdint>

#include "core/choices.h"
#include "raster/graph_de.h"

// Settings the menu changes and the next run takes.
extern uint8_t ComPort;             // 0 = COM1, 1 = COM2
extern uint8_t BaudIndex;           // index into kLineSpeeds
extern TGeometry ChosenGeometry;    // the module takes it at Start

// Colours of the bar, by the DOS screen's colourAdapter flag.
TColour BarBackground();
TColour KeyColour();
TColour BarTextColour();

// One piece of bar or prompt text in the key-letter or in the other-text colour.
void WriteKeyPiece(const char* text);
void WriteTextPiece(const char* text);

// Erases panel and status box and draws the running (" S Stop") or the stopped bar on the bottom row.
void DrawMenuBar(bool running);
