// Drives a link the way a headless program does: one poll() loop over its fds, for a while.
#pragma once
#include <string>

#include "links/link.h"

// Runs link's poll loop for ms milliseconds (or until done() says so).
void PumpLink(TLink& link, int ms, bool (*done)(TLink&) = nullptr);
// A host that talks like the module's hosts: 0xFE '7' asks for the reply byte.
std::string Queries(int count);
