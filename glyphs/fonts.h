// Glyph data shared unchanged by both programs: the character generator, the preset user-glyph sets
// and the 8 x 16 text font.
#pragma once
#include <cstdint>

// One dot row in doubled-dot form: dot k in bits 15-2k and 14-2k, bits 5..0 clear.
using TGlyphRow = uint16_t;
struct TGlyph {
  TGlyphRow rows[8];  // row 0 at the top
};

extern TGlyph CharGen[256];

TGlyphRow DotsToGlyphRow(uint8_t dots);  // bit 4 = leftmost dot, bits 7..5 ignored
void LoadCharGen();
void DefineUserGlyph(uint8_t slot, const uint8_t rows[8]);  // slot >= 8 changes nothing
void LoadHBarGlyphs();
void LoadBigDigitGlyphs();
void LoadVBarGlyphs(bool wide);

// 256 codes x 16 row bytes, row 0 at the top, bit 7 the leftmost pixel.
extern uint8_t TextFont[256][16];
void LoadTextFont();
