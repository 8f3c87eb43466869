// The DOS program's status box at the top right of the screen: outline, margin, the three captions
// and the three values written over the captions' last three blanks.
#include "core/lcd_state.h"
#include "panel/dos_screen.h"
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

constexpr uint8_t kValueLength = 3;

// The value texts the box shows now; a line whose text is the same again is not drawn again (hosts
// resend the values, and a command that changes one value redraws all three). `valid` is false while the box shows no values: before its first drawing, after the
// captions have covered them, and once the box is erased.
struct TShownValues {
  bool valid;
  char text[3][kValueLength];
};
TShownValues ShownValues;

bool ShowsText(uint8_t line, const char* text) {
  if (!ShownValues.valid) return false;
  for (uint8_t k = 0; k < kValueLength; ++k)
    if (ShownValues.text[line][k] != text[k]) return false;
  return true;
}

void WriteLines(uint8_t column, const char* line1, const char* line2, const char* line3, bool values) {
  SetTextColours(kStatusTextColour, kMarginColour);
  const char* lines[] = {line1, line2, line3};
  for (uint8_t i = 0; i < 3; ++i) {
    if (values && ShowsText(i, lines[i])) continue;
    TextGoto(column, static_cast<uint8_t>(kFirstStatusRow + i));
    TextWrite(lines[i]);
    if (values)
      for (uint8_t k = 0; k < kValueLength; ++k) ShownValues.text[i][k] = lines[i][k];
  }
  // Captions and values both end in column 78: the text cursor ends behind them, drawn or not.
  TextGoto(kValueColumn + kValueLength, kFirstStatusRow + 2);
  ShownValues.valid = values;
}

}  // namespace

void DrawStatusValues() {
  WriteLines(kValueColumn, LcdState.backlightText, LcdState.contrastText, LcdState.gpoText, true);
}

void DrawStatusBox() {
  SetFillColour(kOutlineColour);
  FillAll(kOutline, sizeof kOutline / sizeof kOutline[0]);
  SetFillColour(kMarginColour);
  FillAll(kMargin, sizeof kMargin / sizeof kMargin[0]);
  WriteLines(kCaptionColumn, BacklightCaption, ContrastCaption, GpoCaption, false);
}

void EraseStatusBox() {
  ShownValues.valid = false;
  SetFillColour(0);
  FillRectangle(515, 13, 627, 64);
}
