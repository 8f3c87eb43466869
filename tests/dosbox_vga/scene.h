// One drawing on the mode-12h screen, compiled into a small real-mode program for DOSBox and into a
// host program on the PC model, so that the two screens can be compared pixel for pixel.
#pragma once

// Enters graphics through InitPanel (false, nothing drawn, without an adapter) and draws: the panel with text and user glyphs, the status box,
// rectangles with edges in every bit position, pixels, glyph cells at X mod 8 = 1 and 5 over striped
// ground (where the lower scan line copies the upper one outside the cell), the whole text font and a
// menu-like bottom row. Expects the text font loaded and InitModule done.
[[nodiscard]] bool DrawCrossCheckScene();
