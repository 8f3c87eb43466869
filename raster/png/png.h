// PNG files of 24-bit pictures: the window panel's and the DOS screen's images, for the tools and the
// tests. Written as 8-bit RGB; read back in the common 8-bit forms (also other programs' captures).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TRgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool operator==(const TRgbImage&) const = default;
};

// 8-bit RGB written; 8-bit RGB, RGBA, grey and palette read, not interlaced. False when the file
// could not be written (error says why; an existing file is left as it was, see files/output_file.h)
// or read, or is not such a picture.
std::vector<uint8_t> EncodePng(const TRgbImage& image);  // empty when it could not be compressed
bool WritePng(const std::string& path, const TRgbImage& image, std::string* error = nullptr);
bool ReadPng(const std::string& path, TRgbImage& image);
