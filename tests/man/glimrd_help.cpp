// Prints what glimrd /? prints, from the host build of the program on the PC model, for the check
// of glimrd's hand-written manual page.
#include <cstdio>

#include "glimrd/glimrd.h"
#include "dos/pcmodel/pc_model.h"

int main() {
  ResetPcModel();
  SetCommandTail(" /?");
  try {
    GlimrdMain();
  } catch (const TProgramExit& e) {
    std::fputs(PcModel.standardOutput.c_str(), stdout);
    return e.code;
  }
  return 1;
}
