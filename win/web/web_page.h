// What the web front-end hands the page beyond the window's controls: a picture of the panel to copy or save.
#pragma once
#include "raster/png/png.h"

// The page encodes the picture as PNG itself (the browser's encoder); name null: to the clipboard,
// otherwise a download of that name.
void PagePicture(const TRgbImage& picture, const char* name);
