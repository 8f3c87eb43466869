// The raster primitives drawn into the paint box's image; CharGen supplies the cell patterns.
#include "raster/canvas/canvas.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cwchar>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "glyphs/fonts.h"

namespace {

constexpr int kCellWidth = 10;
constexpr int kCellHeight = 16;
// The cell bitmap's two entries: unlit dots pure green, lit dots black.
constexpr TPixel kCellColours[2] = {PixelRgb(0, 255, 0), PixelRgb(0, 0, 0)};

TPaintBox* Surface = nullptr;
// The one cell bitmap: one bit per pixel, the leftmost pixel in the high bit of a row's first byte,
// each scan line padded to four bytes. Only this file holds it.
constexpr ptrdiff_t CellStride = 4;
alignas(16) unsigned char CellBits[kCellHeight * CellStride];
bool CellBitmapMade = false;
TColour FillColour = clBlack;
// The bitmap's colour table spread over the pixels of a scan line, leftmost pixel from the high bit:
// the eight pixels of each possible first byte, and the last two from the two high bits of the second.
TPixel HeadPixels[256][8];
TPixel TailPixels[4][2];

// Sixteen bytes of pixels, stored without alignment.
typedef TPixel TPixels4 __attribute__((vector_size(16), aligned(4)));

TPixel Resolve(TColour colour) {
  if (colour == clBtnFace) return Surface->faceColour;
  return PixelRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Inclusive pixel bounds of a drawn area.
struct TArea {
  int left, top, right, bottom;
};

struct TTarget {
  unsigned char* bits;
  ptrdiff_t stride;
};

// The part of (x1, y1)-(x2, y2) inside the surface; false when nothing of it is.
bool Clip(int x1, int y1, int x2, int y2, TArea& area) {
  // Nothing is drawn while the canvas is closed (a late tick or repaint must not reach a freed surface).
  if (Surface == nullptr || Surface->pixels == nullptr) return false;
  area = {x1, y1, std::min(x2, Surface->width - 1), std::min(y2, Surface->height - 1)};
  return area.left <= area.right && area.top <= area.bottom;
}

TTarget Target() { return {reinterpret_cast<unsigned char*>(Surface->pixels), Surface->stride}; }

void Changed(const TArea& area) { Surface->dirty.Unite({area.left, area.top, area.right + 1, area.bottom + 1}); }

// count pixels of one colour from out on.
inline void FillRun(TPixel* out, int count, TPixel colour) {
  if constexpr (sizeof(wchar_t) == sizeof(TPixel)) {
    // The C library's wide fill stores as wide as the processor allows.
    std::wmemset(reinterpret_cast<wchar_t*>(out), static_cast<wchar_t>(colour), count);
  } else {
    std::fill(out, out + count, colour);
  }
}

// The ten pixels of one cell scan line, from its two bitmap bytes.
struct TCellRun {
  TPixels4 head0, head1;
  uint64_t tail;
};

// A cell scan line's two bytes, the first in the low eight bits; kLineMask keeps the ten pixels' bits.
inline unsigned LineBits(const unsigned char* source) { return source[0] | static_cast<unsigned>(source[1]) << 8; }
constexpr unsigned kLineMask = 0xC0FF;

inline TCellRun CellRun(unsigned line) {
  TCellRun run;
  std::memcpy(&run.head0, HeadPixels[line & 0xFF], sizeof run.head0);
  std::memcpy(&run.head1, HeadPixels[line & 0xFF] + 4, sizeof run.head1);
  std::memcpy(&run.tail, TailPixels[line >> 14], sizeof run.tail);
  return run;
}

inline void PutCellRun(unsigned char* out, const TCellRun& run) {
  std::memcpy(out, &run.head0, sizeof run.head0);
  std::memcpy(out + 16, &run.head1, sizeof run.head1);
  std::memcpy(out + 32, &run.tail, sizeof run.tail);
}

}  // namespace

bool TSurfaceRect::Contains(const TSurfaceRect& other) const {
  if (other.Empty()) return true;
  return left <= other.left && top <= other.top && other.right <= right && other.bottom <= bottom;
}

void TSurfaceRect::Unite(const TSurfaceRect& other) {
  if (other.Empty()) return;
  if (Empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

TSurfaceRect TakeDirty(TPaintBox& paintBox) {
  const TSurfaceRect dirty = paintBox.dirty;
  paintBox.dirty = {};
  return dirty;
}

TPanelSurface::TPanelSurface(TPixel faceColour)
    : pixels_(static_cast<size_t>(kPanelSurfaceWidth) * kPanelSurfaceHeight, faceColour) {
  box_.pixels = pixels_.data();
  box_.width = kPanelSurfaceWidth;
  box_.height = kPanelSurfaceHeight;
  box_.stride = kPanelSurfaceWidth * static_cast<ptrdiff_t>(sizeof(TPixel));
  box_.faceColour = faceColour;
}

void TPanelSurface::Fill(TPixel colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void OpenCanvas(TPaintBox* paintBox) {
  Surface = paintBox;
  if (!CellBitmapMade) {
    for (int byte = 0; byte < 256; ++byte)
      for (int k = 0; k < 8; ++k) HeadPixels[byte][k] = kCellColours[(byte >> (7 - k)) & 1];
    for (int bits = 0; bits < 4; ++bits)
      for (int k = 0; k < 2; ++k) TailPixels[bits][k] = kCellColours[(bits >> (1 - k)) & 1];
    CellBitmapMade = true;
  }
  std::memset(CellBits, 0, sizeof CellBits);
  FillColour = clBlack;
}

void CloseCanvas() { Surface = nullptr; }

void SetFillColour(TColour colour) { FillColour = colour; }

void FillRectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  TArea area;
  if (!Clip(x1, y1, x2, y2, area)) return;
  const TPixel colour = Resolve(FillColour);
  const TTarget target = Target();
  const int width = area.right - area.left + 1;
  unsigned char* line = target.bits + area.top * target.stride + area.left * sizeof(TPixel);
  for (int y = area.top; y <= area.bottom; ++y, line += target.stride)
    FillRun(reinterpret_cast<TPixel*>(line), width, colour);
  Changed(area);
}

void PutPixel(uint16_t x, uint16_t y, TColour colour) {
  TArea area;
  if (!Clip(x, y, x, y, area)) return;
  const TTarget target = Target();
  reinterpret_cast<TPixel*>(target.bits + y * target.stride)[x] = Resolve(colour);
  Changed(area);
}

void DrawGlyphCell(uint16_t x, uint16_t y, uint8_t code) {
  if (Surface == nullptr) return;
  const TGlyph& glyph = CharGen[code];
  unsigned char* const cell = CellBits;
  const ptrdiff_t cellStride = CellStride;
  if constexpr (std::endian::native == std::endian::little && CellStride == 4) {
    // Both scan lines of a dot row at once, each four bytes: high, low, two of padding.
#if defined(__SSE2__)
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph.rows));
    const __m128i swapped = _mm_or_si128(_mm_slli_epi16(rows, 8), _mm_srli_epi16(rows, 8));
    const __m128i lines03 = _mm_unpacklo_epi16(swapped, _mm_setzero_si128());
    const __m128i lines47 = _mm_unpackhi_epi16(swapped, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_unpacklo_epi32(lines03, lines03));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 16), _mm_unpackhi_epi32(lines03, lines03));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 32), _mm_unpacklo_epi32(lines47, lines47));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + 48), _mm_unpackhi_epi32(lines47, lines47));
#else
    for (int row = 0; row < kCellHeight / 2; ++row) {
      const TGlyphRow w = glyph.rows[row];
      const uint64_t line = static_cast<uint64_t>(static_cast<uint16_t>(w << 8 | w >> 8));
      const uint64_t both = line | line << 32;
      std::memcpy(cell + 8 * row, &both, sizeof both);
    }
#endif
  } else {
    for (int row = 0; row < kCellHeight / 2; ++row) {
      const TGlyphRow w = glyph.rows[row];
      const unsigned char bytes[2] = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w & 0xFF)};
      std::memcpy(cell + 2 * row * cellStride, bytes, 2);
      std::memcpy(cell + (2 * row + 1) * cellStride, bytes, 2);
    }
  }

  // An opaque, unscaled copy of the bitmap, as the toolkit's image drawing would make it, without
  // setting up a painter for each of up to 160 cells of a repaint.
  TArea area;
  if (!Clip(x, y, x + kCellWidth - 1, y + kCellHeight - 1, area)) return;
  const TTarget target = Target();
  if (area.right == x + kCellWidth - 1 && area.bottom == y + kCellHeight - 1) {
    unsigned char* out = target.bits + y * target.stride + x * sizeof(TPixel);
    const unsigned char* source = cell;
#pragma GCC unroll 8
    for (int row = 0; row < kCellHeight / 2; ++row, source += 2 * cellStride) {
      // Read before any pixel is stored: the stores could otherwise be taken to change the bitmap.
      const unsigned upper = LineBits(source);
      const unsigned lower = LineBits(source + cellStride);
      const TCellRun run = CellRun(upper);
      PutCellRun(out, run);
      out += target.stride;
      // A dot is two scan lines high: the pixels of the line above serve again.
      PutCellRun(out, ((upper ^ lower) & kLineMask) == 0 ? run : CellRun(lower));
      out += target.stride;
    }
  } else {
    const TPixel* const colours = kCellColours;
    for (int py = area.top; py <= area.bottom; ++py) {
      const unsigned char* source = cell + (py - y) * cellStride;
      const unsigned row = (static_cast<unsigned>(source[0]) << 8) | source[1];
      TPixel* out = reinterpret_cast<TPixel*>(target.bits + py * target.stride);
      for (int px = area.left; px <= area.right; ++px) out[px] = colours[(row >> (15 - (px - x))) & 1];
    }
  }
  Changed(area);
}
