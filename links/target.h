// The host's side of a link, for the programs that play a host (the demo, the player): opens a
// serial device, a pseudo-terminal or HOST:PORT, refuses what is no line at all, and never waits
// without a bound.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct TTargetOptions {
  bool allowFile = false;  // also a regular file, a FIFO or another non-terminal (written as is)
  int timeoutMs = 5000;    // longest wait to connect
};

// Splits "HOST:PORT" or "[V6ADDR]:PORT". False when text has no such form.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port);
// True when target names a TCP peer rather than a path.
bool IsTcpTarget(const std::string& target);

// A non-blocking fd: a terminal set raw at 19200 baud 8N1, or a connected TCP socket. -1 with a
// reason in error (the resolver's own words for a name it cannot find).
int OpenTarget(const std::string& target, const TTargetOptions& options, std::string* error);

// Writes all of data, waiting at most timeoutMs for room each time none is left. False with a
// reason on an error or when the line took nothing for that long.
bool WriteAll(int fd, const void* data, size_t size, int timeoutMs, std::string* error);
// Reads up to size bytes that arrive within timeoutMs (returns at the first bytes). 0 on timeout,
// -1 on an error or end of the line.
ssize_t ReadWithin(int fd, void* data, size_t size, int timeoutMs);
// Drops what is waiting to be read now, at most maxBytes of it. Returns false at end of line.
bool DiscardWaiting(int fd, size_t maxBytes);
