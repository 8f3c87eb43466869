// The invariants of the intake checked after every byte of a stream: used by the fuzz target and by the
// unit test that replays its corpus.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/intake.h"

// 1 <= cursorCol <= columns, 1 <= cursorRow <= rows, at most 11 bytes pending and, if any, a command.
bool IntakeInvariantsHold(const TRxPending& pending);

// Byte 0 of data picks the geometry (GeometryAt) and the command set; the rest go through
// IntakeByte one by one.
// Returns false at the first byte after which the cursor is outside the geometry or the pending buffer
// holds more than a command can (or a result claims more reply bytes than it holds); *failedAt is then that byte's offset.
bool CheckIntakeStream(const uint8_t* data, size_t size, size_t* failedAt);
