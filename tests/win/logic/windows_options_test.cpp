// glimrw.exe's command line, read on the host: COM ports by name, what Windows lacks refused, the test
// switches, and the help as it reads there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/logic/windows_options.h"

namespace {

// Runs each command line in the table through the parser and compares the return value and the
// exact error text, then, for accepted lines only, the parsed ports and test switches.
TEST(WindowsOptions, PortsSwitchesAndRefusals) {
  // Port names match in any letter case and keep their order; COM256 passes, while COM0, COM257
  // and the zero-padded COM01 are refused.
  struct TCase {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
    std::vector<int> ports;
    bool testReport, testCommandLog;
  } const cases[] = {
      {{"--port", "com3", "--port", "COM12", "--port", "Com256"}, "", {3, 12, 256}, false, false},
      {{"-test-report", "-test-command-log", "--start"}, "", {}, true, true},
      {{"--port", "COM0"}, "bad port 'COM0': expected COMn", {}, false, false},
      {{"--port", "COM01"}, "bad port 'COM01': expected COMn", {}, false, false},
      {{"--port", "COM257"}, "bad port 'COM257': expected COMn", {}, false, false},
      {{"--port", "/dev/ttyS1"}, "bad port '/dev/ttyS1': expected COMn", {}, false, false},
      {{"--pty"}, "--pty is not available on Windows: use a COM port of a null-modem pair driver, or --listen", {},
       false, false},
      {{"-platform"}, "unknown option '-platform'", {}, false, false},
  };
  for (const TCase& c : cases) {
    // front() needs at least one argument in every row.
    SCOPED_TRACE(c.args.front());
    // Made anew for each row, so ports 3, 12 and 256 from the first cannot carry into the next.
    TWindowOptions options;
    TWindowsCommandLine line;
    std::string error;
    EXPECT_EQ(ParseWindowsOptions(c.args, options, line, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    // What a refused line leaves in the results is not checked.
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.ports, c.ports);
    EXPECT_EQ(line.testReport, c.testReport);
    EXPECT_EQ(line.testCommandLog, c.testCommandLog);
  }
}

TEST(WindowsOptions, TheHelpOffersComPortsAndNoVirtualPort) {
  const std::string help = WindowsUsage();
  EXPECT_EQ(help.find("--pty"), std::string::npos) << help;
  // The leading newline ties the entry to a line start, and the spacing must match exactly, so
  // realigning the help's columns fails here.
  EXPECT_NE(help.find("\n  --port COMn             Offer the serial port COMn; repeatable.\n"), std::string::npos) << help;
  EXPECT_NE(help.find("\nWithout port options COM1 to COM16 are tried"), std::string::npos) << help;
  EXPECT_NE(help.find("\n  --listen "), std::string::npos) << help;
}

}  // namespace
