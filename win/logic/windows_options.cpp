#include "win/logic/windows_options.h"

#include <cstdint>

#include "core/decimal.h"
#include "files/quote.h"

namespace {

// For tests: the form wrapped in the reporting view.
constexpr const char* kTestReportSwitch = "-test-report";
// For tests: opens the Command log through the panel menu's command once the window shows.
constexpr const char* kTestCommandLogSwitch = "-test-command-log";

}  // namespace

int ComPortOption(const std::string& text) {
  if (text.size() < 4) return 0;
  for (int i = 0; i < 3; ++i) {
    if ((text[i] & ~0x20) != "COM"[i]) return 0;
  }
  uint64_t n = 0;
  return ParseWholeNumber(text.substr(3), 256, n) && n >= 1 ? static_cast<int>(n) : 0;
}

// COM ports, no virtual port.
std::string WindowsUsage() {
  const std::string shared = WindowUsage("glimrw");
  std::string out;
  bool skipping = false;
  for (size_t at = 0; at < shared.size();) {
    const size_t end = shared.find('\n', at);
    std::string line = shared.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    at = end == std::string::npos ? shared.size() : end + 1;
    const bool continuation = line.rfind("                          ", 0) == 0;
    if (!continuation) skipping = line.rfind("  --pty", 0) == 0;
    if (skipping) continue;
    if (line.rfind("Without port options", 0) == 0) {
      line = "Without port options COM1 to COM16 are tried and those that open are listed; naming ports replaces that.\n";
    } else if (line.rfind("  --port PATH", 0) == 0) {
      line = "  --port COMn             Offer the serial port COMn; repeatable.\n";
    }
    out += line;
  }
  return out;
}

// The shared command line, with what Windows cannot offer refused: a virtual port (Windows has no
// pseudo-terminals; a null-modem pair driver gives the same) and toolkit options. The one
// single-dash argument taken is the test switch.
bool ParseWindowsOptions(const std::vector<std::string>& args, TWindowOptions& options, TWindowsCommandLine& line,
                         std::string& error) {
  std::vector<const char*> argv{"glimrw"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  if (!ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error)) return false;
  if (!options.ptyLinks.empty()) {
    error = "--pty is not available on Windows: use a COM port of a null-modem pair driver, or --listen";
    return false;
  }
  for (const std::string& a : options.toolkitArguments) {
    if (a == kTestReportSwitch) {
      line.testReport = true;
    } else if (a == kTestCommandLogSwitch) {
      line.testCommandLog = true;
    } else {
      error = "unknown option " + Quoted(a);
      return false;
    }
  }
  for (const std::string& p : options.ports) {
    const int n = ComPortOption(p);
    if (n == 0) {
      error = "bad port " + Quoted(p) + ": expected COMn";
      return false;
    }
    line.ports.push_back(n);
  }
  return true;
}
