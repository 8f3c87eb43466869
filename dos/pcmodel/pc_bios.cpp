// The PC model's BIOS and DOS: int 10h, 16h, 21h, 28h and 2Fh, the timer tick and the time of day, the
// key buffer and Ctrl+Break, and the poll hook that lets a test act while the program waits.
#include "dos/pcmodel/pc_devices.h"

using namespace pc_devices;

namespace {

constexpr uint64_t kMsPerDay = 24ull * 3600 * 1000;

void SetFlag(TRegs& regs, uint16_t flag, bool on) {
  regs.flags = static_cast<uint16_t>(on ? (regs.flags | flag) : (regs.flags & ~flag));
}

}  // namespace

namespace pc_devices {

void Poll(TPollReason reason) {
  if (++PcModel.polls > PcModel.pollLimit) StopRun("poll limit reached");
  if (PcModel.pollHook) PcModel.pollHook(reason);
  // The timer tick follows the clock that a hook may have moved on.
  UpdateBiosTick();
}

// A noted Ctrl+Break, at the start of an int 21h call: DOS echoes "^C" CR LF through the BIOS
// teletype and calls int 23h, which ends the program unless the program's own handler returns.
// With break checking on, DOS also takes a typed Ctrl+C (character 03h) waiting in the key buffer.
void DosBreakCheck() {
  if (!PcModel.breakChecking) return;
  const bool typedCtrlC = !PcModel.keys.empty() && LowByte(PcModel.keys.front()) == 0x03;
  if (!PcModel.breakPending && !typedCtrlC) return;
  if (typedCtrlC && !PcModel.breakPending) PcModel.keys.pop_front();
  PcModel.breakPending = false;
  PcModel.teletype += "^C\r\n";
  if (THandlerRoutine routine = RoutineAt(VectorInMemory(0x23))) {
    routine();
    return;
  }
  throw TProgramExit{0xFF, true};
}

void VideoService(TRegs& regs) {
  switch (HighByte(regs.ax)) {
    case 0x00:
      SetVideoMode(LowByte(regs.ax));
      return;
    case 0x0E:
      PcModel.teletype.push_back(static_cast<char>(LowByte(regs.ax)));
      return;
    case 0x0F:
      regs.ax = MakeWord(80, PcModel.vga.mode);
      regs.bx = static_cast<uint16_t>(regs.bx & 0x00FF);  // BH: page 0
      return;
    case 0x1A:
      if (LowByte(regs.ax) == 0x00 && PcModel.vga.present) {
        regs.ax = 0x001A;
        regs.bx = 0x0008;  // VGA with an analogue colour display, no second adapter
      }
      return;
    default:
      return;
  }
}

void KeyboardService(TRegs& regs) {
  switch (HighByte(regs.ax)) {
    case 0x00:
    case 0x10:
      Poll(TPollReason::KeyRead);
      while (PcModel.keys.empty()) Poll(TPollReason::KeyRead);
      regs.ax = PcModel.keys.front();
      PcModel.keys.pop_front();
      return;
    case 0x01:
    case 0x11:
      Poll(TPollReason::KeyTest);
      SetFlag(regs, kZeroFlag, PcModel.keys.empty());
      if (!PcModel.keys.empty()) regs.ax = PcModel.keys.front();
      return;
    default:
      return;
  }
}

void DosService(TRegs& regs) {
  DosBreakCheck();
  switch (HighByte(regs.ax)) {
    case 0x02:
      PcModel.standardOutput.push_back(static_cast<char>(LowByte(regs.dx)));
      return;
    case 0x25:
      PokeWord(4u * LowByte(regs.ax), regs.dx);
      PokeWord(4u * LowByte(regs.ax) + 2, PcModel.programSegment);
      return;
    case 0x2C: {
      const uint64_t ms = PcModel.clockMs % kMsPerDay;
      regs.cx = MakeWord(static_cast<uint8_t>(ms / 3600000), static_cast<uint8_t>(ms / 60000 % 60));
      regs.dx = MakeWord(static_cast<uint8_t>(ms / 1000 % 60), static_cast<uint8_t>(ms % 1000 / 10));
      regs.ax = static_cast<uint16_t>(regs.ax & 0xFF00);  // AL: day of the week, Sunday
      return;
    }
    case 0x33:  // get (AL = 0) or set (AL = 1) DOS's break checking, in DL
      if (LowByte(regs.ax) == 0)
        regs.dx = static_cast<uint16_t>((regs.dx & 0xFF00) | (PcModel.breakChecking ? 1 : 0));
      else if (LowByte(regs.ax) == 1)
        PcModel.breakChecking = (regs.dx & 1) != 0;
      return;
    case 0x35: {
      const TFarPtr v = VectorInMemory(LowByte(regs.ax));
      regs.bx = v.offset;
      regs.es = v.segment;
      return;
    }
    case 0x40: {
      // The text lies in the modelled memory at DS:DX (DS is the program's).
      if (regs.bx == 1)
        for (uint16_t i = 0; i < regs.cx; ++i)
          PcModel.standardOutput.push_back(static_cast<char>(
              PcModel.memory[Linear(PcModel.programSegment, static_cast<uint16_t>(regs.dx + i))]));
      regs.ax = regs.cx;
      SetFlag(regs, kCarryFlag, false);
      return;
    }
    case 0x4C:
      throw TProgramExit{LowByte(regs.ax), false};
    default:
      return;
  }
}

void UpdateBiosTick() {
  // 1193182 / 65536 ticks per second, counted from midnight.
  const uint64_t ticks = PcModel.clockMs % kMsPerDay * 1193182 / 65536 / 1000;
  PokeWord(Linear(kBiosSegment, 0x6C), static_cast<uint16_t>(ticks));
  PokeWord(Linear(kBiosSegment, 0x6E), static_cast<uint16_t>(ticks >> 16));
}

}  // namespace pc_devices

void DelayMs(uint16_t ms) {
  ++PcModel.delayCalls;
  PcModel.delayedMs += ms;
  PcModel.clockMs += ms;
  UpdateBiosTick();
  Poll(TPollReason::Delay);
}

void SetDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
  PcModel.clockMs = ((hour * 60ull + minute) * 60 + second) * 1000 + hundredths * 10ull;
  UpdateBiosTick();
}

void PushKey(uint16_t biosKey) { PcModel.keys.push_back(biosKey); }

void PushKeys(std::string_view text) {
  for (char c : text) PushKey(static_cast<uint8_t>(c));
}

void PressCtrlBreak() {
  // The BIOS keyboard handler calls int 1Bh; DOS's handler there notes the break for the next
  // DOS call. Then the BIOS puts 0000h into the key buffer.
  if (THandlerRoutine routine = RoutineAt(VectorInMemory(0x1B)))
    routine();
  else
    PcModel.breakPending = true;
  PushKey(0x0000);
}
