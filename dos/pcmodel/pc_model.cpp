// The machine seam of dos/machine.h on the PC model: ports, memory and services dispatched to the
// modelled devices. The services that need only CallInterrupt come from dos/rt/services.cpp.
#include "dos/pcmodel/pc_model.h"

#include <algorithm>
#include <utility>

TPcModel PcModel;

namespace {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t kVgaWindow = 0xA0000;
constexpr uint32_t kVgaWindowSize = 0x10000;
constexpr uint16_t kBiosSegment = 0x40;
constexpr uint16_t kHandlerOffsetBase = 0xFF00;  // HandlerAddress hands out programSegment:FFxxh
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint64_t kMsPerDay = 24ull * 3600 * 1000;
constexpr uint32_t kAbsentStatusReadLimit = 1000000;

// --- Memory ----------------------------------------------------------------------------------

uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) % kMemorySize;
}

void PokeWord(uint32_t linear, uint16_t value) {
  PcModel.memory[linear] = LowByte(value);
  PcModel.memory[(linear + 1) % kMemorySize] = HighByte(value);
}

uint16_t PeekWord(uint32_t linear) {
  return MakeWord(PcModel.memory[(linear + 1) % kMemorySize], PcModel.memory[linear]);
}

// --- VGA ---------------------------------------------------------------------------------------

enum : uint8_t {
  kSetReset = 0,
  kEnableSetReset = 1,
  kColorCompare = 2,
  kDataRotate = 3,
  kReadMapSelect = 4,
  kGcMode = 5,
  kGcMisc = 6,
  kColorDontCare = 7,
  kBitMask = 8,
};
constexpr uint8_t kMapMask = 2;

void ResetVgaRegisters(bool graphics) {
  TModelVga& v = PcModel.vga;
  v.gc = {0, 0, 0, 0, 0, static_cast<uint8_t>(graphics ? 0x00 : 0x10),
          static_cast<uint8_t>(graphics ? 0x05 : 0x0E), 0x0F, 0xFF};
  v.seq = {0x03, 0x01, 0x0F, 0x00, static_cast<uint8_t>(graphics ? 0x06 : 0x02)};
  v.gcIndex = 0;
  v.seqIndex = 0;
}

uint8_t VgaRead(uint32_t offset) {
  TModelVga& v = PcModel.vga;
  for (int p = 0; p < 4; ++p) v.latches[p] = v.planes[p][offset];
  if (v.gc[kGcMode] & 0x08) {
    // Read mode 1: a bit is set where every plane that takes part matches Color Compare.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      if (!(v.gc[kColorDontCare] >> p & 1)) continue;
      const uint8_t want = (v.gc[kColorCompare] >> p & 1) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(v.latches[p] ^ want));
    }
    return result;
  }
  return v.planes[v.gc[kReadMapSelect] & 3][offset];
}

uint8_t Alu(uint8_t data, uint8_t latch, uint8_t function) {
  switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

void VgaWrite(uint32_t offset, uint8_t value) {
  TModelVga& v = PcModel.vga;
  const uint8_t count = v.gc[kDataRotate] & 7;
  const uint8_t function = (v.gc[kDataRotate] >> 3) & 3;
  const uint8_t rotated = static_cast<uint8_t>((value >> count) | (value << (8 - count)));
  const uint8_t bitMask = v.gc[kBitMask];
  for (int p = 0; p < 4; ++p) {
    const uint8_t latch = v.latches[p];
    const uint8_t setReset = (v.gc[kSetReset] >> p & 1) ? 0xFF : 0x00;
    uint8_t result;
    switch (v.gc[kGcMode] & 3) {
      case 0: {
        const uint8_t data = (v.gc[kEnableSetReset] >> p & 1) ? setReset : rotated;
        result = static_cast<uint8_t>((Alu(data, latch, function) & bitMask) | (latch & ~bitMask));
        break;
      }
      case 1:
        result = latch;
        break;
      case 2: {
        const uint8_t data = (value >> p & 1) ? 0xFF : 0x00;
        result = static_cast<uint8_t>((Alu(data, latch, function) & bitMask) | (latch & ~bitMask));
        break;
      }
      default: {
        const uint8_t mask = rotated & bitMask;
        result = static_cast<uint8_t>((Alu(setReset, latch, function) & mask) | (latch & ~mask));
        break;
      }
    }
    if (v.seq[kMapMask] >> p & 1) v.planes[p][offset] = result;
  }
}

void SetVideoMode(uint8_t al) {
  TModelVga& v = PcModel.vga;
  v.mode = al & 0x7F;
  ++v.modeSets;
  const bool graphics = v.mode == 0x12;
  ResetVgaRegisters(graphics);
  if (graphics && !(al & 0x80))
    for (auto& plane : v.planes) std::fill(plane.begin(), plane.end(), 0);
}

// --- PIC and UARTs ---------------------------------------------------------------------------

TModelUart* UartOfPort(uint16_t port) {
  for (auto& u : PcModel.uarts)
    if (port >= u.base && port < u.base + 8) return &u;
  return nullptr;
}

void DeliverInterrupts();

// The 8259 is edge-triggered: a rising request latches IRR; a request that falls before it is
// acknowledged is lost (a real PIC would then report a spurious IRQ 7).
void UpdateUartLine(TModelUart& u) {
  const bool level = u.Out2() && (u.ier & 0x01) && u.dataReady;
  const uint8_t bit = static_cast<uint8_t>(1u << u.irq);
  if (level && !u.interruptLine) PcModel.picRequests |= bit;
  if (!level) PcModel.picRequests &= static_cast<uint8_t>(~bit);
  u.interruptLine = level;
}

void CallIrqVector(int irq) {
  if (THandlerRoutine routine = RoutineAt(VectorInMemory(static_cast<uint8_t>(8 + irq)))) {
    routine();
  } else {
    // A handler outside the program (the BIOS's): it acknowledges and returns.
    ++PcModel.unhandledIrqs;
    PcModel.picInService &= static_cast<uint8_t>(~(1u << irq));
  }
}

void DeliverInterrupts() {
  for (;;) {
    if (!PcModel.interruptsEnabled) return;
    const uint8_t pending = PcModel.picRequests & static_cast<uint8_t>(~PcModel.picMask);
    int irq = -1;
    for (int n = 0; n < 8; ++n) {
      // Blocked by an IRQ of the same or higher priority still in service.
      if (PcModel.picInService & ((2u << n) - 1)) break;
      if (pending >> n & 1) {
        irq = n;
        break;
      }
    }
    if (irq < 0) return;
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    PcModel.picRequests &= static_cast<uint8_t>(~bit);
    PcModel.picInService |= bit;
    ++PcModel.deliveredIrqs;
    // The CPU clears IF on entry; IRET restores it.
    PcModel.interruptsEnabled = false;
    CallIrqVector(irq);
    PcModel.interruptsEnabled = true;
  }
}

void PicCommand(uint8_t value) {
  PcModel.picCommands.push_back(value);
  if (value == 0x20) {
    ++PcModel.endOfInterrupts;
    for (int n = 0; n < 8; ++n)
      if (PcModel.picInService >> n & 1) {
        PcModel.picInService &= static_cast<uint8_t>(~(1u << n));
        break;
      }
  } else if ((value & 0xF8) == 0x60) {
    ++PcModel.endOfInterrupts;
    PcModel.picInService &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

uint8_t UartRead(TModelUart& u, uint16_t reg) {
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0:
      if (dlab) return u.dll;
      ++u.rbrReads;
      u.dataReady = false;
      UpdateUartLine(u);
      return u.rbr;
    case 1:
      return dlab ? u.dlm : u.ier;
    case 2:
      return (u.dataReady && (u.ier & 0x01)) ? 0x04 : 0x01;
    case 3:
      return u.lcr;
    case 4:
      return u.mcr;
    case 5: {
      if (u.absent) {
        // Nothing answers: the bus reads FFh. A driver that loops on it never ends by itself.
        if (++u.absentStatusReads > kAbsentStatusReadLimit)
          StopRun("line status of an absent UART read in an endless loop");
        return 0xFF;
      }
      uint8_t lsr = 0;
      if (u.dataReady) lsr |= 0x01;
      if (u.overrun) lsr |= 0x02;
      u.overrun = false;
      if (u.busyLeft > 0) {
        --u.busyLeft;
      } else {
        lsr |= 0x60;
      }
      return lsr;
    }
    case 6: {
      const uint8_t msr = static_cast<uint8_t>((u.modemLines & 0xF0) | u.modemDeltas);
      u.modemDeltas = 0;
      return msr;
    }
    default:
      return u.scr;
  }
}

void UartWrite(TModelUart& u, uint16_t reg, uint8_t value) {
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0:
      if (dlab) {
        u.dll = value;
      } else {
        u.transmitted.push_back(value);
        u.busyLeft = u.thrBusyReads;
      }
      return;
    case 1:
      if (dlab) {
        u.dlm = value;
      } else {
        u.ier = value & 0x0F;
        UpdateUartLine(u);
        DeliverInterrupts();
      }
      return;
    case 2:
      u.fcrWrites.push_back(value);
      return;
    case 3:
      u.lcr = value;
      return;
    case 4:
      u.mcr = value & 0x1F;
      UpdateUartLine(u);
      DeliverInterrupts();
      return;
    case 7:
      u.scr = value;
      return;
    default:
      return;
  }
}

void PortOut(uint16_t port, uint8_t value) {
  TModelVga& v = PcModel.vga;
  switch (port) {
    case kPicCommand:
      PicCommand(value);
      DeliverInterrupts();
      return;
    case kPicMaskPort:
      PcModel.picMask = value;
      DeliverInterrupts();
      return;
    case 0x3C4:
      v.seqIndex = value;
      return;
    case 0x3C5:
      if (v.seqIndex < v.seq.size()) v.seq[v.seqIndex] = value;
      return;
    case 0x3CE:
      v.gcIndex = value;
      return;
    case 0x3CF:
      if (v.gcIndex < v.gc.size()) v.gc[v.gcIndex] = value;
      return;
    default:
      if (TModelUart* u = UartOfPort(port)) UartWrite(*u, static_cast<uint16_t>(port - u->base), value);
      return;
  }
}

// --- Services --------------------------------------------------------------------------------

void UpdateBiosTick();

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

void SetFlag(TRegs& regs, uint16_t flag, bool on) {
  regs.flags = static_cast<uint16_t>(on ? (regs.flags | flag) : (regs.flags & ~flag));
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

void Log(uint8_t number, const TRegs& in, const TRegs& out, uint16_t ds) {
  if (PcModel.keepLogs) PcModel.interruptCalls.push_back(TInterruptCall{number, in, out, ds});
}

void UpdateBiosTick() {
  // 1193182 / 65536 ticks per second, counted from midnight.
  const uint64_t ticks = PcModel.clockMs % kMsPerDay * 1193182 / 65536 / 1000;
  PokeWord(Linear(kBiosSegment, 0x6C), static_cast<uint16_t>(ticks));
  PokeWord(Linear(kBiosSegment, 0x6E), static_cast<uint16_t>(ticks >> 16));
}

}  // namespace

// --- The seam ------------------------------------------------------------------------------------

uint8_t InByte(uint16_t port) {
  if (PcModel.keepLogs) PcModel.portReads.push_back(port);
  TModelVga& v = PcModel.vga;
  switch (port) {
    case kPicCommand:
      return PcModel.picRequests;
    case kPicMaskPort:
      return PcModel.picMask;
    case 0x3C4:
      return v.seqIndex;
    case 0x3C5:
      return v.seqIndex < v.seq.size() ? v.seq[v.seqIndex] : 0xFF;
    case 0x3CE:
      return v.gcIndex;
    case 0x3CF:
      return v.gcIndex < v.gc.size() ? v.gc[v.gcIndex] : 0xFF;
    default:
      if (TModelUart* u = UartOfPort(port)) return UartRead(*u, static_cast<uint16_t>(port - u->base));
      return 0xFF;  // nothing on the bus
  }
}

void OutByte(uint16_t port, uint8_t value) {
  if (PcModel.keepLogs) PcModel.portWrites.push_back(TPortWrite{port, value, 1});
  PortOut(port, value);
}

void OutWord(uint16_t port, uint16_t value) {
  if (PcModel.keepLogs) PcModel.portWrites.push_back(TPortWrite{port, value, 2});
  PortOut(port, LowByte(value));
  PortOut(static_cast<uint16_t>(port + 1), HighByte(value));
}

uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  const uint32_t linear = Linear(segment, offset);
  if (linear - kVgaWindow < kVgaWindowSize) return VgaRead(linear - kVgaWindow);
  return PcModel.memory[linear];
}

uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  const uint8_t low = ReadFarByte(segment, offset);
  return MakeWord(ReadFarByte(segment, static_cast<uint16_t>(offset + 1)), low);
}

void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t linear = Linear(segment, offset);
  if (linear - kVgaWindow < kVgaWindowSize) {
    VgaWrite(linear - kVgaWindow, value);
    return;
  }
  PcModel.memory[linear] = value;
}

void CallInterrupt(uint8_t number, TRegs& regs) {
  const TRegs in = regs;
  regs.flags = static_cast<uint16_t>(PcModel.interruptsEnabled ? kInterruptFlag : 0);
  // Logged before the service runs, so that a call that ends the program is in the log too.
  if (PcModel.keepLogs) PcModel.interruptCalls.push_back(TInterruptCall{number, in, in, PcModel.programSegment});
  const size_t entry = PcModel.interruptCalls.size() - 1;
  switch (number) {
    case 0x10:
      VideoService(regs);
      break;
    case 0x16:
      KeyboardService(regs);
      break;
    case 0x21:
      DosService(regs);
      break;
    case 0x28:
      ++PcModel.idleCalls;
      Poll(TPollReason::DosIdle);
      break;
    case 0x2F:
      if (regs.ax == 0x1680) {
        ++PcModel.timeSliceCalls;
        Poll(TPollReason::TimeSlice);
        if (PcModel.timeSliceSupported) regs.ax = 0x1600;
      }
      break;
    default:
      break;
  }
  if (PcModel.keepLogs) PcModel.interruptCalls[entry].out = regs;
}

void SetInterruptVector(uint8_t vector, TFarPtr handler) {
  TRegs regs{};
  regs.ax = static_cast<uint16_t>(0x2500 | vector);
  regs.dx = handler.offset;
  Log(0x21, regs, regs, handler.segment);
  DosBreakCheck();
  PokeWord(4u * vector, handler.offset);
  PokeWord(4u * vector + 2, handler.segment);
}

void DisableInterrupts() { PcModel.interruptsEnabled = false; }

void EnableInterrupts() {
  PcModel.interruptsEnabled = true;
  DeliverInterrupts();
}

TFarPtr HandlerAddress(THandlerRoutine routine) {
  auto& list = PcModel.routines;
  auto it = std::find(list.begin(), list.end(), routine);
  if (it == list.end()) it = list.insert(list.end(), routine);
  return TFarPtr{static_cast<uint16_t>(kHandlerOffsetBase + (it - list.begin())), PcModel.programSegment};
}

extern "C" void GlimrBreakStub() {}

void DelayMs(uint16_t ms) {
  ++PcModel.delayCalls;
  PcModel.delayedMs += ms;
  PcModel.clockMs += ms;
  UpdateBiosTick();
  Poll(TPollReason::Delay);
}

uint16_t ProgramSegment() { return PcModel.programSegment; }

void WriteStandardOutput(const char* text, uint16_t length) {
  TRegs regs{};
  regs.ax = 0x4000;
  regs.bx = 1;
  regs.cx = length;
  TRegs out = regs;
  out.ax = length;
  Log(0x21, regs, out, PcModel.programSegment);
  DosBreakCheck();
  PcModel.standardOutput.append(text, length);
}

// --- Model control -------------------------------------------------------------------------------

void ResetPcModel() {
  PcModel = TPcModel{};
  PcModel.memory.assign(kMemorySize, 0);
  for (auto& plane : PcModel.vga.planes) plane.assign(kVgaWindowSize, 0);
  ResetVgaRegisters(false);
  // Every vector points into the BIOS, each to its own address.
  for (unsigned n = 0; n < 256; ++n) {
    PokeWord(4 * n, static_cast<uint16_t>(0xE000 + 4 * n));
    PokeWord(4 * n + 2, 0xF000);
  }
  SetEquipmentWord(0x0421);  // 2 serial ports, 80 x 25 colour, a diskette drive
  SetBiosComBase(0, 0x3F8);
  SetBiosComBase(1, 0x2F8);
  AddUart(0x3F8, 4);
  AddUart(0x2F8, 3);
  SetCommandTail("");
  UpdateBiosTick();
}

void SetBiosComBase(uint8_t port, uint16_t base) { PokeWord(Linear(kBiosSegment, 2 * port), base); }

TModelUart& AddUart(uint16_t base, uint8_t irq) {
  if (TModelUart* u = FindUart(base)) {
    *u = TModelUart{};
    u->base = base;
    u->irq = irq & 7;
    return *u;
  }
  TModelUart u;
  u.base = base;
  u.irq = irq & 7;
  PcModel.uarts.push_back(u);
  return PcModel.uarts.back();
}

void RemoveUarts() { PcModel.uarts.clear(); }

TModelUart* FindUart(uint16_t base) {
  for (auto& u : PcModel.uarts)
    if (u.base == base) return &u;
  return nullptr;
}

void SetEquipmentWord(uint16_t value) { PokeWord(Linear(kBiosSegment, 0x10), value); }

void SetCommandTail(std::string_view tail) {
  const size_t length = std::min<size_t>(tail.size(), 126);
  const uint16_t psp = PcModel.programSegment;
  PcModel.memory[Linear(psp, 0x80)] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i)
    PcModel.memory[Linear(psp, static_cast<uint16_t>(0x81 + i))] = static_cast<uint8_t>(tail[i]);
  PcModel.memory[Linear(psp, static_cast<uint16_t>(0x81 + length))] = '\r';
}

void SetDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
  PcModel.clockMs = ((hour * 60ull + minute) * 60 + second) * 1000 + hundredths * 10ull;
  UpdateBiosTick();
}

void InjectByte(uint16_t base, uint8_t byte) {
  TModelUart* u = FindUart(base);
  if (!u) return;
  if (u->dataReady) {
    u->overrun = true;
    ++u->overruns;
  }
  u->rbr = byte;
  u->dataReady = true;
  UpdateUartLine(*u);
  DeliverInterrupts();
}

void InjectBytes(uint16_t base, std::string_view bytes) {
  for (char c : bytes) InjectByte(base, static_cast<uint8_t>(c));
}

void SetModemLines(uint16_t base, uint8_t lines) {
  TModelUart* u = FindUart(base);
  if (!u) return;
  const uint8_t was = u->modemLines;
  lines &= 0xF0;
  const uint8_t changed = static_cast<uint8_t>(was ^ lines);
  if (changed & 0x10) u->modemDeltas |= 0x01;                 // DCTS
  if (changed & 0x20) u->modemDeltas |= 0x02;                 // DDSR
  if ((was & 0x40) && !(lines & 0x40)) u->modemDeltas |= 0x04;  // TERI
  if (changed & 0x80) u->modemDeltas |= 0x08;                 // DDCD
  u->modemLines = lines;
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

void StopRun(std::string reason) { throw TModelStop{std::move(reason)}; }

THandlerRoutine RoutineAt(TFarPtr address) {
  if (address.segment != PcModel.programSegment || address.offset < kHandlerOffsetBase) return nullptr;
  const size_t index = address.offset - kHandlerOffsetBase;
  return index < PcModel.routines.size() ? PcModel.routines[index] : nullptr;
}

bool BreakStubInstalled() {
  return RoutineAt(VectorInMemory(0x23)) == GlimrBreakStub &&
         RoutineAt(VectorInMemory(0x1B)) == GlimrBreakStub;
}

TFarPtr VectorInMemory(uint8_t vector) {
  return TFarPtr{PeekWord(4u * vector), PeekWord(4u * vector + 2)};
}

std::vector<TPortWrite> PortWritesTo(uint16_t port) {
  std::vector<TPortWrite> result;
  for (const auto& w : PcModel.portWrites)
    if (w.port == port) result.push_back(w);
  return result;
}

uint32_t InterruptCallCount(uint8_t number, uint8_t ah) {
  uint32_t n = 0;
  for (const auto& c : PcModel.interruptCalls)
    if (c.number == number && HighByte(c.in.ax) == ah) ++n;
  return n;
}

// --- The screen ------------------------------------------------------------------------------

const std::array<uint32_t, 16> kVgaPaletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint8_t PixelColour(int x, int y) {
  const size_t offset = static_cast<size_t>(y) * 80 + x / 8;
  const int bit = 7 - x % 8;
  uint8_t colour = 0;
  for (int p = 0; p < 4; ++p) colour |= static_cast<uint8_t>(((PcModel.vga.planes[p][offset] >> bit) & 1) << p);
  return colour;
}

TRgbImage RenderScreen() {
  TRgbImage image;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.pixels.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      image.pixels[static_cast<size_t>(y) * kScreenWidth + x] = kVgaPaletteRgb[PixelColour(x, y)];
  return image;
}
