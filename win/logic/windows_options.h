// glimrw.exe's command line: the window program's options as Windows has them (COM ports by name, no
// virtual port, no toolkit options), and its help text. No toolkit, so that the host tests read it too.
#pragma once
#include <string>
#include <vector>

#include "win/logic/options.h"

struct TWindowsCommandLine {
  std::vector<int> ports;       // the COM numbers of --port, in order
  bool testReport = false;      // -test-report: the form wrapped in the reporting view (tests)
  bool testCommandLog = false;  // -test-command-log: the Command log opened once the window shows (tests)
};

// The arguments after the program's name: false with a reason for a bad one.
bool ParseWindowsOptions(const std::vector<std::string>& args, TWindowOptions& options, TWindowsCommandLine& line,
                         std::string& error);
// "COM" in any case and 1..256 as every number is read (no leading zero); 0 when the text is no such name.
int ComPortOption(const std::string& text);
// The shared help text as it reads on Windows.
std::string WindowsUsage();
