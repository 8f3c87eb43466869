// A model of the PC behind dos/machine.h for host tests: memory, VGA planes and graphics
// controller, BIOS/DOS services, 8250 UARTs, the 8259 PIC, keyboard, clock, and logs of it all.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/machine.h"
#include "raster/png/png.h"

// int 21h AH = 4Ch (or ExitProgram) ends the modelled program by throwing this.
struct TProgramExit {
  uint8_t code;
  bool byBreak;  // ended by Ctrl+Break through DOS's own int 23h (see PressCtrlBreak)
};

// Thrown when the program has polled more often than pollLimit allows, or by a test's hook
// through StopRun, so that a main loop that never ends by itself can be left.
struct TModelStop {
  std::string reason;
};

struct TPortWrite {
  uint16_t port;
  uint16_t value;
  uint8_t width;  // 1: OutByte; 2: OutWord (low byte to port, high byte to port + 1)
  bool operator==(const TPortWrite&) const = default;
};

struct TInterruptCall {
  uint8_t number;
  TRegs in;
  TRegs out;
  uint16_t ds;  // the DS of the call (for int 21h AH = 25h the handler's segment)
};

// Why the poll hook is called.
enum class TPollReason { KeyTest, KeyRead, DosIdle, TimeSlice, Delay };

// An 8250-family UART at base..base+7, wired to one IRQ line of the PIC.
struct TModelUart {
  uint16_t base = 0;
  uint8_t irq = 0;
  uint8_t rbr = 0;   // receive buffer
  uint8_t ier = 0;   // interrupt enable
  uint8_t lcr = 0;   // line control (bit 7: divisor latch access)
  uint8_t mcr = 0;   // modem control: bit 0 DTR, bit 1 RTS, bit 3 OUT2
  uint8_t scr = 0;   // scratch
  uint8_t modemLines = 0xB0;  // modem status lines: bit 4 CTS, 5 DSR, 6 RI, 7 DCD (a host on a null modem)
  uint8_t modemDeltas = 0;    // bits 0 to 3 of the modem status: changed since it was last read
  uint8_t dll = 0;   // divisor latch, low
  uint8_t dlm = 0;   // divisor latch, high
  bool dataReady = false;
  bool overrun = false;
  // After each write to THR, this many LSR reads show the transmitter busy.
  uint16_t thrBusyReads = 0;
  uint16_t busyLeft = 0;
  uint32_t overruns = 0;     // bytes lost because RBR was not read in time
  uint32_t rbrReads = 0;
  std::vector<uint8_t> transmitted;  // every byte written to THR
  std::vector<uint8_t> fcrWrites;    // every byte written to the FIFO control register
  bool interruptLine = false;        // the UART's interrupt output, gated by OUT2
  // The line status register reads FFh (no UART answers there, or a broken one); reading it
  // more than a million times ends the run with TModelStop.
  bool absent = false;
  uint32_t absentStatusReads = 0;

  uint16_t Divisor() const { return static_cast<uint16_t>(dlm << 8 | dll); }
  bool Dtr() const { return (mcr & 0x01) != 0; }
  bool Rts() const { return (mcr & 0x02) != 0; }
  bool Out2() const { return (mcr & 0x08) != 0; }
};

struct TModelVga {
  std::array<std::vector<uint8_t>, 4> planes;  // 64 KB each, at A000:0000
  std::array<uint8_t, 4> latches{};
  uint8_t gcIndex = 0;
  std::array<uint8_t, 9> gc{};   // graphics controller registers 00h..08h
  uint8_t seqIndex = 0;
  std::array<uint8_t, 5> seq{};  // sequencer registers 00h..04h (02h: Map Mask)
  uint8_t mode = 0x03;           // BIOS video mode
  bool present = true;           // answers int 10h AX = 1A00h
  uint32_t modeSets = 0;
};

struct TPcModel {
  std::vector<uint8_t> memory;  // 1 MB; A0000h..AFFFFh is routed to the VGA planes
  TModelVga vga;
  std::vector<TModelUart> uarts;

  uint8_t picMask = 0xB8;
  uint8_t picRequests = 0;   // IRR
  uint8_t picInService = 0;  // ISR
  uint32_t endOfInterrupts = 0;
  std::vector<uint8_t> picCommands;  // every byte written to port 20h
  bool interruptsEnabled = true;
  uint32_t unhandledIrqs = 0;  // IRQs that found a vector not pointing into the program
  uint32_t deliveredIrqs = 0;

  // The three logs grow with every access; a long replay that only wants the screen turns them off.
  bool keepLogs = true;
  std::vector<TPortWrite> portWrites;
  std::vector<uint16_t> portReads;
  std::vector<TInterruptCall> interruptCalls;  // every service call, with the registers

  std::string standardOutput;  // int 21h AH = 40h on handle 1 (and AH = 02h)
  std::string teletype;        // int 10h AH = 0Eh, and DOS's "^C" echo
  // Ctrl+Break noted by DOS's int 1Bh handler, acted on at the next int 21h call when DOS checks
  // for breaks there (BREAK=ON, the worst case); see PressCtrlBreak.
  bool breakPending = false;
  bool breakChecking = true;

  std::deque<uint16_t> keys;  // BIOS key words: scan code << 8 | character
  uint64_t clockMs = 12ull * 3600 * 1000;  // DOS time of day, ms since midnight
  bool timeSliceSupported = false;          // int 2Fh AX = 1680h answers AL = 0
  uint32_t idleCalls = 0;
  uint32_t timeSliceCalls = 0;
  uint32_t delayCalls = 0;
  uint64_t delayedMs = 0;

  // Called on every keyboard test or read, int 28h, int 2Fh and DelayMs; a test injects keys or
  // bytes here, or ends the run with StopRun. More than pollLimit calls end the run as well.
  std::function<void(TPollReason)> pollHook;
  uint64_t polls = 0;
  uint64_t pollLimit = 1000000;

  uint16_t programSegment = 0x1000;
  std::vector<THandlerRoutine> routines;  // what HandlerAddress has handed out
};

extern TPcModel PcModel;

// A PC as DOSBox shows it: VGA in text mode 03h, COM1 at 3F8h on IRQ 4 and COM2 at 2F8h on IRQ 3
// (BIOS words set, UARTs wired), PIC mask B8h, interrupts on, 12:00:00.00, empty keyboard and
// command tail, logs empty, int 2Fh AX = 1680h not supported.
void ResetPcModel();

// --- Configuration -----------------------------------------------------------------------------
void SetBiosComBase(uint8_t port, uint16_t base);  // the BIOS word only (0 = absent)
TModelUart& AddUart(uint16_t base, uint8_t irq);   // replaces a UART at the same base
void RemoveUarts();
TModelUart* FindUart(uint16_t base);
void SetEquipmentWord(uint16_t value);
void SetCommandTail(std::string_view tail);  // PSP 80h..FFh, as typed
void SetDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);

// --- Host-side events ------------------------------------------------------------------------
// A byte arrives at the UART at `base`: into RBR (an unread byte is overrun), and the UART's
// interrupt is delivered if enabled all the way (IER bit 0, OUT2, PIC line unmasked, IF set).
void InjectByte(uint16_t base, uint8_t byte);
void InjectBytes(uint16_t base, std::string_view bytes);
// The host side sets the modem status lines (bits 4 to 7 as in the register: CTS, DSR, RI, DCD) of the
// UART at `base`; each line that changed sets its delta bit until the program reads the register
// (RI only on its trailing edge).
void SetModemLines(uint16_t base, uint8_t lines);
void PushKey(uint16_t biosKey);      // scan code << 8 | character
void PushKeys(std::string_view text);  // ordinary characters (scan code 0)
// Ctrl+Break: the BIOS calls int 1Bh, then puts 0000h into the key buffer. With the program's stub
// at int 1Bh nothing more happens. With DOS's handler there, the next int 21h call echoes "^C"
// CR LF to the teletype and calls int 23h: the program's stub there carries on, DOS's own
// handler ends the program (TProgramExit with byBreak).
void PressCtrlBreak();
[[noreturn]] void StopRun(std::string reason);

// --- Inspection ------------------------------------------------------------------------------
// The host routine a far address handed out by HandlerAddress stands for, or nullptr.
THandlerRoutine RoutineAt(TFarPtr address);
// The program's int 23h / int 1Bh stub (an IRET in the real build).
extern "C" void GlimrBreakStub();
bool BreakStubInstalled();  // int 23h and int 1Bh point at the program's stub
TFarPtr VectorInMemory(uint8_t vector);
std::vector<TPortWrite> PortWritesTo(uint16_t port);
uint32_t InterruptCallCount(uint8_t number, uint8_t ah);

// --- The screen ------------------------------------------------------------------------------
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// The 16 colours of the BIOS default palette, 0xRRGGBB, as DOSBox shows them.
extern const std::array<uint32_t, 16> kVgaPaletteRgb;

uint8_t PixelColour(int x, int y);  // palette index of a mode 12h pixel

TRgbImage RenderScreen();  // the planes as a 640 x 480 mode 12h picture (WritePng writes it)
