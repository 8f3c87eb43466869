// Recordings of what a host sent: a readable, diffable text format (a header line, then one line per
// received block: milliseconds since Start and the bytes in hex), its writer, and a streaming reader
// that also takes raw byte streams. Host-only, no toolkit.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/choices.h"
#include "files/output_file.h"
#include "core/lcd_state.h"

// "glimr-recording 1 size=20x4 baud=19200"
constexpr const char* kRecordingMagic = "glimr-recording";
constexpr unsigned kRecordingVersion = 1;
// "3095 host": a new host began at 3095 ms (the previous one went away); what it left half-sent was dropped.
constexpr const char* kRecordingHostWord = "host";
// The longest block a line may hold when read back (a line is at most 3 characters a byte plus the time).
constexpr size_t kRecordingMaxBlock = 65536;
// The latest time a line may carry (about 31 years): a later one is malformed, so that every wait a player
// computes from the times stays far from any overflow.
constexpr uint64_t kRecordingMaxTimeMs = 1000000000000ull;

struct TRecordingHeader {
  uint8_t columns = kDefaultGeometry.columns;
  uint8_t rows = kDefaultGeometry.rows;
  uint32_t baud = kDefaultLineSpeed;
  // The command set the run took: "set=extended" and "outputs=N" in the header, only when it was not the
  // standard one (so those headers stay as they were).
  bool extended = false;
  uint8_t outputs = 0;  // numbered outputs, 2 to 8; 0: none
  // What the type query answered: "type=N" in the header only when it was not the module's own 5.
  uint8_t typeCode = kDefaultTypeCode;
};

std::string RecordingHeaderLine(const TRecordingHeader& header);
// One block as a line of the format, without the line end.
std::string RecordingBlockLine(uint64_t timeMs, const uint8_t* bytes, size_t count);
// A host change as a line of the format, without the line end.
std::string RecordingHostLine(uint64_t timeMs);

// Writes a recording to a file; every failure (open, a write, the final flush and close) is reported.
class TRecordingWriter {
 public:
  ~TRecordingWriter();
  // Replaces what stands at path (files/output_file.h says what it refuses) and writes the header line.
  bool Open(const std::string& path, const TRecordingHeader& header, std::string& error);
  // Makes base.N for the first N >= first where nothing stands, never overwriting one (Path, Number).
  bool OpenNumbered(const std::string& base, unsigned first, const TRecordingHeader& header, std::string& error);
  const std::string& Path() const { return path_; }
  unsigned Number() const { return number_; }
  bool WriteBlock(uint64_t timeMs, const uint8_t* bytes, size_t count, std::string& error);
  // A new host from here on. Written only after a block since the last one: a mark with nothing before it
  // changes nothing (a TCP host that goes and the next that comes are one mark).
  bool WriteHostChange(uint64_t timeMs, std::string& error);
  // Flushes and closes; false with a reason when any write so far failed.
  bool Close(std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool Failed(std::string& error);
  bool WriteHeader(const TRecordingHeader& header, std::string& error);
  TGrowingFile output_;
  unsigned number_ = 0;
  bool Writable(std::string& error);
  bool WriteLine(const std::string& line, std::string& error);
  std::FILE* file_ = nullptr;
  bool blockSinceMark_ = false;
  std::string path_;
  bool failed_ = false;
};

struct TInputBlock {
  uint64_t timeMs = 0;  // since Start; 0 for every block of a raw stream
  std::vector<uint8_t> bytes;
  bool hostChange = false;  // a recording's host line: no bytes; a new host begins here
};

// Reads FILE ("-": standard input) block by block, never whole: a recording (told apart by its header line)
// gives its blocks with their times, any other stream is raw bytes in blocks of up to 64 KB.
class TStreamInput {
 public:
  ~TStreamInput();
  // detect false: always a raw stream.
  bool Open(const std::string& path, std::string& error, bool detect = true);
  // The same on a stream already open (closed at the end when own); name is said in messages.
  bool OpenStream(std::FILE* file, bool own, const std::string& name, std::string& error, bool detect = true);
  bool IsRecording() const { return recording_; }
  const TRecordingHeader& Header() const { return header_; }
  // The next block (or host change); false at the end, or with error set when the file cannot be read or a
  // line is malformed.
  bool Next(TInputBlock& block, std::string& error);
  // "standard input" or the path, for messages.
  const std::string& Name() const { return name_; }

 private:
  bool ReadLine(std::string& line, std::string& error);
  bool ParseHeader(const std::string& line, std::string& error);
  std::string Where() const;

  std::FILE* file_ = nullptr;
  bool ownFile_ = false;
  std::string name_;
  bool recording_ = false;
  TRecordingHeader header_;
  std::vector<uint8_t> peeked_;  // bytes read to tell the kinds apart, handed out first in a raw stream
  uint64_t line_ = 0;
  uint64_t lastTime_ = 0;
};
