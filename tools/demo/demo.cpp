// glimr-demo: a host that plays a short show on a serial LCD module (or on the emulator's virtual
// port or TCP listener) so a person can watch every feature of the module at work.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glimr/version.h"
#include "links/target.h"

namespace {

constexpr uint8_t kCommand = 0xFE;

// Stays -1 until main has opened the target; the scenes write to it through Send, so none may run
// before that.
int Line = -1;
bool Fast = false;
bool Answers = true;  // a line that can reply: a terminal or a socket, not a file given with --file

// Longest wait for the line to take more bytes; a host that stops reading ends the show.
constexpr int kWriteTimeoutMs = 5000;
// Applies with --fast too, as the wait for a reply does not go through Pause.
constexpr int kReplyTimeoutMs = 2000;

// Ends the whole program with status 1 when a write fails, so the scenes check nothing themselves.
// This is also how a --loop show stops when the line goes away.
void Send(const std::string& bytes) {
  std::string error;
  if (!WriteAll(Line, bytes.data(), bytes.size(), kWriteTimeoutMs, &error)) {
    std::fprintf(stderr, "glimr-demo: the line went away: %s\n", error.c_str());
    std::exit(1);
  }
}

void Pause(int ms) {
  if (!Fast) usleep(static_cast<useconds_t>(ms) * 1000);
}

// Builds the bytes without sending them, so several commands can be joined with + and go out in
// one Send. Cmd('G', {6, 1}) gives FE 47 06 01. Each argument is cut to its low eight bits, and a
// zero is kept as a real byte of the string.
std::string Cmd(char letter, std::initializer_list<int> args = {}) {
  std::string s{static_cast<char>(kCommand), letter};
  for (int a : args) s += static_cast<char>(static_cast<uint8_t>(a));
  return s;
}

void Text(const std::string& text) { Send(text); }
// Column first, then row, both counted from 1.
void Goto(int col, int row) { Send(Cmd('G', {col, row})); }
void Clear() { Send(Cmd('X')); }

void Typewriter(const std::string& text, int msPerChar) {
  for (char c : text) {
    Send(std::string(1, c));
    Pause(msPerChar);
  }
}

// ---- the scenes, for a 20 x 4 module ----

void Title() {
  // Turns off what C, Q, J and S may have left on, so the show starts alike on a module in use.
  Send(Cmd('T') + Cmd('K') + Cmd('D') + Cmd('R'));
  Clear();
  Goto(6, 1);
  Text("Glimr");
  Goto(1, 2);
  Text("serial LCD emulator");
  Goto(3, 4);
  Text("a little demo...");
  Pause(2500);
}

void WrapAndScroll() {
  Clear();
  Text("Line wrap on:");
  Pause(1200);
  Send(Cmd('C'));
  Goto(1, 2);
  // 47 characters from the start of row 2: two full rows, then seven characters on row 4.
  Typewriter("this text is longer than one line and wraps on.", 40);
  Pause(1500);
  Clear();
  Send(Cmd('Q'));
  Text("Autoscroll on:");
  Goto(1, 4);
  for (int i = 1; i <= 6; ++i) {
    // Exactly one row each: the next one starts on a fresh bottom row.
    std::string line = "row " + std::to_string(i) + " scrolls up";
    // The padding is an unsigned subtraction, so the line must not exceed 20 characters; "row 1
    // scrolls up" has 16 and gets four blanks.
    Typewriter(line + std::string(20 - line.size(), ' '), 25);
    Pause(400);
  }
  // 28 characters, eight more than a row, so the text runs over into one more line. Wrap is still
  // needed here, which is why D waits until the end.
  Typewriter("and the top row goes away...", 30);
  Pause(1500);
  Send(Cmd('D') + Cmd('R'));
}

void UserGlyphs() {
  // One byte per dot row, top to bottom, with the dots in the low five bits: 0x0A is .#.#. and
  // 0x1F a full row.
  static const uint8_t kShapes[8][8] = {
      {0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00},  // heart
      {0x00, 0x0A, 0x00, 0x11, 0x0E, 0x00, 0x00, 0x00},  // smile
      {0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00},  // bell
      {0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04, 0x00},  // arrow up
      {0x0E, 0x11, 0x11, 0x1F, 0x1B, 0x1B, 0x1F, 0x00},  // lock
      {0x00, 0x01, 0x03, 0x16, 0x1C, 0x08, 0x00, 0x00},  // tick
      {0x0E, 0x1B, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00},  // battery
      {0x04, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x04, 0x00},  // sun
  };
  Clear();
  Text("Eight user glyphs:");
  for (int slot = 0; slot < 8; ++slot) {
    std::string define = Cmd('N', {slot});
    for (uint8_t row : kShapes[slot]) define += static_cast<char>(row);
    Send(define);
    Goto(2 + 2 * slot, 3);
    // The byte values 0 to 7 show the user glyphs. The string is built with an explicit length
    // because slot 0 is a NUL byte, which a C string would lose.
    Send(std::string(1, static_cast<char>(slot)));
    Pause(350);
  }
  Pause(1200);
  // Redefining a glyph changes every cell that shows it.
  Goto(1, 4);
  Text("blink the heart...");
  for (int i = 0; i < 6; ++i) {
    std::string define = Cmd('N', {0});
    // Even passes load the sun into slot 0 and odd ones the heart, so the sixth pass leaves the
    // heart. The cell on row 3 is never written again.
    for (uint8_t row : kShapes[i % 2 ? 0 : 7]) define += static_cast<char>(row);
    Send(define);
    Pause(300);
  }
  Pause(800);
}

void HorizontalBars() {
  Clear();
  Send(Cmd('h'));
  for (int t = 0; t <= 40; ++t) {
    for (int row = 1; row <= 4; ++row) {
      // Each row runs one radian ahead of the row above, and the length stays within 1 to 99.
      const double phase = t / 6.0 + row;
      const int length = static_cast<int>(50 + 49 * std::sin(phase));
      Send(Cmd('|', {1, row, 0, length}));
    }
    Pause(90);
  }
  // From the right edge towards the left.
  for (int length = 0; length <= 100; length += 4) {
    // Row 4 gets the full length and the others a quarter, a half and three quarters: at 40 the
    // bars are 10, 20, 30 and 40.
    for (int row = 1; row <= 4; ++row) Send(Cmd('|', {20, row, 1, length * row / 4}));
    Pause(50);
  }
  Pause(800);
}

void VerticalBars(bool wide) {
  Clear();
  Send(Cmd(wide ? 'v' : 's'));
  for (int t = 0; t < 50; ++t) {
    for (int col = 1; col <= 20; ++col) {
      // The sum lies between 0.5 and 31.5, so the cast gives heights from 0 to 31.
      const int height = static_cast<int>(16 + 15.5 * std::sin(t / 4.0 + col / 2.5));
      Send(Cmd('=', {col, height}));
    }
    Pause(80);
  }
  Pause(600);
}

void LargeDigits() {
  Clear();
  Send(Cmd('n'));
  // Counts past 59 to show the carry: 59 gives 12 and 59, 60 gives 13 and 00.
  for (int seconds = 50; seconds <= 65; ++seconds) {
    const int m = 12 + seconds / 60;
    const int s = seconds % 60;
    Send(Cmd('#', {1, m / 10}) + Cmd('#', {4, m % 10}) + Cmd('#', {11, s / 10}) + Cmd('#', {14, s % 10}));
    Goto(8, 2);
    Text(std::string(1, static_cast<char>(0xA5)));
    Goto(8, 3);
    Text(std::string(1, static_cast<char>(0xA5)));
    Goto(18, 4);
    // The two blanks erase the "ok" of the second before.
    Text(seconds % 2 ? "  " : "ok");
    Pause(450);
  }
  Pause(600);
}

void StatusCommands() {
  Clear();
  Text("Status values:");
  Goto(1, 2);
  Text("backlight off/on");
  Pause(600);
  for (int i = 0; i < 3; ++i) {
    Send(Cmd('F'));
    Pause(500);
    Send(Cmd('B', {0}));
    Pause(500);
  }
  Goto(1, 3);
  Text("contrast sweep");
  // 255 is a multiple of 15, so the sweep ends exactly on the highest byte value.
  for (int c = 0; c <= 255; c += 15) {
    Send(Cmd('P', {c}));
    Pause(120);
  }
  // Without this the later scenes would run at the sweep's last value.
  Send(Cmd('P', {128}));
  Goto(1, 4);
  Text("output on/off");
  for (int i = 0; i < 3; ++i) {
    Send(Cmd('W'));
    Pause(500);
    Send(Cmd('V'));
    Pause(500);
  }
  Pause(600);
}

void Reply() {
  Clear();
  Text("Asking the module...");
  uint8_t answer = 0;
  bool got = false;
  if (Answers) {
    // Whatever waited on the line is not the answer.
    DiscardWaiting(Line, 64 * 1024);
    Send(Cmd('7'));
    got = ReadWithin(Line, &answer, 1, kReplyTimeoutMs) == 1;
  } else {
    // Sent even when nobody listens, so a file receives the same command bytes as a module.
    Send(Cmd('7'));
  }
  Goto(1, 3);
  if (got) {
    char line[32];
    std::snprintf(line, sizeof line, "it replied %u", answer);
    Text(line);
    std::printf("glimr-demo: the reply to 0xFE '7' is %u\n", answer);
  } else {
    Text("no reply");
    // With --file nothing is read, so there is no missing reply to tell of.
    if (Answers) std::printf("glimr-demo: no reply to 0xFE '7'\n");
  }
  // Stdout may be buffered when piped, and a --loop show can run on long after this line.
  std::fflush(stdout);
  Pause(1800);
}

void Cursors() {
  Clear();
  Text("Cursors:");
  Goto(1, 2);
  Text("underline");
  Send(Cmd('J'));
  Pause(1500);
  // K removes the underline first, so the block is seen alone until J brings the underline back.
  Send(Cmd('K') + Cmd('S'));
  Goto(1, 3);
  Text("blinking block");
  Pause(2500);
  Goto(1, 4);
  Text("both, moving");
  Send(Cmd('J'));
  Pause(800);
  for (int i = 0; i < 6; ++i) {
    Send(Cmd('L'));
    Pause(400);
  }
  for (int i = 0; i < 6; ++i) {
    Send(Cmd('M'));
    Pause(400);
  }
  Send(Cmd('H'));
  Pause(1500);
  Send(Cmd('K') + Cmd('T'));
}

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: glimr-demo [--loop] [--fast] [--file] PATH|HOST:PORT\n"
               "Plays a short show on a 20 x 4 serial LCD module: text, wrap and scroll, user glyphs,\n"
               "bar graphs and large digits, the status commands and the module's reply.\n"
               "  PATH    a serial device or pseudo-terminal (opened raw, 19200 baud 8N1),\n"
               "          or HOST:PORT ([ADDR]:PORT for IPv6) of a TCP listener\n"
               "  --file  also write into a regular file, FIFO or other non-terminal (no reply is read)\n"
               "  --loop  play the show again and again until the line goes away\n"
               "  --fast  no pauses (for scripted checks)\n"
               "  -h, --help     show this help\n"
               "  -v, --version  print the program's name and version\n");
}

}  // namespace

// Exit status 2 means bad arguments or a target that did not open; 1 comes from Send during the
// show.
int main(int argc, char** argv) {
  bool loop = false;
  bool allowFile = false;
  const char* target = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--loop") {
      loop = true;
    } else if (a == "--fast") {
      Fast = true;
    } else if (a == "--file") {
      allowFile = true;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version" || a == "-v") {
      std::printf("%s\n", GLIMR_VERSION_LINE("glimr-demo"));
      return 0;
    } else if (!a.empty() && a[0] != '-' && !target) {
      // Only the first plain argument is taken; a second one, or an empty string, ends in the
      // error below.
      target = argv[i];
    } else {
      // The bad argument named, as the other programs name theirs.
      if (!a.empty() && a[0] == '-')
        std::fprintf(stderr, "glimr-demo: unknown option '%s' (see --help)\n", a.c_str());
      else
        std::fprintf(stderr, "glimr-demo: unexpected argument '%s': one PATH or HOST:PORT only (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (!target) {
    std::fprintf(stderr, "glimr-demo: no PATH or HOST:PORT given (see --help)\n");
    return 2;
  }
  // Writing to a closed socket would otherwise kill the process before Send could report the
  // error.
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  Line = OpenTarget(target, TTargetOptions{allowFile}, &error);
  if (Line < 0) {
    std::fprintf(stderr, "glimr-demo: %s\n", error.c_str());
    return 2;
  }
  struct stat st {};
  // A FIFO or regular file gives false, and so does a failed fstat; Reply then skips the read
  // instead of waiting for its timeout.
  Answers = fstat(Line, &st) == 0 && (S_ISSOCK(st.st_mode) || isatty(Line));
  do {
    Title();
    WrapAndScroll();
    UserGlyphs();
    HorizontalBars();
    VerticalBars(false);
    VerticalBars(true);
    LargeDigits();
    StatusCommands();
    Reply();
    Cursors();
  } while (loop);
  close(Line);
  return 0;
}
