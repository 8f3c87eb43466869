/*
 * Turns host traffic into lines of text and back. The writer formats a header, blocks and host
 * marks with the Recording...Line functions and flushes each line through a stdio handle borrowed
 * from its output file; its first failure is remembered and stops further writing until the next
 * open. The reader peeks at the first bytes to choose between a recording and a raw stream, parses
 * the header while opening, and then gives one block for each call of Next. Errors come back as
 * text, with the line number when the content is at fault, and the end of input is a false with an
 * empty error.
 */
#include "recording/recording.h"

#include <cerrno>
#include <cstring>

#include "core/decimal.h"
#include "files/quote.h"

namespace {

constexpr size_t kRawBlock = 65536;
// Each byte takes a blank and two digits, and the 32 leaves room for the time: 32 + 3 * 65536 =
// 196640 characters.
constexpr size_t kMaxLine = 32 + 3 * kRecordingMaxBlock;

// Takes either case, though the writer makes only capitals; -1 marks anything else.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Carriage return counts as a blank, so lines ended by CR LF read the same. No empty word is ever
// returned, so the first character of a word can be looked at without a check.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Fields at their defaults are left out, and outputs is written only beside set=extended. An
// extended run with 4 outputs ends in "set=extended outputs=4".
std::string RecordingHeaderLine(const TRecordingHeader& header) {
  std::string line = std::string(kRecordingMagic) + ' ' + std::to_string(kRecordingVersion) + " size=" +
                     GeometryName({header.columns, header.rows}).text + " baud=" + std::to_string(header.baud);
  if (header.extended) line += " set=extended";
  if (header.extended && header.outputs) line += " outputs=" + std::to_string(header.outputs);
  if (header.typeCode != kDefaultTypeCode) line += " type=" + std::to_string(header.typeCode);
  return line;
}

// Time 3095 with the bytes 1Bh and 40h gives "3095 1B 40": the high half of each byte picks the
// first digit, the low half the second.
std::string RecordingBlockLine(uint64_t timeMs, const uint8_t* bytes, size_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = std::to_string(timeMs);
  line.reserve(line.size() + 3 * count);
  for (size_t i = 0; i < count; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 15];
  }
  return line;
}

std::string RecordingHostLine(uint64_t timeMs) { return std::to_string(timeMs) + ' ' + kRecordingHostWord; }

TRecordingWriter::~TRecordingWriter() = default;

// Takes its reason from errno, so call it before anything else can change that. It returns false
// so that callers can return its result directly.
bool TRecordingWriter::Failed(std::string& error) {
  error = "cannot write the recording " + Quoted(path_) + ": " + std::strerror(errno);
  failed_ = true;
  return false;
}

bool TRecordingWriter::Open(const std::string& path, const TRecordingHeader& header, std::string& error) {
  path_ = path;
  failed_ = false;
  blockSinceMark_ = false;
  // Stays null until WriteHeader takes the handle, so after a failed open Writable refuses and
  // Close has nothing to flush.
  file_ = nullptr;
  std::string why;
  if (!output_.Open(path, why)) {
    error = "cannot write the recording " + why;
    failed_ = true;
    return false;
  }
  return WriteHeader(header, error);
}

bool TRecordingWriter::OpenNumbered(const std::string& base, unsigned first, const TRecordingHeader& header,
                                    std::string& error) {
  failed_ = false;
  blockSinceMark_ = false;
  file_ = nullptr;
  std::string why;
  unsigned number = 0;
  // Fills path_ with the name chosen, which later messages and Path use; number_ changes only on
  // success.
  if (!OpenNumberedOutput(output_, base, first, path_, number, why)) {
    error = "cannot write the recording " + why;
    failed_ = true;
    return false;
  }
  number_ = number;
  return WriteHeader(header, error);
}

bool TRecordingWriter::WriteHeader(const TRecordingHeader& header, std::string& error) {
  // Borrowed: output_ keeps the file and closes it in Close.
  file_ = output_.File();
  const std::string line = RecordingHeaderLine(header) + '\n';
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) return Failed(error);
  return true;
}

bool TRecordingWriter::Writable(std::string& error) {
  if (file_ && !failed_) return true;
  error = "the recording " + Quoted(path_) + " is not open for writing";
  return false;
}

// After a failure failed_ keeps later lines out, so nothing is appended behind a line that may
// have been cut short.
bool TRecordingWriter::WriteLine(const std::string& line, std::string& error) {
  if (!Writable(error)) return false;
  // Flushed per line: a recording must hold what arrived even if the program is killed.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF ||
      std::fflush(file_) != 0)
    return Failed(error);
  return true;
}

bool TRecordingWriter::WriteBlock(uint64_t timeMs, const uint8_t* bytes, size_t count, std::string& error) {
  // No bytes, no line, and no reason for a later host mark; a writer that has failed is still
  // reported.
  if (count == 0) return Writable(error);
  blockSinceMark_ = true;
  return WriteLine(RecordingBlockLine(timeMs, bytes, count), error);
}

bool TRecordingWriter::WriteHostChange(uint64_t timeMs, std::string& error) {
  if (!blockSinceMark_) return Writable(error);
  blockSinceMark_ = false;
  return WriteLine(RecordingHostLine(timeMs), error);
}

bool TRecordingWriter::Close(std::string& error) {
  // Nothing open, as after a failed open or a second Close: only the remembered result is
  // returned.
  if (!file_) return !failed_;
  const bool flushed = std::fflush(file_) == 0;
  // Closing may change errno, so the flush's reason is kept for the message. The file is closed
  // even when the flush failed.
  const int flushErrno = errno;
  const bool closed = output_.Close();
  file_ = nullptr;
  if (failed_ || !flushed || !closed) {
    if (!flushed) errno = flushErrno;
    // An earlier failure gave its reason when it happened, so error is filled only for a new one.
    if (!failed_) Failed(error);
    return false;
  }
  return true;
}

TStreamInput::~TStreamInput() {
  if (file_ && ownFile_) std::fclose(file_);
}

std::string TStreamInput::Where() const { return name_ + " line " + std::to_string(line_); }

bool TStreamInput::Open(const std::string& path, std::string& error, bool detect) {
  const bool useStdin = path == "-";
  name_ = useStdin ? std::string("standard input") : Quoted(path);
  // Binary mode, so that a raw stream's bytes arrive unchanged.
  std::FILE* file = useStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open " + name_ + ": " + std::strerror(errno);
    return false;
  }
  return OpenStream(file, !useStdin, name_, error, detect);
}

bool TStreamInput::OpenStream(std::FILE* file, bool own, const std::string& name, std::string& error, bool detect) {
  file_ = file;
  ownFile_ = own;
  name_ = name;
  // Enough bytes to see the magic word and the blank after it.
  const size_t magic = std::strlen(kRecordingMagic) + 1;
  peeked_.resize(magic);
  // Standard input may be a pipe that cannot be rewound, so these bytes are kept in peeked_ for
  // the first raw block or the header line.
  const size_t n = std::fread(peeked_.data(), 1, magic, file_);
  peeked_.resize(n);
  if (std::ferror(file_)) {
    error = "cannot read " + name_ + ": " + std::strerror(errno);
    return false;
  }
  // The magic word has 15 letters, so 16 bytes are compared with the blank; a shorter stream, or a
  // longer word that merely begins the same, is raw.
  recording_ = detect && n == magic && std::memcmp(peeked_.data(), kRecordingMagic, magic - 1) == 0 && peeked_[magic - 1] == ' ';
  if (!recording_) return true;
  // The peeked bytes are the start of the header line and are put back in front of the rest before
  // parsing.
  std::string line(peeked_.begin(), peeked_.end());
  peeked_.clear();
  std::string rest;
  line_ = 1;
  if (!ReadLine(rest, error)) {
    if (error.empty()) error = Where() + ": the header line has no end";
    return false;
  }
  return ParseHeader(line + rest, error);
}

// False with error untouched means the end of the stream; a blank line is true with an empty line.
bool TStreamInput::ReadLine(std::string& line, std::string& error) {
  line.clear();
  int c;
  while ((c = std::getc(file_)) != EOF) {
    if (c == '\n') return true;
    // Checked before adding, so a line of exactly kMaxLine characters passes, while input without
    // line ends cannot fill the memory.
    if (line.size() >= kMaxLine) {
      error = Where() + ": the line is longer than a block of " + std::to_string(kRecordingMaxBlock) + " bytes";
      return false;
    }
    line += static_cast<char>(c);
  }
  if (std::ferror(file_)) {
    error = "cannot read " + name_ + ": " + std::strerror(errno);
    return false;
  }
  return !line.empty();  // a last line without its line end still counts
}

// Fields may come in any order; one that is missing leaves its value in header_ as it was, and of
// a repeated one the last counts.
bool TStreamInput::ParseHeader(const std::string& line, std::string& error) {
  const std::vector<std::string> words = Words(line);
  uint64_t version = 0;
  if (words.size() < 2 || !ParseWholeNumber(words[1], 1000, version) || version != kRecordingVersion) {
    error = Where() + ": a recording of format version " + (words.size() > 1 ? Quoted(words[1]) : "?") +
            "; this program reads version " + std::to_string(kRecordingVersion);
    return false;
  }
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (w.rfind("size=", 0) == 0) {
      const std::string value = w.substr(5);
      TGeometry g{};
      // Written as "20x4" (GeometryName); read with the parser of every --size.
      if (!ParseGeometry(value.c_str(), g)) {
        error = Where() + ": bad size " + Quoted(value) + " in the header: expected " + kColumnList.text + " columns by " +
                kRowList.text + " rows";
        return false;
      }
      header_.columns = g.columns;
      header_.rows = g.rows;
    } else if (w.rfind("baud=", 0) == 0) {
      uint64_t baud = 0;
      if (!ParseWholeNumber(w.substr(5), 4000000, baud) || baud == 0) {
        error = Where() + ": bad baud " + Quoted(w.substr(5)) + " in the header";
        return false;
      }
      header_.baud = static_cast<uint32_t>(baud);
    } else if (w.rfind("set=", 0) == 0) {
      if (w != "set=extended" && w != "set=standard") {
        error = Where() + ": bad set " + Quoted(w.substr(4)) + " in the header: expected extended or standard";
        return false;
      }
      header_.extended = w == "set=extended";
    } else if (w.rfind("outputs=", 0) == 0) {
      uint64_t outputs = 0;
      // One output is refused like nine; having none is expressed by leaving the field out.
      if (!ParseWholeNumber(w.substr(8), 8, outputs) || outputs < 2) {
        error = Where() + ": bad outputs " + Quoted(w.substr(8)) + " in the header: expected 2 to 8";
        return false;
      }
      header_.outputs = static_cast<uint8_t>(outputs);
    } else if (w.rfind("type=", 0) == 0) {
      uint64_t type = 0;
      if (!ParseWholeNumber(w.substr(5), 255, type)) {
        error = Where() + ": bad type " + Quoted(w.substr(5)) + " in the header: expected 0 to 255";
        return false;
      }
      header_.typeCode = static_cast<uint8_t>(type);
    }
    // Other fields are left for later versions of the writer to add.
  }
  return true;
}

bool TStreamInput::Next(TInputBlock& block, std::string& error) {
  // ReadLine does not touch error at the end of the stream, so it must be empty beforehand for
  // callers to tell the end from a failure.
  error.clear();
  block.bytes.clear();
  block.timeMs = 0;
  block.hostChange = false;
  if (!file_) return false;
  if (!recording_) {
    block.bytes.swap(peeked_);
    peeked_.clear();
    const size_t have = block.bytes.size();
    block.bytes.resize(kRawBlock);
    // The first block holds up to 16 peeked bytes, leaving 65520 to read; later ones start empty.
    // fread waits for the full count or the end, so a slow pipe delivers late rather than in small
    // blocks.
    const size_t n = std::fread(block.bytes.data() + have, 1, kRawBlock - have, file_);
    block.bytes.resize(have + n);
    if (std::ferror(file_)) {
      error = "cannot read " + name_ + ": " + std::strerror(errno);
      return false;
    }
    return !block.bytes.empty();
  }
  std::string line;
  while (true) {
    ++line_;
    if (!ReadLine(line, error)) return false;
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;  // blank lines and comments for people
    uint64_t time = 0;
    // The widest limit is used here so that a number that is merely too large gets the clearer
    // message below.
    if (!ParseWholeNumber(words[0], UINT64_MAX, time)) {
      error = Where() + ": expected the milliseconds since Start, found " + Quoted(words[0]);
      return false;
    }
    if (time > kRecordingMaxTimeMs) {
      error = Where() + ": time " + std::to_string(time) + " ms is beyond the " + std::to_string(kRecordingMaxTimeMs) +
              " ms (about 31 years) a recording may span";
      return false;
    }
    // Equal times pass: after 3095 another 3095 is taken, 3094 is not.
    if (time < lastTime_) {
      error = Where() + ": time " + std::to_string(time) + " ms is before the previous block's " +
              std::to_string(lastTime_) + " ms";
      return false;
    }
    lastTime_ = time;
    block.timeMs = time;
    if (words.size() > 1 && words[1] == kRecordingHostWord) {
      if (words.size() > 2) {
        error = Where() + ": a host line holds nothing after '" + kRecordingHostWord + "'";
        return false;
      }
      block.hostChange = true;
      return true;
    }
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      // The length is tested first, so a one-character word is never indexed past its end. "1B"
      // gives 1 and 11, joined as 1 * 16 + 11 = 27.
      const int hi = w.size() == 2 ? HexDigit(w[0]) : -1;
      const int lo = w.size() == 2 ? HexDigit(w[1]) : -1;
      if (hi < 0 || lo < 0) {
        error = Where() + ": " + Quoted(w) + " is not a byte in hex (two digits)";
        return false;
      }
      block.bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    // The line limit alone is not enough: with the one-digit time "0", 65546 bytes fit in 196639
    // characters.
    if (block.bytes.size() > kRecordingMaxBlock) {
      error = Where() + ": a block of more than " + std::to_string(kRecordingMaxBlock) + " bytes";
      return false;
    }
    // A line with only a time gives no block, but its time still counts for the order check.
    if (!block.bytes.empty()) return true;
  }
}
