// The PC model's VGA: four planes behind the A000h window, the graphics controller's read and write
// modes, the sequencer's map mask, the BIOS mode set, and the mode 12h picture of the planes.
#include <algorithm>

#include "dos/pcmodel/pc_devices.h"

namespace {

// These double as indices into `gc`, the numbers a program writes to port 3CEh to reach a register
// through 3CFh.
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

uint8_t Alu(uint8_t data, uint8_t latch, uint8_t function) {
  switch (function) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

}  // namespace

namespace pc_devices {

// Leaves write mode 0, no rotation, a full bit mask and all planes enabled, so a plain write
// stores its byte in four planes. Planes and latches keep their contents.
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
  // Every read loads all four latches, whichever plane or read mode answers it; a later VgaWrite
  // takes its masked-off bits from them.
  for (int p = 0; p < 4; ++p) v.latches[p] = v.planes[p][offset];
  if (v.gc[kGcMode] & 0x08) {
    // Read mode 1: a bit is set where every plane that takes part matches Color Compare.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
      // A 1 bit here means the plane is compared. With all four bits clear nothing is, and the
      // result stays FFh.
      if (!(v.gc[kColorDontCare] >> p & 1)) continue;
      const uint8_t want = (v.gc[kColorCompare] >> p & 1) ? 0xFF : 0x00;
      result &= static_cast<uint8_t>(~(v.latches[p] ^ want));
    }
    return result;
  }
  return v.planes[v.gc[kReadMapSelect] & 3][offset];
}

void VgaWrite(uint32_t offset, uint8_t value) {
  TModelVga& v = PcModel.vga;
  const uint8_t count = v.gc[kDataRotate] & 7;
  const uint8_t function = (v.gc[kDataRotate] >> 3) & 3;
  // Rotates right: 81h by 1 gives 40h | 80h = C0h. At count 0 the left shift falls wholly outside
  // the byte, so the value passes unchanged.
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
      // Copies four planes at once from the last read; the written value, function and bit mask
      // play no part.
      case 1:
        result = latch;
        break;
      // The low four bits of the value are a colour: 5 gives FFh in planes 0 and 2, 00h in 1 and
      // 3.
      case 2: {
        const uint8_t data = (value >> p & 1) ? 0xFF : 0x00;
        result = static_cast<uint8_t>((Alu(data, latch, function) & bitMask) | (latch & ~bitMask));
        break;
      }
      // The rotated byte narrows the bit mask (3Ch with F0h leaves 30h), and set/reset supplies
      // the colour whatever Enable Set/Reset says.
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
  // Bit 7 of AL asks to keep the picture: 92h sets mode 12h without clearing the planes.
  v.mode = al & 0x7F;
  ++v.modeSets;
  const bool graphics = v.mode == 0x12;
  ResetVgaRegisters(graphics);
  if (graphics && !(al & 0x80))
    for (auto& plane : v.planes) std::fill(plane.begin(), plane.end(), 0);
}

bool VgaPortIn(uint16_t port, uint8_t& value) {
  TModelVga& v = PcModel.vga;
  switch (port) {
    case 0x3C4:
      value = v.seqIndex;
      return true;
    case 0x3C5:
      // The index is stored unchecked, so the range test belongs at each data access: FFh on
      // reads, no effect on writes.
      value = v.seqIndex < v.seq.size() ? v.seq[v.seqIndex] : 0xFF;
      return true;
    case 0x3CE:
      value = v.gcIndex;
      return true;
    case 0x3CF:
      value = v.gcIndex < v.gc.size() ? v.gc[v.gcIndex] : 0xFF;
      return true;
    default:
      return false;
  }
}

bool VgaPortOut(uint16_t port, uint8_t value) {
  TModelVga& v = PcModel.vga;
  switch (port) {
    case 0x3C4:
      v.seqIndex = value;
      return true;
    case 0x3C5:
      if (v.seqIndex < v.seq.size()) v.seq[v.seqIndex] = value;
      return true;
    case 0x3CE:
      v.gcIndex = value;
      return true;
    case 0x3CF:
      if (v.gcIndex < v.gc.size()) v.gc[v.gcIndex] = value;
      return true;
    default:
      return false;
  }
}

}  // namespace pc_devices

const std::array<uint32_t, 16> kVgaPaletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint8_t PixelColour(int x, int y) {
  // Eighty bytes make a row, leftmost pixel in bit 7: x = 10, y = 2 is offset 161, bit 5.
  const size_t offset = static_cast<size_t>(y) * 80 + x / 8;
  const int bit = 7 - x % 8;
  uint8_t colour = 0;
  for (int p = 0; p < 4; ++p) colour |= static_cast<uint8_t>(((PcModel.vga.planes[p][offset] >> bit) & 1) << p);
  return colour;
}

// Reads the planes directly rather than through VgaRead, so the latches stay as the program left
// them.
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
