// The control mode (--control): a live headless display that a test drives with line commands on standard
// input, each answered by exactly one line on standard output ("OK ..." or "ERR reason"). A public interface:
// README.md ("glimr-replay --control") documents every command; the version changes with any answer's form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/replay/live.h"
#include "tools/replay/replay.h"

namespace re2 {
class RE2;
}

constexpr int kControlProtocolVersion = 1;

// A command line; a longer one is refused ("ERR line too long") up to its newline.
constexpr size_t kLongestControlLine = 1u << 20;
// A wait-text pattern; a longer one is refused.
constexpr size_t kLongestPattern = 4096;

// A picture command of the program ("png FILE", "vga-png FILE"). write puts the picture into FILE as the
// files library writes every output (beside it, then moved into place), or returns false with the reason.
// A program that cannot draw that picture gives no write, and unavailable says why.
struct TControlPicture {
  const char* command;
  std::function<bool(const std::string& path, std::string& error)> write;
  const char* unavailable = nullptr;
};

// The commands and their answers, for --help (and so for the manual page).
extern const char* const kControlNotes;

// The protocol between its streams: the bytes of standard input go in (Take, EndOfInput), each answer
// line goes out through answer (false when it could not be written). Step runs what can run now; the
// program's loop (RunControlProgram) and the fuzz target drive it.
class TControl {
 public:
  TControl(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
           const std::vector<TControlPicture>& pictures, std::function<bool(const std::string& line)> answer,
           std::function<uint64_t()> nowMs = {}, size_t longestLine = kLongestControlLine);
  ~TControl();

  // The session begun and the link of the options made and opened (false with a reason); warning says when
  // a listener reaches beyond this machine. Then Greet answers hello, the first line.
  bool Start(std::string& error, std::string& warning);
  bool Greet();
  // Bytes of standard input (a line over longestLine is refused); EndOfInput at its end. InputHungUp: the writer has gone though bytes may
  // still be unread (waits end at once as at the end).
  void Take(const char* bytes, size_t count);
  void EndOfInput();
  void InputHungUp() { inputGone_ = true; }
  bool InputEnded() const { return inputEnded_; }
  // Room for more input: commands that arrive during a wait are kept, up to a bound.
  bool WantsInput() const;
  // Runs queued commands and looks at a running wait. False once the session is over (quit, the end of
  // input with every command answered, or an answer that could not be written); otherwise sleepMs is how
  // long the caller may wait for input or the link before the next Step.
  bool Step(int& sleepMs);
  bool OutputFailed() const { return outputFailed_; }
  TLiveLink* Live() { return live_.get(); }

 private:
  enum class TWaitKind { None, Idle, Text, Bytes };
  struct TWait {
    TWaitKind kind = TWaitKind::None;
    uint64_t startMs = 0;
    uint64_t deadlineMs = 0;
    uint64_t idleMs = 0;
    uint64_t bytes = 0;
    std::unique_ptr<re2::RE2> pattern;
    std::string lastText;  // the rows at the last search
    bool searched = false;
  };
  struct TLine {
    std::string text;
    bool tooLong = false;  // refused: only its answer is kept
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
  // The wait's end if it has come (answered); otherwise how long the caller may sleep before the next look.
  bool WaitOver(int& sleepMs);
  void Queue(TLine line);

  const char* program_;
  const TReplayOptions& options_;
  const std::vector<TControlPicture>& pictures_;
  std::function<bool(const std::string&)> answer_;
  TRunClock clock_;
  std::function<uint64_t()> now_;
  size_t longestLine_;
  // Before the session: its decoder hands lines here.
  std::deque<std::string> trace_;
  size_t traceBytes_ = 0;
  uint64_t traceNotKept_ = 0;
  TReplaySession session_;
  std::unique_ptr<TLiveLink> live_;
  uint64_t bytesIn_ = 0;
  uint64_t lastByteMs_ = 0;
  TWait wait_;
  std::deque<TLine> lines_;  // complete lines not yet run
  size_t queuedBytes_ = 0;
  std::string partial_;  // the line being received
  bool skippingLongLine_ = false;
  bool inputEnded_ = false;
  bool inputGone_ = false;
  bool quit_ = false;
  bool outputFailed_ = false;
};

// The control mode after the options are parsed and the panel bound. The first line on standard output is
// the answer to "hello"; the session ends at "quit", at the end of standard input or on SIGINT, SIGTERM or
// SIGHUP, with status 0. Status 2 with a message on standard error when the link cannot be made, waiting
// fails or standard output cannot be written.
int RunControlProgram(const char* program, const TReplayOptions& options, const TReplayHooks& hooks,
                      const std::vector<TControlPicture>& pictures);
