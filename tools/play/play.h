// glimr-play's parts that need no line: its options and the time each block of a recording is due.
#pragma once
#include <cstdint>
#include <string>

struct TPlayOptions {
  double speed = 1.0;      // 0.1 to 100: a recording's times are divided by it
  bool fast = false;       // no pauses at all
  bool loop = false;       // play again until SIGINT or SIGTERM
  bool allowFile = false;
  bool raw = false;        // --raw: FILE is a raw stream even if it begins like a recording  // --file: a regular file, FIFO or other non-terminal may be the target
  unsigned waitMs = 500;   // how long to wait for replies after the last block
  std::string file;
  std::string target;
};

enum class TPlayParse { Run, Help, Version, Error };
TPlayParse ParsePlayCommandLine(int argc, const char* const* argv, TPlayOptions& options, std::string& error);
extern const char* const kPlayUsage;
std::string PlayVersionLine();  // "glimr-play 0.9.1.0"

// Milliseconds after the start of playing at which a block recorded at timeMs is sent.
uint64_t DueMs(uint64_t timeMs, const TPlayOptions& options);
