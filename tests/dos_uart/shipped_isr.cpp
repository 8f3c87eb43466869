/*
 * Runs the serial driver's interrupt handlers from their linked machine code, so a test exercises
 * the bytes themselves against the PC model. The binary and its symbol table are loaded once into
 * a 64 KB segment, and a small interpreter executes a handler there, with port reads and writes
 * going to the live model. The driver's ports, ring buffers, indexes and drop counts live in
 * ordinary C++ arrays, so they are copied into the segment before a run and the changed ones
 * copied back after it. Hooking a port puts a wrapper for this into the model's interrupt vector.
 */
#include "tests/dos_uart/shipped_isr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos/pcmodel/pc_model.h"
#include "dos/uart/uart.h"

namespace {

// Where the build's link of the handlers put the data they address (tests/dos_uart/CMakeLists.txt).
struct TImage {
  // A full 64 KB, so that a 16-bit address can't index past the end.
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0);
  std::map<std::string, uint16_t> symbols;
};

// Throws instead of returning a default, since address 0 is a valid place in the image and a wrong
// name would go unnoticed.
uint16_t Symbol(const TImage& image, const std::string& name) {
  auto it = image.symbols.find(name);
  if (it == image.symbols.end()) throw std::runtime_error("no symbol " + name + " in the handlers' link");
  return it->second;
}

const TImage& Image() {
  static const TImage image = [] {
    TImage i;
#ifdef GLIMR_SHIPPED_ISR_BIN
    std::ifstream bin(GLIMR_SHIPPED_ISR_BIN, std::ios::binary);
    const std::vector<char> code{std::istreambuf_iterator<char>(bin), {}};
    if (code.empty() || code.size() > 0x1000) throw std::runtime_error("the handlers' image is missing or too large");
    std::memcpy(i.memory.data(), code.data(), code.size());
    std::ifstream sym(GLIMR_SHIPPED_ISR_SYM);
    std::string line;
    while (std::getline(sym, line)) {
      std::istringstream words(line);
      std::string address, kind, name;
      // The address is hexadecimal. A line with fewer than three words is skipped, and a repeated
      // name keeps its last address.
      if (words >> address >> kind >> name) i.symbols[name] = static_cast<uint16_t>(std::stoul(address, nullptr, 16));
    }
#endif
    return i;
  }();
  return image;
}

// The 8086 as far as the handlers use it: 16-bit registers, one segment (a .COM has CS = DS = SS), the
// zero flag, port I/O through the PC model. Any other instruction ends the test with a failure.
class TCpu {
 public:
  explicit TCpu(std::vector<uint8_t>& memory) : m_(memory) {}

  void Run(uint16_t entry) {
    // No real return address: the handler's IRET pops it into ip_, which ends the loop below.
    constexpr uint16_t kReturn = 0xFFFF;
    Push(0x0202);  // FLAGS with IF, CS, IP: as the interrupt left them
    Push(0);
    Push(kReturn);
    ip_ = entry;
    for (int steps = 0; ip_ != kReturn; ++steps) {
      // Turns a handler that loops for ever, such as one waiting on a port bit that never changes,
      // into a failure instead of a hung test.
      if (steps > 10000) throw std::runtime_error("the handler did not return");
      Step();
    }
  }

 private:
  // The order is the 8086's register numbering, so a number taken from an opcode or a ModR/M byte
  // indexes r_ directly. Sorting the names would break this.
  enum { AX, CX, DX, BX, SP, BP, SI, DI };

  uint8_t Fetch() { return m_[ip_++]; }
  uint16_t Fetch16() {
    // The low byte comes first in the code and needs its own statement, because C++ doesn't fix
    // the order of two Fetch calls in one expression.
    const uint8_t low = Fetch();
    return static_cast<uint16_t>(Fetch() << 8 | low);
  }
  uint16_t Word(uint16_t at) const { return static_cast<uint16_t>(m_[static_cast<uint16_t>(at + 1)] << 8 | m_[at]); }
  void SetWord(uint16_t at, uint16_t v) {
    m_[at] = static_cast<uint8_t>(v);
    m_[static_cast<uint16_t>(at + 1)] = static_cast<uint8_t>(v >> 8);
  }
  void Push(uint16_t v) {
    r_[SP] = static_cast<uint16_t>(r_[SP] - 2);
    SetWord(r_[SP], v);
  }
  uint16_t Pop() {
    const uint16_t v = Word(r_[SP]);
    r_[SP] = static_cast<uint16_t>(r_[SP] + 2);
    return v;
  }
  uint8_t Al() const { return static_cast<uint8_t>(r_[AX]); }
  // Only the low 16 bits count: 0xFFFF + 1 gives zero, and so does a compare of equal words, while
  // 1 - 2 gives 0xFFFF and clears the flag.
  void Zero(uint32_t result) { zf_ = static_cast<uint16_t>(result) == 0; }

  // A ModR/M operand: a register (mod 11) or a memory address in the one segment.
  struct TOperand {
    bool reg;
    uint16_t at;  // register number or address
  };
  struct TModRm {
    uint8_t reg;
    TOperand rm;
  };
  // Also consumes the displacement, so a caller must call this before it fetches an immediate. For
  // example 0x87 splits into mod 2, reg 0, rm 7: register AX, and memory at BX plus the 16-bit
  // word that follows.
  TModRm ModRm() {
    const uint8_t b = Fetch();
    const uint8_t mod = b >> 6, reg = (b >> 3) & 7, rm = b & 7;
    if (mod == 3) return {reg, {true, rm}};
    uint16_t base = 0;
    // The exception in the encoding: here rm 6 means a plain 16-bit address, not BP.
    if (mod == 0 && rm == 6) {
      base = Fetch16();
    } else {
      static const int kBase[8][2] = {{BX, SI}, {BX, DI}, {BP, SI}, {BP, DI}, {SI, -1}, {DI, -1}, {BP, -1}, {BX, -1}};
      base = r_[kBase[rm][0]];
      if (kBase[rm][1] >= 0) base = static_cast<uint16_t>(base + r_[kBase[rm][1]]);
      if (mod == 1) base = static_cast<uint16_t>(base + static_cast<int8_t>(Fetch()));
      if (mod == 2) base = static_cast<uint16_t>(base + Fetch16());
    }
    return {reg, {false, base}};
  }
  uint16_t Read16(TOperand o) const { return o.reg ? r_[o.at] : Word(o.at); }
  void Write16(TOperand o, uint16_t v) {
    if (o.reg)
      r_[o.at] = v;
    else
      SetWord(o.at, v);
  }
  // Returns a reference so that one lookup serves both moves, to and from a segment register. The
  // values are only stored: memory access ignores them, as there is one segment.
  uint16_t& Segment(uint8_t n) {
    switch (n) {
      case 1: return cs_;
      case 2: return ss_;
      case 3: return ds_;
      default: throw std::runtime_error("segment register " + std::to_string(n));
    }
  }
  void Jump(bool taken) {
    // Fetched even when the jump isn't taken, so that ip_ passes it. The distance counts from the
    // next instruction: EB FE jumps to itself.
    const int8_t rel = static_cast<int8_t>(Fetch());
    if (taken) ip_ = static_cast<uint16_t>(ip_ + rel);
  }

  void Step() {
    const uint16_t at = ip_;
    const uint8_t op = Fetch();
    if (op >= 0x50 && op <= 0x57) return Push(r_[op - 0x50]);
    if (op >= 0x58 && op <= 0x5F) {
      r_[op - 0x58] = Pop();
      return;
    }
    if (op >= 0x40 && op <= 0x47) return Zero(r_[op - 0x40] = static_cast<uint16_t>(r_[op - 0x40] + 1));
    if (op >= 0x48 && op <= 0x4F) return Zero(r_[op - 0x48] = static_cast<uint16_t>(r_[op - 0x48] - 1));
    if (op >= 0xB8 && op <= 0xBF) {
      r_[op - 0xB8] = Fetch16();
      return;
    }
    switch (op) {
      case 0x1E: return Push(ds_);
      case 0x1F:
        ds_ = Pop();
        return;
      case 0xB0:
        r_[AX] = static_cast<uint16_t>((r_[AX] & 0xFF00) | Fetch());
        return;
      case 0x8C: {
        const TModRm m = ModRm();
        return Write16(m.rm, Segment(m.reg));
      }
      case 0x8E: {
        const TModRm m = ModRm();
        Segment(m.reg) = Read16(m.rm);
        return;
      }
      case 0x8B: {
        const TModRm m = ModRm();
        r_[m.reg] = Read16(m.rm);
        return;
      }
      case 0x89: {
        const TModRm m = ModRm();
        return Write16(m.rm, r_[m.reg]);
      }
      case 0x88: {
        const TModRm m = ModRm();
        // A break from this switch leads to the "not modelled" error below, so an unsupported form
        // is never skipped silently.
        if (m.reg != 0 || m.rm.reg) break;  // only AL to memory
        m_[m.rm.at] = Al();
        return;
      }
      case 0x3B: {
        const TModRm m = ModRm();
        return Zero(static_cast<uint32_t>(r_[m.reg] - Read16(m.rm)));
      }
      case 0x81: {
        const TModRm m = ModRm();
        if (m.reg != 4) break;  // AND only
        const uint16_t v = static_cast<uint16_t>(Read16(m.rm) & Fetch16());
        Write16(m.rm, v);
        return Zero(v);
      }
      case 0xFF: {
        const TModRm m = ModRm();
        if (m.reg != 0) break;  // INC only
        const uint16_t v = static_cast<uint16_t>(Read16(m.rm) + 1);
        Write16(m.rm, v);
        return Zero(v);
      }
      case 0xA8: return Zero(Al() & Fetch());
      case 0xEC:
        r_[AX] = static_cast<uint16_t>((r_[AX] & 0xFF00) | InByte(r_[DX]));
        return;
      case 0xE6: return OutByte(Fetch(), Al());
      case 0xEE: return OutByte(r_[DX], Al());
      case 0x74: return Jump(zf_);
      case 0x75: return Jump(!zf_);
      case 0xEB: return Jump(true);
      case 0xFA: return DisableInterrupts();
      case 0xCF:
        // The model gives IF back when the handler's routine returns, as IRET does.
        ip_ = Pop();
        // Pops in the reverse order of the pushes in Run, leaving SP where it began.
        cs_ = Pop();
        Pop();
        return;
      default:
        break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "instruction %02X at %04X is not modelled", op, at);
    throw std::runtime_error(text);
  }

  std::vector<uint8_t>& m_;
  uint16_t r_[8] = {0, 0, 0, 0, 0xFFFE, 0, 0, 0};
  uint16_t cs_ = 0, ds_ = 0, ss_ = 0, ip_ = 0;
  bool zf_ = false;
};

// Copies the driver's shared data into the handlers' segment, runs the handler, and copies back what a
// handler writes (the rings, the heads, the drop counts).
void RunShipped(const char* handler) {
  // A writable copy that lasts between calls, so handler data that isn't copied below keeps its
  // value from one interrupt to the next.
  static TImage image = Image();
  const uint16_t ports = Symbol(image, "UartPorts"), head = Symbol(image, "RxHead"), tail = Symbol(image, "RxTail"),
                 dropped = Symbol(image, "RxDropped"), ring = Symbol(image, "RxRing");
  // Copied as raw bytes, so element sizes and array layout must be the same in the driver and in
  // the handlers' link.
  std::memcpy(&image.memory[ports], UartPorts, sizeof UartPorts);
  std::memcpy(&image.memory[head], const_cast<uint16_t*>(RxHead), sizeof RxHead);
  std::memcpy(&image.memory[tail], const_cast<uint16_t*>(RxTail), sizeof RxTail);
  std::memcpy(&image.memory[dropped], const_cast<uint16_t*>(RxDropped), sizeof RxDropped);
  std::memcpy(&image.memory[ring], const_cast<uint8_t*>(&RxRing[0][0]), sizeof RxRing);
  try {
    TCpu(image.memory).Run(Symbol(image, handler));
  } catch (const std::exception& e) {
    // Caught here so that the error doesn't unwind through the model that called the handler. The
    // copies below still run, with whatever was written up to then.
    ADD_FAILURE() << handler << ": " << e.what();
  }
  std::memcpy(const_cast<uint16_t*>(RxHead), &image.memory[head], sizeof RxHead);
  std::memcpy(const_cast<uint16_t*>(RxDropped), &image.memory[dropped], sizeof RxDropped);
  std::memcpy(const_cast<uint8_t*>(&RxRing[0][0]), &image.memory[ring], sizeof RxRing);
}

// The vector takes a function without arguments, hence one wrapper for each handler name.
void ShippedCom1() { RunShipped("Com1Handler"); }
void ShippedCom2() { RunShipped("Com2Handler"); }

}  // namespace

bool ShippedHandlersBuilt() {
#ifdef GLIMR_SHIPPED_ISR_BIN
  return true;
#else
  return false;
#endif
}

// Port 0 gets the first handler and any other port the second; port must also be a valid index
// into PortIrq.
void HookShippedHandler(uint8_t port) {
  SetInterruptVector(static_cast<uint8_t>(kIrqVectorBase + PortIrq[port]),
                     HandlerAddress(port == 0 ? ShippedCom1 : ShippedCom2));
}
