// The main program of glimrd.
#include "glimrd/glimrd.h"

#include "core/decimal.h"
#include "core/extended.h"
#include "core/keypad.h"
#include "core/lcd_state.h"
#include "dos/machine.h"
#include "glimrd/menu.h"
#include "dos/uart/uart.h"
#include "glimr/version.h"
#include "glyphs/fonts.h"
#include "panel/dos_screen.h"
#include "panel/video.h"

bool HostIdle = false;
TRxPending RxPending;

namespace {

constexpr uint8_t kParity = 0;    // none
constexpr uint8_t kDataBits = 3;  // eight
constexpr uint8_t kStopBits = 0;  // one

constexpr uint8_t kMaxArgument = 127;  // a DOS command tail holds at most 127 characters

const char* const kHelpText[] = {
    "",
    GLIMR_DOS_TITLE,
    "",
    "Use these command switches to override the default IRQ settings:",
    "  /COM1IRQ=n",
    "  /COM2IRQ=n",
    "",
    "IRQs 3,4,5, and 7 are supported.",
    " By default COM1 uses IRQ4; COM2 uses IRQ3.",
};

uint8_t UpCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

bool Equals(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool StartsWith(const char* text, const char* prefix) {
  while (*prefix)
    if (*text++ != *prefix++) return false;
  return true;
}

uint8_t Length(const char* text) {
  uint8_t n = 0;
  while (text[n]) ++n;
  return n;
}

void WriteLine(const char* text) {
  WriteStandardOutput(text);
  WriteStandardOutput("\r\n");
}

void RestingColours() { SetTextColours(7, 0); }

// Waits, giving up the time slice on every pass, until a key of the prompt arrives; returns its
// index in keys. The port prompt reads the key first in each pass, the others give up the slice
// first.
uint8_t WaitForChoice(const char* keys, bool keyFirst = false) {
  for (;;) {
    if (!keyFirst) GiveUpTimeSlice();
    uint8_t key;
    GetKey(key);
    for (uint8_t i = 0; key != 0 && keys[i]; ++i)
      if (keys[i] == key) return i;
    if (keyFirst) GiveUpTimeSlice();
  }
}

void PromptStart(const char* title) {
  TextGoto(1, DosScreen().textRowLimit);
  SetTextBackground(BarBackground());
  WriteTextPiece(title);
}

// "  A-1200": the key letter and the value of one choice.
[[gnu::noinline]] void WriteChoice(char key, uint32_t value) {
  const char keyText[] = {' ', ' ', key, '\0'};
  WriteKeyPiece(keyText);
  WriteTextPiece("-");
  WriteTextPiece(DecimalText(value).text);
}

// The prompt "title  A-v1  B-v2 ..." of a choice's values, one key letter each from A; returns the
// index of the value chosen.
template <typename T, size_t N>
uint8_t ChooseFrom(const char* title, const T (&values)[N]) {
  static_assert(N <= 26, "one key letter per value");
  PromptStart(title);
  char keys[N + 1] = {};
  for (size_t i = 0; i < N; ++i) {
    keys[i] = static_cast<char>('A' + i);
    WriteChoice(keys[i], values[i]);
  }
  TextClearToEnd();
  return WaitForChoice(keys);
}

}  // namespace

void GetKeyWithKeypad(uint8_t& key, uint8_t& padKey) {
  key = 0;
  padKey = 0;
  if (!KeyWaiting()) return;
  // One BIOS read delivers both halves of an extended key (character 0, then the scan code in the
  // high byte), so the second half is consumed here as well. Ctrl+Break arrives as 0000h and is
  // therefore ignored like any other extended key.
  const uint16_t word = ReadKey();
  const uint8_t c = LowByte(word);
  if (c != 0) key = UpCase(c);
  padKey = KeypadKeyOf(word);
}

void GetKey(uint8_t& key) {
  uint8_t padKey;
  GetKeyWithKeypad(key, padKey);
}

uint8_t KeypadKeyOf(uint16_t biosKey) {
  const uint8_t c = LowByte(biosKey);
  if (c == 0x0D) return kKeyEnter;  // also the numeric pad's Enter (E0h in the high byte)
  if (c == 0x1B) return kKeyEscape;
  if (c != 0 && c != 0xE0) return 0;  // the grey cursor keys may come with E0h instead of 0
  switch (HighByte(biosKey)) {
    case 0x4B: return kKeyLeft;
    case 0x4D: return kKeyRight;
    case 0x48: return kKeyUp;
    case 0x50: return kKeyDown;
    default: return 0;
  }
}

void GiveUpTimeSlice() {
  if (HostIdle)
    ReleaseTimeSlice();
  else
    DosIdle();
}

void ParseSwitches() {
  char argument[kMaxArgument + 1];
  const uint8_t count = ArgumentCount();
  // The extended command set and the keypad keys (options, off by default).
  bool extended = false;
  uint8_t outputs = 0;
  for (uint8_t i = 1; i <= count; ++i) {
    GetArgument(i, argument, sizeof argument);
    for (char* c = argument; *c; ++c) *c = static_cast<char>(UpCase(static_cast<uint8_t>(*c)));
    if (Equals(argument, "/?") || Equals(argument, "?") || Equals(argument, "-?")) {
      for (const char* line : kHelpText) WriteLine(line);
      ExitProgram(0);
    }
    const bool oneCharacter = Length(argument) == 10;
    if (StartsWith(argument, "/COM1IRQ=")) {
      if (oneCharacter) SetPortIrq(0, static_cast<uint8_t>(argument[9] - 0x30));
    } else if (StartsWith(argument, "/COM2IRQ=") && oneCharacter) {
      SetPortIrq(1, static_cast<uint8_t>(argument[9] - 0x30));
    } else if (Equals(argument, "/X")) {
      extended = true;
    } else if (StartsWith(argument, "/O=")) {
      // Refused rather than ignored: a host set up for N outputs would otherwise meet the two-byte
      // commands without a word.
      uint8_t count = 0;
      if (!ParseWholeNumber(argument + 3, Length(argument + 3), kMaxOutputs, count) || count < kMinNumberedOutputs) {
        WriteStandardOutput("Bad switch ");
        WriteStandardOutput(argument);
        WriteLine(": the number of outputs is /O=2 to /O=8.");
        ExitProgram(2);
      }
      outputs = count;
    } else if (StartsWith(argument, "/T=")) {
      // A bad value leaves the module's own code.
      ParseWholeNumber(argument + 3, Length(argument + 3), uint8_t{255}, ModuleOptions.typeCode);
    }
  }
  // The extended set cannot be chosen once running, and a warning would vanish under the graphics
  // screen: /O= without /X is refused as well.
  if (outputs != 0 && !extended) {
    WriteLine("The switch /O=n needs /X (the extended command set).");
    ExitProgram(2);
  }
  SetExtendedMode(extended, outputs);
}

void ChooseSetting(uint8_t letter) {
  switch (letter) {
    case 'P': {
      PromptStart(" Choice:");
      char digit[2] = {'1', 0};
      char keys[3] = {};
      uint8_t offered = 0;
      for (uint8_t port = 0; port < kUartPortCount; ++port) {
        if (!PortPresent(port)) continue;
        digit[0] = static_cast<char>('1' + port);
        WriteKeyPiece("  ");
        WriteKeyPiece(digit);
        WriteTextPiece("-COM");
        WriteTextPiece(digit);
        keys[offered++] = digit[0];
      }
      TextClearToEnd();
      ComPort = static_cast<uint8_t>(keys[WaitForChoice(keys, true)] - '1');
      break;
    }
    case 'B':
      BaudIndex = ChooseFrom(" Choice:", kLineSpeeds);
      break;
    case 'C':
      ChosenGeometry.columns = kColumnChoices[ChooseFrom(" Number of Columns: ", kColumnChoices)];
      break;
    case 'R':
      ChosenGeometry.rows = kRowChoices[ChooseFrom(" Number of Rows: ", kRowChoices)];
      break;
    default:
      return;
  }
  RestingColours();
}

namespace {

// Two timer ticks: between 55 and 110 ms.
constexpr uint16_t kRepaintDelayTicks = 2;

// A repaint that glyph definitions owe is drawn once no byte waits, or at the latest two timer
// ticks after it became owed: a burst of definitions costs one repaint, and the panel lags a busy
// line by no more than that.
struct TRepaintClock {
  bool running;
  uint16_t since;
};
TRepaintClock RepaintClock;

void SettleRepaint(bool byteWaiting) {
  if (!RepaintOwed()) {
    RepaintClock.running = false;
    return;
  }
  const uint16_t now = BiosTicks();
  if (!RepaintClock.running) RepaintClock = {true, now};
  if (byteWaiting && static_cast<uint16_t>(now - RepaintClock.since) < kRepaintDelayTicks) return;
  FlushRepaint();
  RepaintClock.running = false;
}

}  // namespace

void RunEmulation() {
  ResetModule();
  DrawMenuBar(true);
  SetGeometry(ChosenGeometry.columns, ChosenGeometry.rows);
  DrawStatusBox();
  DrawStatusValues();
  OpenPort(ComPort, kLineSpeeds[BaudIndex], kParity, kDataBits, kStopBits);
  while (ByteWaiting(ComPort)) ReadByte(ComPort);
  RxPending.count = 0;
  uint8_t key;
  const bool keypad = ExtendedModeOn();
  SetRepaintDeferred(true);
  RepaintClock.running = false;
  do {
    uint8_t padKey;
    GetKeyWithKeypad(key, padKey);
    if (keypad && padKey != 0 && PressKey(padKey)) SendByte(ComPort, padKey);
    // The host went away (its modem lines dropped) and its last bytes are taken: a command it left
    // half-sent must not take the next host's first bytes as its arguments.
    if (HostChanged(ComPort)) RxPending.count = 0;
    if (ByteWaiting(ComPort))
      AppendPending(RxPending, ReadByte(ComPort));
    else
      UpdateCursor(false);
    const bool pendingEmpty = RxPending.count == 0;
    if (!pendingEmpty) {
      const TIntakeResult result = ActOnPending(RxPending);
      if (result.statusChanged) DrawStatusValues();
      for (uint8_t k = 0; k < result.replyCount; ++k) SendByte(ComPort, result.reply[k]);
    }
    SettleRepaint(ByteWaiting(ComPort));
    if (pendingEmpty) GiveUpTimeSlice();
  } while (key != 'S');
  SetRepaintDeferred(false);
  ClosePort(ComPort);
  DrawMenuBar(false);
}

void RunMenu() {
  DrawMenuBar(false);
  uint8_t key = 0;
  while (key != kKeyQuit) {
    GetKey(key);
    if (key == 'S') {
      key = 0;
      RunEmulation();
    }
    if (key == 'P' || key == 'B' || key == 'C' || key == 'R') {
      ChooseSetting(key);
      DrawMenuBar(false);
    }
    GiveUpTimeSlice();
  }
}

void GlimrdMain() {
  InstallBreakStub();
  InitModule();
  UartInit();
  BaudIndex = kDefaultLineSpeedIndex;
  ChosenGeometry = kDefaultGeometry;
  ParseSwitches();
  HostIdle = ReleaseTimeSlice() == 0;
  if (PortPresent(0)) {
    ComPort = 0;
  } else if (PortPresent(1)) {
    ComPort = 1;
  } else {
    WriteLine("No COM Ports Found.");
    ExitProgram(0);
  }
  if (!InitPanel()) {
    WriteLine(kNoAdapterMessage);
    ExitProgram(0);
  }
  RunMenu();
  DonePanel();
  ExitProgram(0);
}
