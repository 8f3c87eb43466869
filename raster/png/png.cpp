/*
 * Turns an RGB picture into PNG bytes and back, with zlib doing the compression and the chunk
 * checksums. Writing packs unfiltered scan lines into a single IDAT chunk and hands the finished
 * bytes to WriteOutputFile. Reading walks the chunks, inflates the joined IDAT data and then
 * undoes the line filters from top to bottom, since a line can depend on the one above. The reader
 * takes more than the writer makes: 8-bit grey, palette, RGB and RGBA without interlace, all
 * reduced to RGB.
 */
#include "raster/png/png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "files/output_file.h"
#include "files/quote.h"

namespace {

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t GetBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The length counts the data alone, while the checksum covers type and data: hence start is taken
// after the length is written.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. Ties go to
// a, then b; the order of the tests matters for decoding. With a = 10, b = 20, c = 12 the estimate
// is 18, the distances are 8, 2 and 6, and b is returned.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// An empty result means that compression failed.
std::vector<uint8_t> EncodePng(const TRgbImage& image) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(image.height) * (1 + 3 * image.width));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < image.width; ++x) {
      const uint32_t rgb = image.At(x, y);
      raw.push_back(static_cast<uint8_t>(rgb >> 16));
      raw.push_back(static_cast<uint8_t>(rgb >> 8));
      raw.push_back(static_cast<uint8_t>(rgb));
    }
  }
  // Holds the buffer's capacity going into compress2 and the length actually used coming out, so
  // the buffer is cut to it afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8_t> out(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBig32(header, static_cast<uint32_t>(image.width));
  PutBig32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, const TRgbImage& image, std::string* error) {
  const std::vector<uint8_t> png = EncodePng(image);
  std::string why;
  if (png.empty()) {
    why = Quoted(path) + ": the picture could not be compressed";
  } else if (WriteOutputFile(path, png.data(), png.size(), why)) {
    return true;
  }
  if (error) *error = why;
  return false;
}

// The image stays untouched until the data has inflated to the right size; a bad filter or palette
// index found later returns false with the image already partly overwritten.
bool ReadPng(const std::string& path, TRgbImage& image) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (in.size() < 8 || std::memcmp(in.data(), kSignature, 8) != 0) return false;
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colourType = 0, interlace = 0;
  std::vector<uint8_t> packed, palette;
  // A chunk takes 12 bytes besides its data: length, type and checksum. A 13-byte IHDR at 8 puts
  // the next chunk at 33.
  for (size_t pos = 8; pos + 12 <= in.size();) {
    const uint32_t length = GetBig32(&in[pos]);
    if (pos + 12 + length > in.size()) return false;
    const char* type = reinterpret_cast<const char*>(&in[pos + 4]);
    const uint8_t* data = &in[pos + 8];
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      width = GetBig32(data);
      height = GetBig32(data + 4);
      depth = data[8];
      colourType = data[9];
      interlace = data[12];
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      palette.assign(data, data + length);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // Several IDAT chunks form one zlib stream, so they are joined before inflating.
      packed.insert(packed.end(), data, data + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    pos += 12 + length;
  }
  int channels;
  switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 6: channels = 4; break;
    default: return false;
  }
  // Without an IHDR the depth is still 0, so such a file ends here too.
  if (depth != 8 || interlace != 0 || width == 0 || height == 0 || width > 16384 || height > 16384)
    return false;
  const size_t stride = static_cast<size_t>(width) * channels;
  // Each line is a filter byte and then its pixels: 16 bytes for 5 RGB pixels.
  std::vector<uint8_t> raw(height * (stride + 1));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return false;
  // The line above the first one counts as zeros.
  std::vector<uint8_t> previous(stride, 0), row(stride);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* line = &raw[y * (stride + 1) + 1];
    for (size_t i = 0; i < stride; ++i) {
      // The same channel one pixel to the left, already decoded; the first pixel has zero there.
      const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<size_t>(channels) ? previous[i - channels] : 0;
      int predictor;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = Paeth(a, b, c); break;
        default: return false;
      }
      // The sum wraps at 256: 200 + 100 gives 44.
      row[i] = static_cast<uint8_t>(line[i] + predictor);
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* px = &row[x * channels];
      uint32_t rgb;
      if (colourType == 3) {
        // Index 5 needs palette bytes 15 to 17.
        if (3u * px[0] + 2 >= palette.size()) return false;
        const uint8_t* entry = &palette[3u * px[0]];
        rgb = static_cast<uint32_t>(entry[0]) << 16 | entry[1] << 8 | entry[2];
      } else if (colourType == 0) {
        rgb = static_cast<uint32_t>(px[0]) * 0x010101u;
      } else {
        // The alpha byte of an RGBA pixel is dropped.
        rgb = static_cast<uint32_t>(px[0]) << 16 | px[1] << 8 | px[2];
      }
      image.pixels[static_cast<size_t>(y) * width + x] = rgb;
    }
    previous.swap(row);
  }
  return true;
}
