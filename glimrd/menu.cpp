// The menu bar of glimrd.
#include "glimrd/menu.h"

#include "panel/dos_screen.h"
#include "panel/video.h"

uint8_t ComPort = 0;
uint8_t BaudIndex = kDefaultLineSpeedIndex;
TGeometry ChosenGeometry = kDefaultGeometry;

namespace {

constexpr TColour kRestingForeground = 7;
constexpr TColour kRestingBackground = 0;

}  // namespace

TColour BarBackground() { return DosScreen().colourAdapter ? 7 : 11; }
TColour KeyColour() { return DosScreen().colourAdapter ? 4 : 8; }
TColour BarTextColour() { return 0; }

// The colour stays set after the call, so what follows inherits it. The background is left alone:
// DrawMenuBar sets it once for all its pieces.
void WriteKeyPiece(const char* text) {
  SetTextForeground(KeyColour());
  TextWrite(text);
}

void WriteTextPiece(const char* text) {
  SetTextForeground(BarTextColour());
  TextWrite(text);
}

// Pieces follow one another from column 1, and a word is split where its key letter ends: "   P"
// style pieces in the key colour, then the rest, so "  P" and "ort: " read as "Port: ".
void DrawMenuBar(bool running) {
  ErasePanel();
  EraseStatusBox();
  TextGoto(1, DosScreen().textRowLimit);
  SetTextBackground(BarBackground());
  if (running) {
    WriteKeyPiece(" S ");
    WriteTextPiece("Stop");
  } else {
    WriteKeyPiece(" Ctrl+Q  ");
    WriteTextPiece("Quit");
    WriteKeyPiece("   S  ");
    WriteTextPiece("Start  ");
    WriteTextPiece("\xB3");
    WriteKeyPiece("  P");
    WriteTextPiece("ort: ");
    WriteTextPiece(ComPort == 0 ? "COM1" : "COM2");
    WriteKeyPiece("   B");
    WriteTextPiece("aud: ");
    // An index outside kLineSpeeds shows no number instead of reading past the table.
    WriteTextPiece(BaudIndex < kLineSpeedCount ? DecimalText(kLineSpeeds[BaudIndex]).text : "");
    WriteKeyPiece("   C");
    WriteTextPiece("olumns: ");
    SetTextForeground(BarTextColour());
    TextWriteNumber(ChosenGeometry.columns);
    WriteKeyPiece("   R");
    WriteTextPiece("ows: ");
    SetTextForeground(BarTextColour());
    TextWriteNumber(ChosenGeometry.rows);
  }
  // Cleared before the colours are put back, while the bar's background is still the current one.
  TextClearToEnd();
  SetTextColours(kRestingForeground, kRestingBackground);
}
