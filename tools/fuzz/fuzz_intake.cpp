// libFuzzer target on the byte intake (built by scripts/fuzz.sh with clang).
#include <cstdio>
#include <cstdlib>

#include "tools/fuzz/intake_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t failedAt = 0;
  if (!CheckIntakeStream(data, size, &failedAt)) {
    std::fprintf(stderr, "intake invariant broken after byte %zu\n", failedAt);
    std::abort();
  }
  return 0;
}
