// Prints the shared layout table in the form glimrw.exe's test report gives the real controls, so
// that the Wine test compares the two: window, each control (the status captions with the texts
// they are given at creation), the tab order, the item height and the font height.
#include <cstdio>

#include "core/lcd_state.h"
#include "win/logic/layout.h"
#include "win/logic/texts.h"

int main() {
  InitModule();  // the status captions' texts
  const TWindowLayout& w = kWindowLayout;
  std::printf("window \"%s\" %dx%d\n", kWindowCaption, w.clientWidth, w.clientHeight);
  const char* statusCaptions[3] = {BacklightCaption, ContrastCaption, GpoCaption};
  for (const TControlLayout& c : kControls) {
    const char* caption = c.caption;
    if (c.id >= TControl::LBLStatus1 && c.id <= TControl::LBLStatus3) {
      caption = statusCaptions[static_cast<int>(c.id) - static_cast<int>(TControl::LBLStatus1)];
    }
    std::printf("%s %d,%d %dx%d %s \"%s\" %s\n", c.name, c.left, c.top, c.width, c.height,
                c.enabled ? "enabled" : "disabled", caption,
                c.kind == TControlKind::ComboBox                                     ? "list"
                : c.rightAligned                                                      ? "growleft"
                : c.id >= TControl::LBLStatus1 && c.id <= TControl::LBLStatus3 ? "autosize"
                                                                                : "fixed");
  }
  std::printf("taborder");
  for (TControl id : kFocusOrder) std::printf(" %s", ControlLayout(id).name);
  std::printf("\nitem height %d\nfont height %d\nvalue right edge %d\n", w.itemHeight, w.fontPixelHeight,
              w.valueRightEdge);
  return 0;
}
