// glimr-replay: a byte stream through the emulated module on the window program's panel, headless.
#include <QImage>
#include <iostream>
#include <vector>

#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"
#include "tools/replay/replay.h"
#include "tools/replay/window_png.h"

int main(int argc, char** argv) {
  TReplayOptions options;
  std::vector<TReplayOption> table = StandardReplayOptions(options);
  TWindowPngOptions png;
  for (TReplayOption& option : WindowPngOptions(png)) table.push_back(option);
  std::string error;
  switch (ParseReplayCommandLine(argc, argv, table, options, error)) {
    case TParseOutcome::Help:
      PrintReplayUsage(std::cout, "glimr-replay", table, kWindowPngNotes);
      return 0;
    case TParseOutcome::Error:
      std::cerr << "glimr-replay: " << error << " (see --help)\n";
      return 2;
    case TParseOutcome::Run:
      break;
  }
  std::vector<uint8_t> bytes;
  if (!ReadReplayInput(options.file, bytes, error)) {
    std::cerr << "glimr-replay: " << error << "\n";
    return 2;
  }

  // As the window program starts: the module's defaults, then the paint box bound to the panel. The
  // tool's timer starts with Start, so the blink state is as the program leaves it at start-up.
  InitModule();
  TPaintBox paintBox;
  OpenWindowPanel(paintBox);

  const TReplayResult result =
      RunReplay(options, bytes, WindowReplayHooks(png), options.trace ? &std::cout : nullptr);
  if (!png.png.empty() && !SaveWindowPng(paintBox, png.png)) {
    std::cerr << "glimr-replay: cannot write " << png.png << "\n";
    DonePanel();
    return 2;
  }
  WriteReplayJson(std::cout, result);
  DonePanel();
  return 0;
}
