// glimrw's start-up, one order for every toolkit: the command line, the trace and recording checks, the
// named links and their announcement, the scan, the window and its run. A front-end's main gives what is
// its own (how it parses and prints, which links it makes, its window and event loop) and calls these.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win/logic/options.h"
#include "win/logic/session_log.h"
#include "win/logic/window_logic.h"

// The window as the start-up drives it, made by the toolkit over the links.
class TStartupWindow {
 public:
  virtual ~TStartupWindow() = default;
  virtual TWindowLogic& Logic() = 0;
  // The session's lines feed the Command log window; the logic reports its runs to the log.
  virtual void AttachSessionLog(TSessionLog& log) = 0;
  virtual void Show() = 0;
  virtual void PressStart() = 0;
  // The event loop, until the window is closed.
  virtual void Run() = 0;
};

struct TWindowStartup {
  // Texts the program prints, each as whole lines. say and complain reach the user however the program was
  // started (standard output and error, or a message box); announce and warn go to standard output and
  // error only, never to a box.
  std::function<void(const std::string&)> say;
  std::function<void(const std::string&)> complain;
  std::function<void(const std::string&)> announce;
  std::function<void(const std::string&)> warn;

  // Reads the command line into options: false with a reason for a bad one.
  std::function<bool(TWindowOptions& options, std::string& error)> parse;
  std::function<std::string()> usage;

  // The named ports are files of this system, which the trace and the recording may not be.
  bool portsAreFiles = true;
  // The links the options name, in the order ports, virtual ports, listeners; each announcement line is
  // appended (virtual port, listener). A named port that cannot be offered is an error: the program ends
  // with status 2, before any window.
  std::function<TSerialLinks(const TWindowOptions& options, std::vector<std::string>& announcements,
                             std::vector<std::string>& errors)>
      namedLinks;
  // The system's ports (a port that opens is offered).
  std::function<TSerialLinks()> scannedLinks;
  // The window over the links; null with a reason when it cannot be made (exit status 2).
  std::function<std::unique_ptr<TStartupWindow>(TSerialLinks links, std::string& error)> makeWindow;
};

// The command line, read before the toolkit needs a display: --help, --version and every bad option answer
// here. False when the program is to end now, with status.
bool ReadWindowCommandLine(const TWindowStartup& startup, TWindowOptions& options, int& status);

// The rest, once the toolkit is up: returns the program's exit status.
int RunWindowStartup(const TWindowStartup& startup, const TWindowOptions& options);
