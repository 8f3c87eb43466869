// glimr-replay: a byte stream through the emulated module on the window program's panel, headless.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/lcd_state.h"
#include "panel/video.h"
#include "raster/canvas/canvas.h"
#include "tools/replay/control.h"
#include "tools/replay/replay.h"
#include "tools/replay/window_png.h"

namespace {

// --vga-png FILE asks for the DOS program's screen: glimr-replay-vga, installed beside this program,
// draws it with the DOS drawing code and takes the same options. Returns only if it cannot be started.
int ForwardToVgaTool(char** argv) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
  path = path.substr(0, path.find_last_of('/') + 1) + "glimr-replay-vga";
  execv(path.c_str(), argv);
  std::cerr << "glimr-replay: --vga-png needs " << path << ": " << std::strerror(errno) << "\n";
  return 2;
}

bool Asks(int argc, char** argv, const char* option) {
  const size_t length = std::strlen(option);
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strncmp(argv[i], option, length) == 0 && (argv[i][length] == '\0' || argv[i][length] == '=')) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (Asks(argc, argv, "--vga-png")) {
    // The two pictures come from two drawing codes, each in a program of its own: one run gives one.
    if (Asks(argc, argv, "--png")) {
      std::cerr << "glimr-replay: --png and --vga-png in one run: the window's panel (--png) and the DOS screen "
                   "(--vga-png, drawn by glimr-replay-vga) are made by two programs; run once with each\n";
      return 2;
    }
    return ForwardToVgaTool(argv);
  }
  TReplayOptions options;
  std::vector<TReplayOption> table = StandardReplayOptions(options);
  TWindowPngOptions png;
  for (TReplayOption& option : WindowPngOptions(png)) table.push_back(option);
  table.push_back({"--vga-png", "FILE", "the DOS program's 640 x 480 screen instead (run by glimr-replay-vga)",
                   [](const std::string&, std::string&) { return true; }});
  std::string error;
  switch (ParseReplayCommandLine(argc, argv, table, options, error)) {
    case TParseOutcome::Help:
      PrintReplayUsage(std::cout, "glimr-replay", table, (std::string(kWindowPngNotes) + kControlNotes).c_str());
      return 0;
    case TParseOutcome::Version:
      std::cout << ReplayVersionLine("glimr-replay") << "\n";
      return 0;
    case TParseOutcome::Error:
      std::cerr << "glimr-replay: " << error << " (see --help)\n";
      return 2;
    case TParseOutcome::Run:
      break;
  }
  if (options.control && (!png.png.empty() || png.repaint)) {
    std::cerr << "glimr-replay: --control takes its pictures as commands (png FILE), not "
              << (png.repaint ? "--repaint" : "--png") << " (see --help)\n";
    return 2;
  }
  // As the window program starts: the module's defaults, then the paint box bound to the panel. The
  // tool's timer starts with Start, so the blink state is as the program leaves it at start-up.
  InitModule();
  TPanelSurface paintBox(kFaceColour);
  OpenWindowPanel(paintBox);
  if (options.control) {
    const std::vector<TControlPicture> pictures = {
        {"png", [&paintBox, &png](const std::string& path, std::string& why) {
           return SaveWindowPng(paintBox, path, png.crop, &why);
         }},
        // The panel alone whatever --crop says: the picture a test keeps as a snapshot.
        {"panel-png", [&paintBox](const std::string& path, std::string& why) {
           return SaveWindowPng(paintBox, path, true, &why);
         }},
        {"vga-png", nullptr, "this display draws the window's panel; glimr-replay-vga --control draws the DOS screen"}};
    const int status = RunControlProgram("glimr-replay", options, WindowReplayHooks(png), pictures);
    DonePanel();
    return status;
  }
  // With --control the png command takes the crop; here only --png does.
  if (png.crop && png.png.empty()) std::cerr << "glimr-replay: warning: --crop has no effect without --png\n";
  std::vector<TNamedFile> outputs;
  if (!png.png.empty()) outputs.push_back({png.png, "--png"});
  const int status = RunReplayProgram("glimr-replay", options, WindowReplayHooks(png), outputs, [&](std::string& why) {
    if (png.png.empty() || SaveWindowPng(paintBox, png.png, png.crop, &why)) return true;
    why = "cannot write --png " + why;
    return false;
  });
  DonePanel();
  return status;
}
