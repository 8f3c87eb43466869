/*
 * Runs the line protocol of --control: commands come in on standard input, act on the replay
 * session or its live link, and are answered one line each. Take cuts the input into lines and
 * queues them, Step runs them in order through Execute, and Answer writes the result. A wait
 * command gives no answer when it starts; it is kept in wait_, holds back the queued commands
 * behind it, and is answered by WaitOver in a later turn of Step. RunControlProgram drives this on
 * one thread, alternating Step with a poll of the link and standard input, so the host's bytes are
 * served between steps. Start must come before Greet and Step, since it begins the session and
 * makes the link.
 */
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
#include <sstream>

#include <re2/re2.h>

#include "core/keypad.h"
#include "core/lcd_state.h"
#include "files/output_file.h"
#include "files/quote.h"

// The numbers here repeat limits held in constants: 3600000 is kLongestWaitMs, 10000
// kDefaultIdleTimeoutMs and 100000 kMostTicks. A changed constant needs this text changed too.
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
    "  wait-text REGEX TIMEOUT  until REGEX is found in the rows joined by newlines: OK [\"row 1\",...]\n"
    "                      as they matched; REGEX runs to the last blank, at most 4096 bytes, in RE2\n"
    "                      syntax (no backreferences or lookaround), ^ and $ at each row\n"
    "  wait-bytes N TIMEOUT     until N bytes in all came from the host since the start: OK COUNT\n"
    "  feed HEX            bytes as if from the host (\"FE 58\" or \"FE58\"): OK and the reply bytes in hex\n"
    "  tick [N]            N steps of the cursor clock (default 1, at most 100000)\n"
    "  reset               a new host: its half-sent command and the replies it has not read dropped\n"
    "  quit                OK, then the end (as the end of standard input is)\n"
    "At the end of standard input a wait ends at once with \"ERR end of input\", and the program once the\n"
    "commands still queued are answered.\n";

namespace {

// Counts the characters of the lines only, not what the container needs to hold them.
constexpr size_t kTraceKeptBytes = 4u << 20;   // trace lines kept between two trace commands
// Bounds each MS and TIMEOUT a command gives. A default idle timeout may go past it: wait-idle
// 3600000 runs for up to 3610000 ms.
constexpr unsigned long kLongestWaitMs = 3600000;
constexpr unsigned long kDefaultIdleTimeoutMs = 10000;
constexpr unsigned long kMostTicks = 100000;
// Commands kept while a wait runs; past this, standard input is left unread until the queue drains.
constexpr size_t kQueuedBytes = 8u << 20;
// Commands run in one Step: a script of thousands of lines does not hold up the host's bytes.
constexpr int kCommandsPerStep = 64;
// What RE2 may use for one compiled pattern (and its searches): a pattern needing more is refused.
constexpr int64_t kPatternMemory = 256 << 10;

// Splits at any run of whitespace, so repeated blanks give no empty words and a blank text gives
// an empty list. Commands whose argument may itself hold blanks use the unsplit rest of the line
// instead.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Renders the rows as --text does and makes each line one JSON string. The first row gets no comma
// before it; no rows at all give "[]".
std::string RowsJson() {
  std::ostringstream rows;
  WriteReplayText(rows);
  std::string out = "[";
  std::istringstream lines(rows.str());
  bool first = true;
  for (std::string row; std::getline(lines, row); first = false) out += (first ? "" : ",") + JsonString(row);
  return out + "]";
}

// The form wait-text searches. "ab\ncd\n" becomes "ab\ncd", so the pattern sees no empty row after
// the last one.
std::string RowsText() {
  std::ostringstream rows;
  WriteReplayText(rows);
  std::string text = rows.str();
  if (!text.empty()) text.pop_back();  // rows joined by newlines, no newline after the last
  return text;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// Names are stored in lower case because ParseKey lowers the word before it compares.
struct TNamedKey {
  const char* name;
  uint8_t key;
};
constexpr TNamedKey kNamedKeys[] = {{"left", kKeyLeft},   {"right", kKeyRight}, {"up", kKeyUp},
                                    {"down", kKeyDown},   {"enter", kKeyEnter}, {"escape", kKeyEscape}};

// Takes letters and names in either case: "c" and "C" both give 'A' + 2, which is 'C'. "z" is
// refused, as the keypad letters end at Y. On failure key is left as it was.
bool ParseKey(const std::string& word, uint8_t& key) {
  std::string lower = word;
  // The cast to unsigned char is needed: tolower is undefined for a negative char, which a byte
  // above 7F may be.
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

// Blanks are removed before the digits are paired, so "FE 58", "FE58" and "F E5 8" all give FE 58.
// No digits or an odd number of them is refused, and bytes is touched only once the whole text has
// passed.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) return false;
  // Each pair was checked to be hex digits above, so stoul cannot throw here.
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for a blank, two digits and the closing zero.
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%s%02X", out.empty() ? "" : " ", b);
    out += byte;
  }
  return out;
}

}  // namespace

// The session reports its trace lines to KeepTraceLine, where they wait for the next trace
// command. Without a nowMs the object's own clock is used; a caller that passes one decides what
// time the waits see. Both lambdas hold this, so the object must stay where it was built.
TControl::TControl(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
                   const std::vector<TControlPicture>& pictures, std::function<bool(const std::string& line)> answer,
                   std::function<uint64_t()> nowMs, size_t longestLine)
    : program_(program),
      options_(options),
      pictures_(pictures),
      answer_(std::move(answer)),
      now_(nowMs ? std::move(nowMs) : std::function<uint64_t()>([this] { return clock_.Ms(); })),
      longestLine_(longestLine),
      session_(options, hooks, [this](const std::string& line) { KeepTraceLine(line); }, true) {}

TControl::~TControl() = default;

// Adds a line and keeps traceBytes_ equal to the sum of the kept lines' sizes; the trace command
// resets both together.
void TControl::KeepTraceLine(const std::string& line) {
  trace_.push_back(line);
  traceBytes_ += line.size();
  // A host that floods must not grow memory without end: the oldest lines go first.
  while (traceBytes_ > kTraceKeptBytes && trace_.size() > 1) {
    traceBytes_ -= trace_.front().size();
    trace_.pop_front();
    // Counted so that the next trace command can say how many lines are absent.
    ++traceNotKept_;
  }
}

// A failure sticks: after one failed write nothing more is written, and Step sees outputFailed_
// and ends the run.
bool TControl::Answer(const std::string& line) {
  if (outputFailed_) return false;
  if (!answer_(line)) outputFailed_ = true;
  return !outputFailed_;
}

// Runs one command line. Each path answers once, except a blank line, which gets nothing, and a
// wait that starts, which is answered later by WaitOver.
bool TControl::Execute(const std::string& raw) {
  std::string line = raw;
  // Lets a script with CR LF line ends work: Take cuts at the LF and leaves the CR here.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return true;  // a blank line is no command
  line.erase(0, begin);
  const size_t space = line.find_first_of(" \t");
  const std::string command = line.substr(0, space);
  // Only one blank after the command is removed, since the rest may be a file name or a pattern in
  // which blanks count: "png  a" with two blanks names the file " a".
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  const std::vector<std::string> words = Words(rest);
  // Refuses extra words before the command has any effect, so "quit now" is an error and does not
  // quit.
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
      // Drops each newline and the blanks that indent the next line, but keeps other blanks. A
      // line break, two blanks and then "a": 1 leaves just "a": 1.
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
      // Anything after the opening bracket means an element is there already, be it the note on
      // lines not kept or an earlier trace line, so a comma is due.
      for (const std::string& traced : trace_) out += (out.size() > 1 ? "," : "") + JsonString(traced);
      // Emptied before the answer goes out: each trace line is handed over once, and the next
      // trace starts from here.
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
      // Without a link the counters are those of a fresh TLinkCounters, so the answer has the same
      // fields either way.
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
    // The parse is reached only with exactly one word; with none, count keeps its default of 1.
    if (words.size() > 1 || (words.size() == 1 && !ParseWholeNumber(words[0], kMostTicks, count)))
      return Err("usage: tick [N], N from 0 to " + std::to_string(kMostTicks));
    session_.Tick(static_cast<unsigned>(count));
    return Ok();
  }
  if (command == "reset")
    return noArguments([&] {
      // Replies still unread on the link belong to the old host, so they are dropped before the
      // session is told of the new one.
      if (live_) live_->Line().DropUnreadReplies();
      session_.HostChanged(now_());
      return Ok();
    });
  if (command == "quit")
    return noArguments([&] {
      // Step's loop stops on this flag after the answer, so commands queued behind quit are not
      // run.
      quit_ = true;
      return Ok();
    });
  if (command == "wait-idle" || command == "wait-text" || command == "wait-bytes")
    return StartWait(command, rest, words);
  for (const TControlPicture& picture : pictures_)
    if (command == picture.command) return Picture(command, rest);
  return Err("unknown command " + Quoted(command));
}

// The keypad's mode decides the path: in SendAsPressed the key goes straight to a present host,
// otherwise it is held for the host's poll. The session is told in both cases, but not when there
// is no host to send to.
bool TControl::Press(const std::vector<std::string>& words) {
  uint8_t key = 0;
  if (words.size() != 1 || !ParseKey(words[0], key))
    return Err("usage: press KEY, KEY one of A to Y, Left, Right, Up, Down, Enter, Escape");
  const uint16_t lostBefore = KeypadState.lostKeys;
  if (KeypadState.mode == TKeypadMode::SendAsPressed) {
    // As the window: a key goes out at once to the host there is; without one it goes nowhere.
    if (!live_ || !live_->HostPresent()) return Err("no host to send the key to");
    PressKey(key);
    live_->Line().SendByte(key);
    session_.KeyPressed(key, true, false, now_());
    return Ok("sent");
  }
  PressKey(key);
  // A full keypad shows only as a change of the lost counter, hence the copy taken before
  // PressKey. Comparing for a difference rather than for more also holds when the counter wraps to
  // 0.
  const bool lost = KeypadState.lostKeys != lostBefore;
  session_.KeyPressed(key, false, lost, now_());
  return Ok(lost ? "lost" : "held");
}

// Bytes go to the session directly, not over the link. The counters that wait-bytes and wait-idle
// look at are advanced by the link's callback in Start, so fed bytes do not satisfy the one or put
// off the other.
bool TControl::Feed(const std::string& rest) {
  std::vector<uint8_t> bytes;
  if (!ParseHexBytes(rest, bytes)) return Err("usage: feed HEX, pairs of hex digits (blanks between them allowed)");
  return Ok(Hex(session_.Feed(bytes.data(), bytes.size(), now_())));
}

// Checks the arguments and stores the wait without testing its condition; Step calls WaitOver
// right after, so a condition already met is answered at once. Bad arguments are answered here
// with Err and leave wait_ as it was. True without an answer means the wait has begun.
bool TControl::StartWait(const std::string& command, const std::string& rest, const std::vector<std::string>& words) {
  TWait wait;
  wait.startMs = now_();
  unsigned long timeout = 0;
  const std::string last = words.empty() ? std::string() : words.back();
  if (command == "wait-idle") {
    unsigned long idle = 0;
    // The order of the tests matters: words[0] is read only after the list is known not to be
    // empty, and words[1] only when there are two.
    if (words.empty() || words.size() > 2 || !ParseWholeNumber(words[0], kLongestWaitMs, idle) ||
        (words.size() == 2 && !ParseWholeNumber(words[1], kLongestWaitMs, timeout)))
      return Err("usage: wait-idle MS [TIMEOUT], each 0 to " + std::to_string(kLongestWaitMs));
    // wait-idle 500 gets a timeout of 10500 ms, so the default always leaves longer than the quiet
    // time asked for.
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
    // For "foo bar 500" the last blank is at 7, which gives the pattern "foo bar" and the timeout
    // 500. A cut at 0 would leave an empty pattern.
    if (words.size() < 2 || cut == std::string::npos || cut == 0 || !ParseWholeNumber(last, kLongestWaitMs, timeout))
      return Err("usage: wait-text REGEX TIMEOUT, TIMEOUT 0 to " + std::to_string(kLongestWaitMs));
    const std::string pattern = rest.substr(0, cut);
    if (pattern.size() > kLongestPattern)
      return Err("pattern too long: " + std::to_string(pattern.size()) + " bytes, at most " +
                 std::to_string(kLongestPattern));
    // RE2 matches in time linear in the rows whatever the pattern, and refuses what it cannot do so.
    RE2::Options settings;
    // A bad pattern is reported in the command's answer, so RE2 need not log it as well.
    settings.set_log_errors(false);
    settings.set_max_mem(kPatternMemory);
    // ^ and $ at each row: RE2's Perl syntax has no option for that, only the flag.
    const std::string multiline = "(?m)";
    wait.pattern = std::make_unique<RE2>(multiline + pattern, settings);
    if (!wait.pattern->ok()) {
      // RE2's reason ends with the part of the pattern it refused: quoted as every text from outside is,
      // without the flag put before it.
      std::string why = wait.pattern->error();
      std::string part = wait.pattern->error_arg();
      if (!part.empty() && why.ends_with(part)) why.resize(why.size() - part.size());
      if (part.starts_with(multiline)) part.erase(0, multiline.size());
      why = EscapedText(why) + (part.empty() ? "" : Quoted(part));
      return Err("bad regex " + Quoted(pattern) + ": " + why);
    }
    wait.kind = TWaitKind::Text;
  }
  // Counted from when the command was run, not from when its line was read: time spent in the
  // queue behind another wait does not use it up.
  wait.deadlineMs = wait.startMs + timeout;
  wait_ = std::move(wait);
  return true;
}

// Tests the running wait once. True means it was answered and the next command may run; false
// means it still runs, or that the answer could not be written. While it runs, sleepMs is how long
// the caller may sleep before the next test is due.
bool TControl::WaitOver(int& sleepMs) {
  const uint64_t now = now_();
  sleepMs = kLongestPollMs;
  switch (wait_.kind) {
    case TWaitKind::None:
      return false;
    case TWaitKind::Idle: {
      // Quiet time before the command does not count. For wait-idle 200 begun at 1000, a last byte
      // at 900 gives an end at 1200, and one at 1100 gives 1300.
      const uint64_t quietSince = std::max(wait_.startMs, lastByteMs_);
      if (now >= quietSince + wait_.idleMs) {
        wait_.kind = TWaitKind::None;
        return Ok();
      }
      // Sleeps just until the quiet time would be full: at 1250 with an end at 1300 that is 50 ms,
      // or less if kLongestPollMs is shorter.
      sleepMs = static_cast<int>(std::min<uint64_t>(sleepMs, quietSince + wait_.idleMs - now));
      break;
    }
    case TWaitKind::Text: {
      // Searched again only when the rows changed: a host that floods cannot make the search the busy part.
      std::string text = RowsText();
      // The searched flag is needed for the first turn: an empty screen would equal the still
      // empty lastText, and a pattern that matches empty text would not be tried.
      if (wait_.searched && text == wait_.lastText) break;
      wait_.searched = true;
      wait_.lastText = std::move(text);
      if (RE2::PartialMatch(wait_.lastText, *wait_.pattern)) {
        wait_.kind = TWaitKind::None;
        wait_.pattern.reset();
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
  // Nobody is left to wait for the answer: the test that asked has gone.
  const bool inputOver = inputEnded_ || inputGone_;
  // Reached only when the condition was not met in this turn, so a wait fulfilled just at its
  // deadline or at the end of input still answers OK.
  if (inputOver || now >= wait_.deadlineMs) {
    wait_.kind = TWaitKind::None;
    wait_.pattern.reset();
    return Err(inputOver ? "end of input" : "timeout");
  }
  // Wakes no later than the deadline, so a timeout is answered on time even if no byte comes.
  sleepMs = static_cast<int>(std::min<uint64_t>(sleepMs, wait_.deadlineMs - now));
  return false;
}

// Writes one picture through the function its program supplied. An entry without a function is a
// command this program knows but cannot carry out, and its unavailable text says why.
bool TControl::Picture(const std::string& command, const std::string& path) {
  for (const TControlPicture& picture : pictures_) {
    if (command != picture.command) continue;
    if (!picture.write) return Err(command + ": " + picture.unavailable);
    if (path.empty()) return Err("usage: " + command + " FILE");
    // Never into the mode's own streams or port, whatever kind of file they are: a picture written there
    // would be read back as commands or host bytes, or land among the answers.
    std::vector<TNamedFile> own = {{"-", "standard input", true}, {"/dev/stdout", "the answers", true}};
    // Only a pseudo-terminal has a path that FILE could name; the port of a TCP link is an
    // address, not a file.
    if (live_ && live_->Pty()) own.push_back({live_->Port(), "the virtual port", true});
    std::string error;
    if (!CheckDistinctFiles(own, {{path, command}}, error)) return Err(error);
    // Written beside FILE and moved into place: a failure leaves what stood there as it was.
    return picture.write(path, error) ? Ok() : Err("cannot write " + error);
  }
  return Err("unknown command " + Quoted(command));
}

// queuedBytes_ grows here and shrinks by the same size in Step. WantsInput depends on the two
// staying equal, or reading would stop too early or too late.
void TControl::Queue(TLine line) {
  queuedBytes_ += line.text.size();
  lines_.push_back(std::move(line));
}

// Takes input in pieces of any size, which may end in the middle of a line; the unfinished part
// waits in partial_ for the next call. A line over longestLine_ is not stored: one marker is
// queued for it and its bytes are skipped up to the newline.
void TControl::Take(const char* bytes, size_t count) {
  const char* end = bytes + count;
  while (bytes < end) {
    const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
    const char* stop = newline ? newline : end;
    if (!skippingLongLine_) {
      // Each line is measured on its own, however many wait in the queue before it.
      const size_t room = longestLine_ - partial_.size();
      const size_t piece = static_cast<size_t>(stop - bytes);
      // partial_ grows only by pieces that fit, so it stays within longestLine_ and room cannot
      // wrap below zero. With a limit of 10 and 7 bytes held, a piece of 3 is added and one of 4
      // makes the line too long.
      if (piece > room) {
        partial_.clear();
        skippingLongLine_ = true;
        // Queued as soon as the limit is passed, so its error keeps its place among the answers
        // and comes even if the newline never does.
        Queue({std::string(), true});
      } else {
        partial_.append(bytes, piece);
      }
    }
    if (!newline) break;
    if (!skippingLongLine_) Queue({std::move(partial_), false});
    // A moved-from string has no certain content, so it is cleared before the next line is
    // gathered.
    partial_.clear();
    skippingLongLine_ = false;
    bytes = newline + 1;
  }
}

// A long line being skipped has its marker in the queue already, so nothing is added for it.
void TControl::EndOfInput() {
  // A last line without its newline is still a command.
  if (!partial_.empty() && !skippingLongLine_) Queue({std::move(partial_), false});
  partial_.clear();
  inputEnded_ = true;
}

// The unfinished line counts too. The test comes before a read, so the total may go over the limit
// by up to one block read.
bool TControl::WantsInput() const { return !inputEnded_ && queuedBytes_ + partial_.size() < kQueuedBytes; }

// Without a live option there is no link and live_ stays null, which the commands check before
// they use it. The callback runs as the host's bytes arrive and keeps the total and the time that
// WaitOver reads.
bool TControl::Start(std::string& error, std::string& warning) {
  session_.Begin();
  if (!options_.Live()) return true;
  live_ = TLiveLink::Make(options_, session_, clock_, error, warning, [this](uint32_t size) {
    bytesIn_ += size;
    lastByteMs_ = now_();
  });
  return live_ != nullptr;
}

bool TControl::Greet() { return Execute("hello"); }

// Runs queued commands until the queue is empty, a wait holds it up or the share of this turn is
// used. False ends the program: after quit, after a failed write, or when the input has ended and
// the queue is empty.
bool TControl::Step(int& sleepMs) {
  sleepMs = kLongestPollMs;
  for (int run = 0; !outputFailed_ && !quit_;) {
    if (wait_.kind != TWaitKind::None) {
      // A finished wait lets the next queued command run in the same turn.
      if (WaitOver(sleepMs)) continue;
      return !outputFailed_;
    }
    if (lines_.empty()) return !inputEnded_;
    // Only lines taken from the queue count, so the 65th command waits for the next turn while a
    // finished wait uses up nothing.
    if (run++ == kCommandsPerStep) {
      sleepMs = 0;  // more to run once the link has had its turn
      return true;
    }
    TLine line = std::move(lines_.front());
    lines_.pop_front();
    queuedBytes_ -= line.text.size();
    if (line.tooLong) {
      Err("line too long: at most " + std::to_string(longestLine_) + " bytes");
    } else {
      Execute(line.text);
    }
  }
  return false;
}

namespace {

// write may take only part of the line or be interrupted by a signal, so it goes on from where it
// stopped. Nothing is buffered: whoever reads the answers has the whole line before the next
// command runs.
bool WriteAnswer(const std::string& line) {
  const std::string out = line + '\n';
  for (size_t done = 0; done < out.size();) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Returns 0 after quit, the end of input or a stop signal, and 2 when the link, standard input or
// standard output fails. Messages go to standard error, as standard output carries only answers.
int RunControlProgram(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
                      const std::vector<TControlPicture>& pictures) {
  if (options.outputs && !options.extended)
    std::cerr << program << ": warning: --outputs has no effect without --extended\n";
  TControl control(program, options, hooks, pictures, WriteAnswer);
  std::string error, warning;
  if (!control.Start(error, warning)) {
    std::cerr << program << ": " << error << "\n";
    return 2;
  }
  CatchStopSignals();
  if (!warning.empty()) std::cerr << program << ": warning: " << warning << std::endl;
  // Sent only once the link has been made, so a reader that has seen this line can ask for the
  // port at once.
  control.Greet();
  // Standard input is watched also while a wait runs: its end ends the wait and the program at once.
  std::vector<pollfd> input(1, pollfd{STDIN_FILENO, POLLIN, 0});
  int sleepMs = 0;
  while (!StopRequested() && control.Step(sleepMs)) {
    // poll skips a negative descriptor. An input at its end would otherwise be reported ready each
    // time, and the loop would spin while queued commands still wait.
    input[0].fd = control.InputEnded() ? -1 : STDIN_FILENO;
    // With the queue full only a hang-up is looked for (poll reports it whatever is asked).
    input[0].events = control.WantsInput() ? POLLIN : 0;
    bool linkReady = false;
    if (!PollLive(control.Live(), sleepMs, input, linkReady, error)) {
      std::cerr << program << ": " << error << "\n";
      return 2;
    }
    if (input[0].revents == 0) continue;
    // No reading was asked for, so only a hang-up or an error matters here. What is still unread
    // stays there until the queue has room.
    if (input[0].events == 0) {
      if (input[0].revents & (POLLHUP | POLLERR)) control.InputHungUp();
      continue;
    }
    char block[65536];
    const ssize_t n = read(STDIN_FILENO, block, sizeof block);
    if (n > 0) {
      control.Take(block, static_cast<size_t>(n));
    } else if (n == 0) {
      // The queue may still hold commands, so the loop goes on until Step has answered them.
      control.EndOfInput();
    } else if (errno != EINTR && errno != EAGAIN) {
      std::cerr << program << ": cannot read standard input: " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  if (control.OutputFailed()) {
    std::cerr << program << ": cannot write standard output: " << std::strerror(errno) << "\n";
    return 2;
  }
  return 0;
}
