// The window program's panel for glimr-replay: the paint box bound as the window binds it, the window's
// repaint and cursor tick as replay hooks, and the paint box image written as PNG.
#pragma once
#include <string>
#include <vector>

#include "raster/canvas/canvas.h"
#include "raster/png/png.h"
#include "tools/replay/replay.h"

struct TWindowPngOptions {
  std::string png;  // empty: no image
  bool repaint = false;
  bool crop = false;  // --crop: only the panel (frame and glass) of the run's geometry
};

// --png FILE and --repaint, bound to options; the notes tell how the image is taken.
extern const char* const kWindowPngNotes;
std::vector<TReplayOption> WindowPngOptions(TWindowPngOptions& options);

// The window's paint box (a surface in the window's face colour, kFaceColour), bound to the panel as the window's FormCreate binds it.
// The blink state stays as the program starts it (phase 0, block not shown): the tool's timer starts
// with Start.
void OpenWindowPanel(TPanelSurface& paintBox);

// The window's repaint while running (DrawFrame, then RedrawDisplay) if asked, then the timer's ticks.
TReplayHooks WindowReplayHooks(const TWindowPngOptions& options);

// The paint box as a picture (cropped: only the panel of the geometry shown, as the window's Copy panel
// gives it), and written as a PNG file.
TRgbImage WindowPanelImage(const TPanelSurface& paintBox, bool crop = false);
bool SaveWindowPng(const TPanelSurface& paintBox, const std::string& path, bool crop, std::string* error = nullptr);
