// The 8 x 16 text font of the DOS program's status box and menu line: code page 437 VGA text-mode glyphs.
#include "glyphs/fonts.h"

uint8_t TextFont[256][16];

namespace {

// Taken from "Ultimate Oldschool PC Font Pack" by VileR, CC BY-SA 4.0; see glyphs/FONT-LICENSE.
const uint8_t kTextFontData[256][16] = {
#include "glyphs/text_font_data.inc"
};

// The one way the font is loaded: at program start-up (glimrd's start-up code runs the static
// constructors too), before any front-end sets up its screen.
struct TextFontStartUp {
  TextFontStartUp() { LoadTextFont(); }
} textFontStartUp;

}  // namespace

void LoadTextFont() {
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < 16; ++row) TextFont[code][row] = kTextFontData[code][row];
  }
}
