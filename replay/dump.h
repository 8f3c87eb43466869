// The module after a run as glimr-replay prints it: one JSON object, and the visible rows as text.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "replay/session.h"

// The module after the run as one JSON object; the extended mode's state only when it is on.
void WriteReplayJson(std::ostream& out, const TReplayResult& result);

// The visible rows as lines of text, one character per cell (stand-ins in ReplayTextChar).
void WriteReplayText(std::ostream& out);
char ReplayTextChar(uint8_t code);

// text as a JSON string: '"' and '\\' escaped, control bytes and bytes from 7F on as \u00XX.
std::string JsonString(const std::string& text);
