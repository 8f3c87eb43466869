// The machine seam of dos/machine.h on the PC model: ports, memory and services dispatched to the
// modelled devices (pc_vga, pc_pic, pc_uart, pc_bios). The services that need only CallInterrupt come
// from dos/rt/services.cpp.
#include "dos/pcmodel/pc_model.h"

#include <algorithm>
#include <utility>

#include "dos/pcmodel/pc_devices.h"

using namespace pc_devices;

// Carries the program's port, memory and interrupt calls into one global state, PcModel, which the
// devices and the tests share. A port access is offered to the PIC, the VGA and the UARTs in turn,
// a far access goes to the VGA window or to plain memory, and an interrupt goes to the service for
// its number. Handlers are host functions under made-up far addresses, so that vectors in modelled
// memory lead back to them. ResetPcModel must run first, since memory has no bytes until then.
TPcModel PcModel;

namespace {

constexpr uint16_t kHandlerOffsetBase = 0xFF00;  // HandlerAddress hands out programSegment:FFxxh

void PortOut(uint16_t port, uint8_t value) {
  if (!PicPortOut(port, value) && !VgaPortOut(port, value)) UartPortOut(port, value);
}

void Log(uint8_t number, const TRegs& in, const TRegs& out, uint16_t ds) {
  if (PcModel.keepLogs) PcModel.interruptCalls.push_back(TInterruptCall{number, in, out, ds});
}

}  // namespace

namespace pc_devices {

uint32_t Linear(uint16_t segment, uint16_t offset) {
  // Addresses wrap at 1 MB: FFFF:FFFF gives 10FFEFh, which becomes FFEFh.
  return ((static_cast<uint32_t>(segment) << 4) + offset) % kMemorySize;
}

void PokeWord(uint32_t linear, uint16_t value) {
  PcModel.memory[linear] = LowByte(value);
  PcModel.memory[(linear + 1) % kMemorySize] = HighByte(value);
}

uint16_t PeekWord(uint32_t linear) {
  return MakeWord(PcModel.memory[(linear + 1) % kMemorySize], PcModel.memory[linear]);
}

}  // namespace pc_devices

// --- The seam ------------------------------------------------------------------------------------

uint8_t InByte(uint16_t port) {
  if (PcModel.keepLogs) PcModel.portReads.push_back(port);
  uint8_t value = 0;
  if (PicPortIn(port, value) || VgaPortIn(port, value) || UartPortIn(port, value)) return value;
  return 0xFF;  // nothing on the bus
}

void OutByte(uint16_t port, uint8_t value) {
  if (PcModel.keepLogs) PcModel.portWrites.push_back(TPortWrite{port, value, 1});
  PortOut(port, value);
}

void OutWord(uint16_t port, uint16_t value) {
  if (PcModel.keepLogs) PcModel.portWrites.push_back(TPortWrite{port, value, 2});
  // The low byte goes first, so an index is in place before its data: OutWord(3C4h, 0F02h) writes
  // 02h to 3C4h, then 0Fh to 3C5h.
  PortOut(port, LowByte(value));
  PortOut(static_cast<uint16_t>(port + 1), HighByte(value));
}

uint8_t ReadFarByte(uint16_t segment, uint16_t offset) {
  const uint32_t linear = Linear(segment, offset);
  // The subtraction is unsigned, so an address below the window wraps to a huge number and one
  // comparison checks both ends.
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
  // The services start with every flag but IF clear; the caller's own flags survive only in the
  // logged input.
  regs.flags = static_cast<uint16_t>(PcModel.interruptsEnabled ? kInterruptFlag : 0);
  // Logged before the service runs, so that a call that ends the program is in the log too.
  if (PcModel.keepLogs) PcModel.interruptCalls.push_back(TInterruptCall{number, in, in, PcModel.programSegment});
  // An index and not a reference, because a hook or handler may make calls of its own and the
  // growing log may move. With logs off the value is not used.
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

// Stores the vector without DosService, whose AH = 25h case writes the program's segment and not
// the handler's. For vector 23h the log shows AX = 2523h and the words go to 8Ch and 8Eh.
void SetInterruptVector(uint8_t vector, TFarPtr handler) {
  TRegs regs{};
  regs.ax = static_cast<uint16_t>(0x2500 | vector);
  regs.dx = handler.offset;
  Log(0x21, regs, regs, handler.segment);
  // Comes before the store, so a waiting break still goes through the old int 23h vector.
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
  // Appending keeps earlier addresses valid, and a routine asked for again gets its old one: the
  // first is FF00h, the second FF01h. The range has room for 256.
  if (it == list.end()) it = list.insert(list.end(), routine);
  return TFarPtr{static_cast<uint16_t>(kHandlerOffsetBase + (it - list.begin())), PcModel.programSegment};
}

// Its address is what counts: when RoutineAt finds it at int 23h, DosBreakCheck calls it and
// carries on instead of throwing.
extern "C" void GlimrBreakStub() {}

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
    // F000h is not the program's segment, so RoutineAt finds nothing there and the default BIOS or
    // DOS behaviour applies. Vector 23h gets F000:E08C.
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

void SetEquipmentWord(uint16_t value) { PokeWord(Linear(kBiosSegment, 0x10), value); }

void SetCommandTail(std::string_view tail) {
  // At 126 characters the closing carriage return lands at FFh, the last byte of the PSP. The
  // length byte does not count it.
  const size_t length = std::min<size_t>(tail.size(), 126);
  const uint16_t psp = PcModel.programSegment;
  PcModel.memory[Linear(psp, 0x80)] = static_cast<uint8_t>(length);
  for (size_t i = 0; i < length; ++i)
    PcModel.memory[Linear(psp, static_cast<uint16_t>(0x81 + i))] = static_cast<uint8_t>(tail[i]);
  PcModel.memory[Linear(psp, static_cast<uint16_t>(0x81 + length))] = '\r';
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
  // A word write is logged once, under its low port, so asking for port + 1 does not find its high
  // byte.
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
