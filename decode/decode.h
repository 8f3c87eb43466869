// The decoder of the host's byte stream: one line per run of text or per command, with what it did and a
// warning for what host software commonly gets wrong. Host-only; shared by every program that prints commands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/intake.h"

struct TLcdState;

struct TDecodeOptions {
  uint8_t columns = 20;
  uint8_t rows = 4;
  bool times = false;     // each line carries the milliseconds since Start of its first byte
  bool extended = false;  // the extended command set is taken
  uint8_t outputs = 0;    // numbered outputs in the extended mode (0: the two-byte GPO commands)
};

// A command byte as the module frames it (from the core's table): whole length, opener and command byte
// included, in the mode the options say (0: no command there) and its name; and the length it has in the
// other mode when that differs (the extended mode with numbered outputs when the default one is taken).
struct TCommandFacts {
  std::string label;  // the command's letter, or its byte in hex when that is no printable character
  uint8_t length = 0;
  const char* name = nullptr;
  uint8_t otherLength = 0;          // length in the other mode (extended when options.extended is off)
  const char* otherName = nullptr;
};
TCommandFacts CommandFacts(uint8_t commandByte, const TDecodeOptions& options);

// What one complete unit did, as the caller saw it from the intake; the decoder only reports it.
struct TDecodeEffect {
  TIntakeResult result{};              // the intake's result for the unit's last byte
  const TLcdState* state = nullptr;    // cursor and status texts after the unit, if known
};

class TStreamDecoder {
 public:
  using TLineSink = std::function<void(const std::string& line)>;
  TStreamDecoder(const TDecodeOptions& options, TLineSink sink);

  // Call for every byte in order, before or after handing it to the intake, then Effect with what the
  // intake returned. offset counts from the first byte since Start.
  void Byte(uint64_t offset, uint8_t byte, uint64_t timeMs = 0);
  void Effect(const TDecodeEffect& effect);
  // The end of a received block: a pending run of text is written out (live modes show lines as bytes come).
  void Flush();
  // The end of the input, Stop or a host change: a pending text run is written, a half-received command
  // reported and forgotten. dropped: the emulator drops it too (at Stop, at a host change), so the warning
  // says that rather than what more bytes would do.
  void Finish(const char* where = "the end of the input", bool dropped = false);
  // The host went away or a new one came (the emulator dropped a half command): Finish, then the line
  // "OFFSET [MSms]: host change" where bytes came since Start or the last one (a TCP host's close and the
  // next one's connect are one line).
  void HostChanged(uint64_t offset, uint64_t timeMs);
  // A keypad key the front-end took, in order with the host's bytes (a text run or command before it is
  // written first): sent to the host, or held for its poll (lost: the held keys were full).
  // "OFFSET [MSms]: key E sent (45)", OFFSET that of the host's next byte.
  void Key(uint64_t offset, uint64_t timeMs, uint8_t key, bool sent, bool lost);
  // A new Start: geometry as configured, framing empty.
  void Restart(const TDecodeOptions& options);

  // The bytes of the command being received (empty between commands), for tests.
  const std::vector<uint8_t>& Pending() const { return command_; }

 private:
  void Emit(const std::string& line);
  void EmitCommand(const TDecodeEffect& effect);
  void EmitText();
  void Warn(uint64_t offset, const std::string& text);
  std::string Prefix(uint64_t offset, uint64_t timeMs) const;
  void ArgumentWarnings(const std::vector<uint8_t>& c, uint64_t offset);
  std::string OutputsHint() const;

  TDecodeOptions options_;
  TLineSink sink_;
  std::vector<uint8_t> command_;  // 0xFE and what followed, while a command is incomplete
  uint64_t commandOffset_ = 0;
  uint64_t commandTime_ = 0;
  std::vector<uint8_t> done_;  // a command just completed (or dropped), written out with its effect
  uint64_t doneOffset_ = 0;
  uint64_t doneTime_ = 0;
  std::vector<uint8_t> text_;  // the text run not yet written
  uint64_t textOffset_ = 0;
  uint64_t textTime_ = 0;
  bool bytesSinceHostChange_ = false;
  // Bytes still to come that a host meant as arguments of a command this mode does not know.
  unsigned strayLeft_ = 0;
  unsigned strayInRun_ = 0;
  std::string strayFrom_;
  uint8_t strayCode_ = 0;
  // A two-byte FE 56 / FE 57 just written: a text byte right after it that looks like an output number
  // is what a host for a module with numbered outputs sends (said on the text's line).
  uint8_t outputCommand_ = 0;
  std::string outputFrom_;
  bool outputNumberInRun_ = false;
  // The highest output number such a host used so far: the N its --outputs hint names.
  uint8_t highestOutput_ = 0;
  bool lastWasText_ = false;
  bool haveTextState_ = false;
  uint8_t textCursorCol_ = 0, textCursorRow_ = 0;
};

// Convenience: decodes a whole stream without effects, one line per element.
std::vector<std::string> DecodeStream(const std::vector<uint8_t>& bytes, const TDecodeOptions& options);
