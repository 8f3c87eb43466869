// The window's layout facts, read by every front-end and its tests: no toolkit here.
#pragma once
#include "raster/canvas/canvas.h"

// The window's face colour, also the paint box's around the panel (clBtnFace).
constexpr TPixel kFaceColour = PixelRgb(0xEF, 0xEF, 0xEF);
