// glimrw's command line without any toolkit: the options record, its parse and the help text, shared
// by every front-end. A bad option is reported as text; the front-end prints it and ends with status 2.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/lcd_state.h"

struct TWindowOptions {
  std::vector<std::string> ports;     // --port PATH, repeatable
  std::vector<std::string> ptyLinks;  // one entry per --pty; empty text when no link was asked for
  std::vector<std::string> listens;   // --listen [ADDR:]PORT, repeatable
  bool scan = false;                  // --scan: the system's serial ports are listed also when ports are named
  uint32_t idleDropSeconds = 0;       // --idle-drop SECONDS: a TCP host silent that long is dropped; 0: never
  bool start = false;                 // --start
  bool extended = false;              // --extended
  uint8_t outputs = 0;                // --outputs N, 2 to 8 (0: not given)
  bool keypad = false;                // --keypad
  uint8_t typeCode = kDefaultTypeCode;  // --type-code N, 0 to 255: what the type query FE 37 answers
  // Preselected choices (--size CxR, --baud N); 0: the window's defaults.
  uint8_t columns = 0;
  uint8_t rows = 0;
  uint32_t baud = 0;
  int zoom = 1;                       // --zoom N, 1 to 4: every panel pixel an N x N block
  bool showBacklight = false;         // --show-backlight: a darker glass while the backlight is off
  bool trace = false;                 // --trace[=FILE]: the decoded lines as the bytes arrive
  std::string traceFile;              // FILE of --trace=FILE; empty (also for "-"): standard output
  std::string recordFile;             // --record FILE
  bool help = false;                  // --help, -h
  bool version = false;               // --version, -v
  // Arguments left to the toolkit (a single dash: "-platform offscreen"), in their order.
  std::vector<std::string> toolkitArguments;

  // Naming any port replaces the scan.
  bool Named() const { return !ports.empty() || !ptyLinks.empty() || !listens.empty(); }
};

// The toolkit's own options: any argument with a single dash is the toolkit's, and those listed
// here take the argument after them as their value. Null: the front-end has none.
struct TToolkitOptions {
  const char* const* withValue = nullptr;  // null-terminated list, e.g. {"-platform", "-display", nullptr}
};

// argv[1..argc-1]. False, with the reason in error, at the first bad argument: an unknown option, a
// missing or malformed value, a stray argument. Options take their value as --name=VALUE or as the
// next argument (--pty only when the next argument does not start with a dash: "--pty --start" is a
// virtual port without a link); --trace takes its FILE only as --trace=FILE.
bool ParseWindowOptions(int argc, const char* const* argv, TWindowOptions& options, std::string& error,
                        const TToolkitOptions& toolkit = {});

// Whether name ("--size") is one of glimrw's options, and if so whether it takes a value (for the web
// page's address, which carries some of them).
bool WindowOptionKnown(const std::string& name, bool& takesValue);

// What a good command line asks for that will not happen as written (said on standard error, the program
// runs on): --outputs without --extended.
std::vector<std::string> WindowOptionWarnings(const TWindowOptions& options);

// The --help text and the --version line.
std::string WindowUsage(const std::string& program);
std::string WindowVersionLine();
