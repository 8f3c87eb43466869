// glimr-replay-vga: a byte stream through the emulated module on the DOS program's screen, headless.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "panel/video.h"
#include "tools/replay/control.h"
#include "tools/replay/replay.h"
#include "tools/replay_vga/vga_screen.h"

namespace {

// The tick ranges in the notes are worked out from this limit and the 55 ms step: 9 passes give
// 495 ms, hundredths 49, still shown; 10 give 550 ms, hundredths 55, hidden; 19 give 1045 ms,
// hundredths 4 of the next second, shown again. A change to either constant means new figures in
// the text.
static_assert(kBlinkHiddenHalf == 50, "the notes say where the DOS clock's hundredths hide the block");
constexpr const char* kNotes =
    "\nThe DOS screen: the run is drawn by the DOS program's own code (panel, status box, the running\n"
    "menu bar \" S Stop\" on text row 30) on a model of a VGA PC in mode 12h, as glimrd draws it after S:\n"
    "ResetModule, the menu bar, SetGeometry, the status box and its values, then one main-loop pass per\n"
    "byte (the byte appended to the pending command, which is acted on at once; result 255 redraws the\n"
    "status values). --vga-png FILE writes the 640 x 480 screen as PNG.\n"
    "\nThe cursor clock: the DOS clock stands at 12:00:00.00 while the stream is received, so passes with\n"
    "a byte never blink. --ticks N then runs N idle passes of the main loop; each moves the clock 55 ms on\n"
    "(the step of the BIOS timer tick), calls UpdateCursor with the new hundredths (the block is shown at\n"
    "hundredths 0 to 49, hidden at 50 to 99) and examines an incomplete command again. With the block\n"
    "cursor on, --ticks 0 shows no block, 1 to 9 a shown block (hundredths 5 to 49), 10 to 18 a hidden\n"
    "one (55 to 99), 19 to 27 a shown one again, and so on.\n";

}  // namespace

int main(int argc, char** argv) {
  TReplayOptions options;
  std::vector<TReplayOption> table = StandardReplayOptions(options);
  // The table is shared with other replay programs, so only the help text is replaced here; the
  // parsing of --ticks stays as it is. An entry of another name is left alone.
  for (TReplayOption& option : table) {
    if (std::string(option.name) == "--ticks") {
      option.help = "idle passes of the DOS main loop after the stream, 55 ms of DOS clock each (default 0)";
    }
  }
  std::string png;
  // Colour unless --monochrome changes it during parsing, which is why the screen is opened only
  // after the switch below.
  uint16_t equipmentWord = kColourEquipmentWord;
  table.push_back({"--vga-png", "FILE", "write the 640 x 480 DOS screen after the run as PNG",
                   [&png](const std::string& value, std::string& error) {
                     if (value.empty()) {
                       error = "--vga-png needs a file name";
                       return false;
                     }
                     png = value;
                     return true;
                   }});
  table.push_back({"--monochrome", nullptr,
                   "a PC whose equipment word reports a monochrome start-up mode (glass 11, frame 13)",
                   [&equipmentWord](const std::string&, std::string&) {
                     equipmentWord = kMonochromeEquipmentWord;
                     return true;
                   }});
  std::string error;
  switch (ParseReplayCommandLine(argc, argv, table, options, error)) {
    case TParseOutcome::Help:
      PrintReplayUsage(std::cout, "glimr-replay-vga", table, (std::string(kNotes) + kControlNotes).c_str());
      return 0;
    case TParseOutcome::Version:
      std::cout << ReplayVersionLine("glimr-replay-vga") << "\n";
      return 0;
    case TParseOutcome::Error:
      std::cerr << "glimr-replay-vga: " << error << " (see --help)\n";
      return 2;
    case TParseOutcome::Run:
      break;
  }
  // Both ways of running need this first, since their hooks draw on the modelled PC set up here.
  // Help, version and a bad command line have already returned without it.
  OpenVgaScreen(equipmentWord);
  if (options.control) {
    // In control mode a picture is taken when a command asks for it, so a file named up front has
    // no moment to be written and is refused with status 2.
    if (!png.empty()) {
      std::cerr << "glimr-replay-vga: --control takes its pictures as commands (vga-png FILE), not --vga-png (see --help)\n";
      return 2;
    }
    // The names this program cannot draw are still listed, with no function but a text pointing to
    // the program that can.
    const std::vector<TControlPicture> pictures = {
        {"vga-png", [](const std::string& path, std::string& why) { return WritePng(path, VgaScreenImage(), &why); }},
        {"png", nullptr, "this display draws the DOS screen; glimr-replay --control draws the window's panel"},
        {"panel-png", nullptr, "this display draws the DOS screen; glimr-replay --control draws the window's panel"}};
    return RunControlProgram("glimr-replay-vga", options, VgaReplayHooks(), pictures);
  }
  std::vector<TNamedFile> outputs;
  // Listed only when given, so that an empty path is never put up for the output check.
  if (!png.empty()) outputs.push_back({png, "--vga-png"});
  return RunReplayProgram("glimr-replay-vga", options, VgaReplayHooks(), outputs, [&png](std::string& why) {
    // Without --vga-png the test ends at once and counts as success. Otherwise the screen is
    // rendered here, when the callback is called, and a failure puts the option's name before the
    // message that WritePng left in why.
    if (png.empty() || WritePng(png, VgaScreenImage(), &why)) return true;
    why = "cannot write --vga-png " + why;
    return false;
  });
}
