// How the window shows its panel beyond the plain picture, without any toolkit: the zoom, the
// darker glass while the backlight is off, the panel's pictures and the panel's context menu.
// Every one of these is off by default: at zoom 1 without the backlight view the window shows the
// surface exactly as drawn.
#pragma once
#include <string>
#include <vector>

#include "raster/canvas/canvas.h"
#include "raster/png/png.h"

constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 4;

// The glass and the unlit dots (the canvas's pure green) while the host has the backlight off and the
// backlight view is on: the same green at 44 % (0x70 of 0xFF), dark enough to see the difference,
// light enough that the black dots stay readable.
constexpr TPixel kUnlitGlass = PixelRgb(0, 255, 0);
constexpr TPixel kDarkGlass = PixelRgb(0, 0x70, 0);

// The window at a zoom: the paint box grows to 505N x 113N from the top-left corner, and every other
// control on the window moves down by what the panel grew; the window grows by as much.
struct TZoomedWindow {
  int clientWidth, clientHeight;
  int paintBoxWidth, paintBoxHeight;
  int shiftDown;  // added to the top of every control on the window but the paint box
};
TZoomedWindow ZoomedWindow(int zoom);

// The room the screen a window is on leaves for its client area: the screen's available area (without
// task bars and docks) less the window's frame. 0 x 0: not known, no limit.
struct TScreenRoom {
  int width = 0, height = 0;
  bool Known() const { return width > 0 && height > 0; }
};
// The largest zoom from 1 to wanted whose window fits the room; 1 when none does (the plain window is
// never made smaller).
int FittingZoom(int wanted, const TScreenRoom& room);
// Where a window (its outer size width x height) stands after a zoom so that it stays on the screen's
// free area (right and bottom exclusive): moved left and up only as far as needed, never past the area's
// left or top edge; where it stands when it fits.
struct TWindowPlace {
  int left, top;
  bool operator==(const TWindowPlace&) const = default;
};
TWindowPlace PlaceOnScreen(TWindowPlace at, int width, int height, const TSurfaceRect& area);
// What the user is told when a zoom was lowered to fit the screen.
std::string ZoomLoweredText(int wanted, int shown, const TScreenRoom& room);

// The pixels in the area of a surface, in place: every unlit green becomes the dark glass.
void DarkenGlass(TPixel* pixels, int width, int height, ptrdiff_t stride);

// The panel as the window shows it: the area of the surface (the panel of the geometry shown, see
// PanelArea), the glass darkened if asked, every pixel a zoom x zoom block.
TRgbImage PanelPicture(const TPaintBox& surface, const TSurfaceRect& area, int zoom, bool darkGlass);
// The panel's frame and glass on the surface for a geometry.
TSurfaceRect PanelArea(uint8_t columns, uint8_t rows);

// The panel's context menu. Each item names a command that the window logic carries out; a front-end
// shows the items in order, a separator before those that ask for one, and calls the logic back.
enum class TPanelCommand {
  CopyPanel,
  SavePanel,        // at 1x
  SavePanelZoomed,  // at the zoom shown (listed only while zoomed)
  ZoomIn,
  ZoomOut,
  ShowBacklight,
  ExtendedCommands,
  Keypad,
  CommandLog,  // listed once a session observer is set
};

struct TPanelMenuItem {
  TPanelCommand command;
  std::string text;
  const char* name;              // the item's object name, for tests
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  const char* shortcut = "";     // in the toolkits' portable text: "Ctrl++"
  bool separatorBefore = false;
};

constexpr const char* kCopyPanelItem = "Copy panel";
constexpr const char* kSavePanelItem = "Save panel as PNG\u2026";
constexpr const char* kZoomInItem = "Zoom in";
constexpr const char* kZoomOutItem = "Zoom out";
constexpr const char* kShowBacklightItem = "Show backlight";
constexpr const char* kZoomInShortcut = "Ctrl++";
constexpr const char* kZoomOutShortcut = "Ctrl+-";
// "Save panel as PNG at 3x…"
std::string SavePanelZoomedItem(int zoom);
// The file name a save dialog suggests: "glimr-panel.png", "glimr-panel-3x.png".
std::string SuggestedPanelFile(int zoom);
