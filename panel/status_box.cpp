// The DOS program's status box at the top right of the screen: outline, margin, the three captions
// and the three values written over the captions' last three blanks.
#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/graph_de.h"

namespace {

struct TRect {
  uint16_t x1, y1, x2, y2;
};

constexpr TColour kOutlineColour = 13;
constexpr TColour kMarginColour = 9;
constexpr TColour kStatusTextColour = 15;

// Top, bottom, left, right: one pixel wide.
constexpr TRect kOutline[] = {{515, 13, 627, 13}, {515, 64, 627, 64}, {515, 14, 515, 63}, {627, 14, 627, 63}};
// Above the captions, left of them, right of them (the text itself covers 520..623, 16..63).
constexpr TRect kMargin[] = {{516, 14, 625, 15}, {516, 16, 519, 63}, {624, 14, 626, 63}};

constexpr uint8_t kCaptionColumn = 66;
constexpr uint8_t kValueColumn = 76;
constexpr uint8_t kFirstStatusRow = 2;

void FillAll(const TRect* rects, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i) {
    FillRectangle(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
  }
}

void WriteLines(uint8_t column, const char* line1, const char* line2, const char* line3) {
  PanelState.textForeground = kStatusTextColour;
  PanelState.textBackground = kMarginColour;
  const char* lines[] = {line1, line2, line3};
  for (uint8_t i = 0; i < 3; ++i) {
    TextGoto(column, static_cast<uint8_t>(kFirstStatusRow + i));
    TextWrite(lines[i]);
  }
}

}  // namespace

void DrawStatusValues() {
  WriteLines(kValueColumn, LcdState.backlightText, LcdState.contrastText, LcdState.gpoText);
}

void DrawStatusBox() {
  SetFillColour(kOutlineColour);
  FillAll(kOutline, sizeof kOutline / sizeof kOutline[0]);
  SetFillColour(kMarginColour);
  FillAll(kMargin, sizeof kMargin / sizeof kMargin[0]);
  WriteLines(kCaptionColumn, BacklightCaption, ContrastCaption, GpoCaption);
}

void EraseStatusBox() {
  SetFillColour(0);
  FillRectangle(515, 13, 627, 64);
}
