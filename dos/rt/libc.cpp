// The few library routines g++ emits calls to in a freestanding real-mode image.
#include <cstddef>
#include <cstdint>

#include "dos/machine.h"

// Without this gcc may turn the loops below back into calls of themselves.
#define GLIMR_PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

GLIMR_PLAIN_LOOP void* memset(void* dest, int value, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  while (count--) *d++ = static_cast<unsigned char>(value);
  return dest;
}

GLIMR_PLAIN_LOOP void* memcpy(void* dest, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  while (count--) *d++ = *s++;
  return dest;
}

GLIMR_PLAIN_LOOP void* memmove(void* dest, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (count--) *d++ = *s++;
  } else {
    while (count--) d[count] = s[count];
  }
  return dest;
}

GLIMR_PLAIN_LOOP int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; count; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

GLIMR_PLAIN_LOOP size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A pure virtual call is a program fault; end with a code no regular way out uses.
void __cxa_pure_virtual() { ExitProgram(0xFF); }

// Static objects are never destroyed: the program ends through DOS.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

}  // extern "C"

// Only reached through a virtual destructor's deleting variant; nothing is ever allocated.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
