// The window's layout facts, read by every front-end and its tests: the window, each control's
// place, caption and tab order, in pixels, never scaled. No toolkit here.
#pragma once
#include "raster/canvas/canvas.h"

// The window's face colour is kFaceColour of raster/canvas/canvas.h, which glimr-replay reads too.

struct TWindowLayout {
  int clientWidth, clientHeight;
  int left, top;             // where the window is placed on the screen
  const char* fontName;
  int fontPixelHeight;
  int itemHeight;            // of the drop-down lists
  int valueRightEdge;        // the value labels grow to the left from here, in the status group
};
constexpr TWindowLayout kWindowLayout = {504, 371, 43, 51, "MS Sans Serif", 13, 16, 105};

enum class TControlKind { PaintBox, Button, GroupBox, Label, ComboBox };

// Every control of the window, in the order of the table below.
enum class TControl {
  PaintBox, BtnStart, GroupConfig, LBLPort, CBPort, LBLBaud, CBBaud, LBLCols, CBCols, LBLRows, CBRows,
  GroupStatus, LBLStatus1, LBLStatus2, LBLStatus3, LBLStatDat1, LBLStatDat2, LBLStatDat3,
};
constexpr int kControlCount = 18;
constexpr TControl kNoParent = static_cast<TControl>(-1);  // the window itself

struct TControlLayout {
  TControl id;
  const char* name;     // the control's name ("BtnStart"), also the toolkit object's
  TControlKind kind;
  TControl parent;      // kNoParent: on the window
  int left, top, width, height;  // in the parent's client area
  const char* caption;  // "" when none
  int tabOrder;         // among the parent's controls; -1 when the control takes no tab stop
  bool enabled;         // at creation
  bool rightAligned;    // a value label: its text ends at the right edge, and it grows to the left
};

extern const TControlLayout kControls[kControlCount];
const TControlLayout& ControlLayout(TControl id);

// The controls that take the keyboard focus, in tab order (groups are entered in their own tab order).
constexpr int kFocusCount = 5;
extern const TControl kFocusOrder[kFocusCount];
