// Test helper: glyph rows written as pictures, so expectations do not depend on the code's own conversion.
#pragma once
#include <array>
#include <string>

#include "glyphs/fonts.h"

// "#" is a lit dot, anything else dark; five characters per row, leftmost dot first.
inline TGlyphRow ArtRow(const std::string& art) {
  TGlyphRow row = 0;
  for (int k = 0; k < 5 && k < static_cast<int>(art.size()); ++k) {
    if (art[k] == '#') row |= static_cast<TGlyphRow>(0x3u << (14 - 2 * k));
  }
  return row;
}

inline std::array<TGlyphRow, 8> ArtGlyph(const std::array<std::string, 8>& art) {
  std::array<TGlyphRow, 8> rows{};
  for (int r = 0; r < 8; ++r) rows[r] = ArtRow(art[r]);
  return rows;
}

inline std::array<TGlyphRow, 8> RowsOf(const TGlyph& glyph) {
  std::array<TGlyphRow, 8> rows{};
  for (int r = 0; r < 8; ++r) rows[r] = glyph.rows[r];
  return rows;
}
