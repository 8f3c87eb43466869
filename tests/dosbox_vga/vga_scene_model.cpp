// The cross-check drawing on the PC model, written as PNG: what DOSBox must show.
#include <cstdio>

#include "core/lcd_state.h"
#include "dos/pcmodel/pc_model.h"
#include "tests/dosbox_vga/scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  ResetPcModel();
  InitModule();
  if (!DrawCrossCheckScene()) {
    std::fprintf(stderr, "the modelled PC has no VGA\n");
    return 1;
  }
  if (!WritePng(argv[1], RenderScreen())) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
