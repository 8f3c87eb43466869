#include "tools/replay/control.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>

#include "core/keypad.h"
#include "core/lcd_state.h"
#include "files/quote.h"
#include "tools/replay/live.h"

const char* const kControlNotes =
    "\nWith --control the display stays live (on the link of --pty or --listen, or on none) and answers\n"
    "line commands on standard input, each with exactly one line on standard output: \"OK\", \"OK \" and\n"
    "the answer, or \"ERR \" and the reason; a blank line is no command. The first line, before any\n"
    "command, is the answer to hello. MS and TIMEOUT are milliseconds, 0 to 3600000; a wait ends in OK or\n"
    "\"ERR timeout\" after at most TIMEOUT, and the host's bytes are taken while it waits. Row and trace\n"
    "lists are JSON arrays of strings, the other answers with fields JSON objects.\n"
    "  hello               OK glimr-control VERSION PROGRAM PROGRAM-VERSION (VERSION: the protocol's)\n"
    "  port                OK /dev/pts/N or OK ADDR:PORT (ERR without a link)\n"
    "  text                OK [\"row 1\",...]: the rows as --text prints them\n"
    "  json                OK {...}: the JSON dump on one line\n"
    "  png FILE            the window's panel as PNG (glimr-replay); FILE is the rest of the line\n"
    "  panel-png FILE      the panel alone (frame and glass), as --crop gives it (glimr-replay)\n"
    "  vga-png FILE        the DOS screen as PNG (glimr-replay-vga --control)\n"
    "  trace               OK [\"line\",...]: the trace lines since the last trace\n"
    "  status              OK {\"backlight\":..,\"contrast\":..,\"gpo\":..,\"host\":..,\"hosts\":..,\"bytes\":..}\n"
    "  cursor              OK {\"col\":..,\"row\":..,\"underline\":..,\"block\":..}\n"
    "  press KEY           a keypad key, A to Y or Left, Right, Up, Down, Enter, Escape: OK sent (to the\n"
    "                      host), OK held (for its poll), OK lost (10 keys held already)\n"
    "  wait-idle MS [TIMEOUT]   until no byte came for MS (TIMEOUT: MS + 10000 unless given)\n"
    "  wait-text REGEX TIMEOUT  until REGEX (ECMAScript, multiline) is found in the rows joined by\n"
    "                      newlines: OK [\"row 1\",...] as they matched; REGEX runs to the last blank\n"
    "  wait-bytes N TIMEOUT     until N bytes in all came from the host since the start: OK COUNT\n"
    "  feed HEX            bytes as if from the host (\"FE 58\" or \"FE58\"): OK and the reply bytes in hex\n"
    "  tick [N]            N steps of the cursor clock (default 1, at most 100000)\n"
    "  reset               a new host: its half-sent command and the replies it has not read dropped\n"
    "  quit                OK, then the end (as the end of standard input is)\n";

namespace {

constexpr size_t kLongestLine = 1u << 20;      // a command line; longer is refused, up to its newline
constexpr size_t kTraceKeptBytes = 4u << 20;   // trace lines kept between two trace commands
constexpr unsigned long kLongestWaitMs = 3600000;
constexpr unsigned long kDefaultIdleTimeoutMs = 10000;
constexpr unsigned long kMostTicks = 100000;

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string RowsJson() {
  std::ostringstream rows;
  WriteReplayText(rows);
  std::string out = "[";
  std::istringstream lines(rows.str());
  bool first = true;
  for (std::string row; std::getline(lines, row); first = false) out += (first ? "" : ",") + JsonString(row);
  return out + "]";
}

std::string RowsText() {
  std::ostringstream rows;
  WriteReplayText(rows);
  std::string text = rows.str();
  if (!text.empty()) text.pop_back();  // rows joined by newlines, no newline after the last
  return text;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

struct TNamedKey {
  const char* name;
  uint8_t key;
};
constexpr TNamedKey kNamedKeys[] = {{"left", kKeyLeft},   {"right", kKeyRight}, {"up", kKeyUp},
                                    {"down", kKeyDown},   {"enter", kKeyEnter}, {"escape", kKeyEscape}};

bool ParseKey(const std::string& word, uint8_t& key) {
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'y') {
    key = static_cast<uint8_t>('A' + (lower[0] - 'a'));
    return true;
  }
  for (const TNamedKey& named : kNamedKeys) {
    if (lower == named.name) {
      key = named.key;
      return true;
    }
  }
  return false;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%s%02X", out.empty() ? "" : " ", b);
    out += byte;
  }
  return out;
}

class TControl {
 public:
  TControl(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
           const std::vector<TControlPicture>& pictures)
      : program_(program),
        options_(options),
        pictures_(pictures),
        session_(options, hooks, [this](const std::string& line) { KeepTraceLine(line); }, true) {}

  int Run();

 private:
  enum class TWaitKind { None, Idle, Text, Bytes };
  struct TWait {
    TWaitKind kind = TWaitKind::None;
    uint64_t startMs = 0;
    uint64_t deadlineMs = 0;
    uint64_t idleMs = 0;
    uint64_t bytes = 0;
    std::regex pattern;
    std::string lastText;  // the rows at the last search
    bool searched = false;
  };

  void KeepTraceLine(const std::string& line);
  bool Answer(const std::string& line);
  bool Ok(const std::string& what = std::string()) { return Answer(what.empty() ? "OK" : "OK " + what); }
  bool Err(const std::string& reason) { return Answer("ERR " + reason); }
  // One command line answered; false when standard output failed.
  bool Execute(const std::string& line);
  bool Press(const std::vector<std::string>& words);
  bool Feed(const std::string& rest);
  bool StartWait(const std::string& command, const std::string& rest, const std::vector<std::string>& words);
  bool Picture(const std::string& command, const std::string& path);
  // The wait's end if it has come (answered); otherwise how long poll() may sleep before the next look.
  bool WaitOver(int& sleepMs);
  bool TakeInput(std::string& error);

  const char* program_;
  const TReplayOptions& options_;
  const std::vector<TControlPicture>& pictures_;
  TRunClock clock_;
  // Before the session: its decoder hands lines here.
  std::deque<std::string> trace_;
  size_t traceBytes_ = 0;
  uint64_t traceNotKept_ = 0;
  TReplaySession session_;
  std::unique_ptr<TLiveLink> live_;
  uint64_t bytesIn_ = 0;
  uint64_t lastByteMs_ = 0;
  TWait wait_;
  std::string input_;
  bool inputEnded_ = false;
  bool quit_ = false;
  bool skippingLongLine_ = false;
  bool outputFailed_ = false;
};

void TControl::KeepTraceLine(const std::string& line) {
  trace_.push_back(line);
  traceBytes_ += line.size();
  // A host that floods must not grow memory without end: the oldest lines go first.
  while (traceBytes_ > kTraceKeptBytes && trace_.size() > 1) {
    traceBytes_ -= trace_.front().size();
    trace_.pop_front();
    ++traceNotKept_;
  }
}

bool TControl::Answer(const std::string& line) {
  const std::string out = line + '\n';
  for (size_t done = 0; done < out.size();) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      outputFailed_ = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TControl::Execute(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return true;  // a blank line is no command
  line.erase(0, begin);
  const size_t space = line.find_first_of(" \t");
  const std::string command = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  const std::vector<std::string> words = Words(rest);
  auto noArguments = [&](const std::function<bool()>& run) {
    return words.empty() ? run() : Err(command + " takes no argument");
  };

  if (command == "hello")
    return noArguments([&] {
      return Ok("glimr-control " + std::to_string(kControlProtocolVersion) + " " + ReplayVersionLine(program_));
    });
  if (command == "port")
    return noArguments([&] { return live_ ? Ok(live_->Port()) : Err("no link: started without --pty or --listen"); });
  if (command == "text") return noArguments([&] { return Ok(RowsJson()); });
  if (command == "json")
    return noArguments([&] {
      std::ostringstream dump;
      WriteReplayJson(dump, session_.Result());
      // The dump's line breaks and indents fall between tokens (its strings escape control bytes).
      std::string one;
      bool lineStart = false;
      for (char c : dump.str()) {
        if (c == '\n') {
          lineStart = true;
        } else if (!lineStart || c != ' ') {
          lineStart = false;
          one += c;
        }
      }
      return Ok(one);
    });
  if (command == "trace")
    return noArguments([&] {
      std::string out = "[";
      if (traceNotKept_) out += JsonString("(" + std::to_string(traceNotKept_) + " earlier lines not kept)");
      for (const std::string& traced : trace_) out += (out.size() > 1 ? "," : "") + JsonString(traced);
      trace_.clear();
      traceBytes_ = 0;
      traceNotKept_ = 0;
      return Ok(out + "]");
    });
  if (command == "status")
    return noArguments([&] {
      const TLcdState& s = LcdState;
      std::string out = "{\"backlight\":" + JsonString(s.backlightText) + ",\"contrast\":" +
                        JsonString(s.contrastText) + ",\"gpo\":" + JsonString(s.gpoText);
      out += std::string(",\"host\":") + Bool(live_ && live_->HostPresent());
      const TLinkCounters counters = live_ ? live_->Line().Counters() : TLinkCounters{};
      out += ",\"hosts\":" + std::to_string(counters.hosts) + ",\"bytes\":" + std::to_string(counters.bytesIn) +
             ",\"repliesSent\":" + std::to_string(counters.repliesSent) +
             ",\"repliesDropped\":" + std::to_string(counters.repliesDropped) + "}";
      return Ok(out);
    });
  if (command == "cursor")
    return noArguments([&] {
      const TLcdState& s = LcdState;
      return Ok("{\"col\":" + std::to_string(s.cursorCol) + ",\"row\":" + std::to_string(s.cursorRow) +
                ",\"underline\":" + Bool(s.underlineCursor) + ",\"block\":" + Bool(s.blockCursor) + "}");
    });
  if (command == "press") return Press(words);
  if (command == "feed") return Feed(rest);
  if (command == "tick") {
    unsigned long count = 1;
    if (words.size() > 1 || (words.size() == 1 && !ParseWholeNumber(words[0], kMostTicks, count)))
      return Err("usage: tick [N], N from 0 to " + std::to_string(kMostTicks));
    session_.Tick(static_cast<unsigned>(count));
    return Ok();
  }
  if (command == "reset")
    return noArguments([&] {
      if (live_) live_->Line().DropUnreadReplies();
      session_.HostChanged(clock_.Ms());
      return Ok();
    });
  if (command == "quit")
    return noArguments([&] {
      quit_ = true;
      return Ok();
    });
  if (command == "wait-idle" || command == "wait-text" || command == "wait-bytes")
    return StartWait(command, rest, words);
  for (const TControlPicture& picture : pictures_)
    if (command == picture.command) return Picture(command, rest);
  return Err("unknown command " + Quoted(command));
}

bool TControl::Press(const std::vector<std::string>& words) {
  uint8_t key = 0;
  if (words.size() != 1 || !ParseKey(words[0], key))
    return Err("usage: press KEY, KEY one of A to Y, Left, Right, Up, Down, Enter, Escape");
  if (KeypadState.mode == TKeypadMode::SendAsPressed) {
    // As the window: a key goes out at once to the host there is; without one it goes nowhere.
    if (!live_ || !live_->HostPresent()) return Err("no host to send the key to");
    PressKey(key);
    live_->Line().SendByte(key);
    return Ok("sent");
  }
  const uint16_t lostBefore = KeypadState.lostKeys;
  PressKey(key);
  return Ok(KeypadState.lostKeys != lostBefore ? "lost" : "held");
}

bool TControl::Feed(const std::string& rest) {
  std::vector<uint8_t> bytes;
  if (!ParseHexBytes(rest, bytes)) return Err("usage: feed HEX, pairs of hex digits (blanks between them allowed)");
  return Ok(Hex(session_.Feed(bytes.data(), bytes.size(), clock_.Ms())));
}

bool TControl::StartWait(const std::string& command, const std::string& rest, const std::vector<std::string>& words) {
  TWait wait;
  wait.startMs = clock_.Ms();
  unsigned long timeout = 0;
  const std::string last = words.empty() ? std::string() : words.back();
  if (command == "wait-idle") {
    unsigned long idle = 0;
    if (words.empty() || words.size() > 2 || !ParseWholeNumber(words[0], kLongestWaitMs, idle) ||
        (words.size() == 2 && !ParseWholeNumber(words[1], kLongestWaitMs, timeout)))
      return Err("usage: wait-idle MS [TIMEOUT], each 0 to " + std::to_string(kLongestWaitMs));
    if (words.size() == 1) timeout = idle + kDefaultIdleTimeoutMs;
    wait.kind = TWaitKind::Idle;
    wait.idleMs = idle;
  } else if (command == "wait-bytes") {
    unsigned long count = 0;
    if (words.size() != 2 || !ParseWholeNumber(words[0], 9999999999ul, count) ||
        !ParseWholeNumber(words[1], kLongestWaitMs, timeout))
      return Err("usage: wait-bytes N TIMEOUT, TIMEOUT 0 to " + std::to_string(kLongestWaitMs));
    wait.kind = TWaitKind::Bytes;
    wait.bytes = count;
  } else {
    // The pattern runs from after the command's blank to the last blank, so it may hold blanks itself.
    const size_t cut = rest.find_last_of(" \t");
    if (words.size() < 2 || cut == std::string::npos || cut == 0 || !ParseWholeNumber(last, kLongestWaitMs, timeout))
      return Err("usage: wait-text REGEX TIMEOUT, TIMEOUT 0 to " + std::to_string(kLongestWaitMs));
    try {
      wait.pattern = std::regex(rest.substr(0, cut), std::regex::ECMAScript | std::regex::multiline);
    } catch (const std::regex_error& e) {
      return Err("bad regex " + Quoted(rest.substr(0, cut)) + ": " + e.what());
    }
    wait.kind = TWaitKind::Text;
  }
  wait.deadlineMs = wait.startMs + timeout;
  wait_ = std::move(wait);
  return true;
}

bool TControl::WaitOver(int& sleepMs) {
  const uint64_t now = clock_.Ms();
  sleepMs = kLongestPollMs;
  switch (wait_.kind) {
    case TWaitKind::None:
      return false;
    case TWaitKind::Idle: {
      const uint64_t quietSince = std::max(wait_.startMs, lastByteMs_);
      if (now >= quietSince + wait_.idleMs) {
        wait_.kind = TWaitKind::None;
        return Ok();
      }
      sleepMs = static_cast<int>(std::min<uint64_t>(sleepMs, quietSince + wait_.idleMs - now));
      break;
    }
    case TWaitKind::Text: {
      // Searched again only when the rows changed: a host that floods cannot make the search the busy part.
      std::string text = RowsText();
      if (wait_.searched && text == wait_.lastText) break;
      wait_.searched = true;
      wait_.lastText = std::move(text);
      if (std::regex_search(wait_.lastText, wait_.pattern)) {
        wait_.kind = TWaitKind::None;
        return Ok(RowsJson());
      }
      break;
    }
    case TWaitKind::Bytes:
      // Counted from the start, not from the command: bytes that came just before it still count.
      if (bytesIn_ >= wait_.bytes) {
        wait_.kind = TWaitKind::None;
        return Ok(std::to_string(bytesIn_));
      }
      break;
  }
  if (now >= wait_.deadlineMs) {
    wait_.kind = TWaitKind::None;
    return Err("timeout");
  }
  sleepMs = static_cast<int>(std::min<uint64_t>(sleepMs, wait_.deadlineMs - now));
  return false;
}

bool TControl::Picture(const std::string& command, const std::string& path) {
  for (const TControlPicture& picture : pictures_) {
    if (command != picture.command) continue;
    if (!picture.write) return Err(command + ": " + picture.unavailable);
    if (path.empty()) return Err("usage: " + command + " FILE");
    // Written beside FILE and moved into place: a failure leaves what stood there as it was.
    std::string error;
    return picture.write(path, error) ? Ok() : Err("cannot write " + error);
  }
  return Err("unknown command " + Quoted(command));
}

bool TControl::TakeInput(std::string& error) {
  char block[65536];
  const ssize_t n = read(STDIN_FILENO, block, sizeof block);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  if (n == 0) {
    inputEnded_ = true;
    return true;
  }
  for (ssize_t i = 0; i < n; ++i) {
    if (skippingLongLine_) {
      if (block[i] == '\n') skippingLongLine_ = false;
      continue;
    }
    input_ += block[i];
    if (input_.size() > kLongestLine && block[i] != '\n') {
      input_.clear();
      skippingLongLine_ = true;
      if (!Err("line too long: at most " + std::to_string(kLongestLine) + " bytes")) return true;
    }
  }
  return true;
}

int TControl::Run() {
  std::string error, warning;
  session_.Begin();
  if (options_.Live()) {
    live_ = TLiveLink::Make(options_, session_, clock_, error, warning, [this](uint32_t size) {
      bytesIn_ += size;
      lastByteMs_ = clock_.Ms();
    });
    if (!live_) {
      std::cerr << program_ << ": " << error << "\n";
      return 2;
    }
  }
  CatchStopSignals();
  if (!warning.empty()) std::cerr << program_ << ": warning: " << warning << std::endl;
  bool running = Execute("hello");  // the greeting
  std::vector<pollfd> input(1, pollfd{STDIN_FILENO, POLLIN, 0});
  while (running && !StopRequested()) {
    int sleepMs = kLongestPollMs;
    if (wait_.kind != TWaitKind::None) {
      if (WaitOver(sleepMs)) continue;
      if (outputFailed_) break;
    } else {
      const size_t newline = input_.find('\n');
      if (newline != std::string::npos || (inputEnded_ && !input_.empty())) {
        const std::string line = input_.substr(0, newline);
        input_.erase(0, newline == std::string::npos ? input_.size() : newline + 1);
        running = Execute(line) && !quit_;
        continue;
      }
      if (inputEnded_) break;
    }
    // Standard input is read only between waits: the commands after a wait wait with it.
    input[0].fd = wait_.kind == TWaitKind::None ? STDIN_FILENO : -1;
    bool linkReady = false;
    if (!PollLive(live_.get(), sleepMs, input, linkReady, error)) {
      std::cerr << program_ << ": " << error << "\n";
      return 2;
    }
    if (input[0].revents != 0 && !TakeInput(error)) {
      std::cerr << program_ << ": " << error << "\n";
      return 2;
    }
  }
  if (outputFailed_) {
    std::cerr << program_ << ": cannot write standard output: " << std::strerror(errno) << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int RunControlProgram(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
                      const std::vector<TControlPicture>& pictures) {
  if (options.outputs && !options.extended)
    std::cerr << program << ": warning: --outputs has no effect without --extended\n";
  TControl control(program, options, hooks, pictures);
  return control.Run();
}
