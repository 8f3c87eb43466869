/* Byte-to-pixel latency of a window program on a serial line: writes one text byte at a time into
   the host's end of the line and polls the screen (XGetImage) until the cell shows it. Prints the
   percentiles. A figure, not a test.
   usage: pixel_latency HOST_TTY X Y COUNT      (X, Y: the screen position of a pixel inside the
                                                 first cell's first dot; the display cleared, the
                                                 cursor home and off) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: pixel_latency HOST_TTY X Y COUNT\n");
    return 2;
  }
  int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) {
    perror(argv[1]);
    return 2;
  }
  struct termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  int x = atoi(argv[2]), y = atoi(argv[3]), count = atoi(argv[4]);
  Window root = DefaultRootWindow(d);
  double* ms = calloc(count, sizeof *ms);
  int done = 0;
  for (int i = 0; i < count; ++i) {
    /* Home, then a full block (lit dot) or a blank (unlit): the pixel flips each time. */
    unsigned char bytes[3] = {0xFE, 'H', i % 2 ? ' ' : 0xFF};
    XImage* before = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long old = XGetPixel(before, 0, 0);
    XDestroyImage(before);
    double start = Now();
    if (write(fd, bytes, 3) != 3) break;
    for (;;) {
      XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
      unsigned long p = XGetPixel(img, 0, 0);
      XDestroyImage(img);
      double now = Now();
      if (p != old) {
        ms[done++] = now - start;
        break;
      }
      if (now - start > 2000) {
        fprintf(stderr, "no change within 2 s at byte %d\n", i);
        return 1;
      }
    }
    usleep(20000 + (i * 7919) % 30000); /* away from the program's own rhythm */
  }
  qsort(ms, done, sizeof *ms, Compare);
  if (done == 0) return 1;
  printf("byte-to-pixel latency over %d bytes: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", done, ms[done / 2],
         ms[(int)(done * 0.99)], ms[done - 1]);
  return 0;
}
