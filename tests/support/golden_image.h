// The golden-image rule of both picture tests: a missing reference is written and the test fails (a
// person looks at it before committing it); a differing picture is written as NAME-ACTUAL.png beside
// the reference and the test fails; a matching one removes a stale NAME-ACTUAL.png.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "raster/png/png.h"

namespace glimr_test {

inline void ExpectMatchesReference(const std::string& dir, const std::string& name, const TRgbImage& image) {
  const std::string reference = dir + "/" + name + ".png";
  const std::string actual = dir + "/" + name + "-ACTUAL.png";
  if (!std::ifstream(reference).good()) {
    ASSERT_TRUE(WritePng(reference, image));
    FAIL() << "no reference: wrote " << reference << "; look at it before committing it";
  }
  TRgbImage expected;
  ASSERT_TRUE(ReadPng(reference, expected)) << reference;
  int differing = 0;
  int firstX = -1, firstY = -1;
  const bool sameSize = expected.width == image.width && expected.height == image.height;
  if (sameSize) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.At(x, y) != expected.At(x, y) && differing++ == 0) {
          firstX = x;
          firstY = y;
        }
  }
  if (!sameSize || differing > 0) {
    ASSERT_TRUE(WritePng(actual, image));
    FAIL() << name << ": " << differing << " pixels differ, first at " << firstX << "," << firstY << " (size "
           << image.width << "x" << image.height << "); wrote " << actual;
  }
  std::remove(actual.c_str());
}

}  // namespace glimr_test
