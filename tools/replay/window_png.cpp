/*
 * Turns a replay into a picture of the window's panel. OpenWindowPanel hands the surface to the
 * panel code first, and the hooks then draw without naming it, so the surface must outlive the
 * run. The image functions copy the pixels as they stand when called, so they belong after the
 * stream and the ticks.
 */
#include "tools/replay/window_png.h"

#include "core/lcd_state.h"
#include "panel/video.h"

const char* const kWindowPngNotes =
    "\nThe image of --png is the window's paint box: the panel as drawn while the stream arrived, then the\n"
    "repaint (--repaint) and the ticks. The tool's cursor timer starts with Start: no tick runs before the\n"
    "stream (blink phase 0, block not shown), and after text or a cursor command the block shows from the\n"
    "second tick on. A PNG that cannot be written gives exit status 2 too.\n";

// Each apply function keeps a reference to options, which must therefore outlive the returned
// table.
std::vector<TReplayOption> WindowPngOptions(TWindowPngOptions& options) {
  return {
      {"--png", "FILE", "write the 505 x 113 paint box as the window shows it after the run and the ticks",
       [&options](const std::string& value, std::string& error) {
         if (value.empty()) {
           error = "--png needs a file name";
           return false;
         }
         options.png = value;
         return true;
       }},
      {"--crop", nullptr, "with --png: only the panel (frame and glass) of the run's geometry, as the window's Copy panel gives it",
       [&options](const std::string&, std::string&) {
         options.crop = true;
         return true;
       }},
      {"--repaint", nullptr, "run the window's repaint (frame, then every cell) after the stream, before the ticks",
       [&options](const std::string&, std::string&) {
         options.repaint = true;
         return true;
       }},
  };
}

void OpenWindowPanel(TPanelSurface& paintBox) { InitPanel(&paintBox.Box()); }

TReplayHooks WindowReplayHooks(const TWindowPngOptions& options) {
  TReplayHooks hooks;
  // Read once, here: the hooks must be built after the command line is parsed, or --repaint has no
  // effect.
  if (options.repaint) {
    hooks.afterStream = [] {
      DrawFrame(LcdState.columns, LcdState.rows);
      RedrawDisplay();
    };
  }
  hooks.tick = [](TReplayResult&) { CursorTimerTick(); };
  return hooks;
}

TRgbImage WindowPanelImage(const TPanelSurface& paintBox, bool crop) {
  const TPanelExtent whole{0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight};
  // The crop follows the geometry held in LcdState at this moment, not the one asked for at the
  // start.
  const TPanelExtent e = crop ? PanelExtent(LcdState.columns, LcdState.rows) : whole;
  TRgbImage image{e.right - e.left, e.bottom - e.top, {}};
  image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
  const std::vector<TPixel>& pixels = paintBox.Pixels();
  // Right and bottom are exclusive. With rows 505 pixels wide, x = 3, y = 2 is element 2 * 505 + 3
  // = 1013; the mask keeps the low 24 bits.
  for (int y = e.top; y < e.bottom; ++y)
    for (int x = e.left; x < e.right; ++x) image.pixels.push_back(pixels[static_cast<size_t>(y) * kPanelSurfaceWidth + x] & 0xFFFFFF);
  return image;
}

bool SaveWindowPng(const TPanelSurface& paintBox, const std::string& path, bool crop, std::string* error) {
  return WritePng(path, WindowPanelImage(paintBox, crop), error);
}
