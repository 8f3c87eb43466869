// The control mode (--control): a live headless display that a test drives with line commands on standard
// input, each answered by exactly one line on standard output ("OK ..." or "ERR reason"). A public interface:
// README.md ("glimr-replay --control") documents every command; the version changes with any answer's form.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tools/replay/replay.h"

constexpr int kControlProtocolVersion = 1;

// A picture command of the program ("png FILE", "vga-png FILE"). write puts the picture into FILE as the
// files library writes every output (beside it, then moved into place), or returns false with the reason.
// A program that cannot draw that picture gives no write, and unavailable says why.
struct TControlPicture {
  const char* command;
  std::function<bool(const std::string& path, std::string& error)> write;
  const char* unavailable = nullptr;
};

// The commands and their answers, for --help (and so for the manual page).
extern const char* const kControlNotes;

// The control mode after the options are parsed and the panel bound. The first line on standard output is
// the answer to "hello"; the session ends at "quit", at the end of standard input or on SIGINT, SIGTERM or
// SIGHUP, with status 0. Status 2 with a message on standard error when the link cannot be made, waiting
// fails or standard output cannot be written.
int RunControlProgram(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
                      const std::vector<TControlPicture>& pictures);
