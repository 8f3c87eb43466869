#!/usr/bin/env python3
"""bench_displays.py REPLAY [COUNT] [LINK]: figures, not a test. COUNT displays (default 1000) alive at once in
one Python process, each on its own LINK (pty, tcp or none; default pty): all started, then each asked
(a feed, its rows, a wait_text, its status), then all closed one after another, as a suite's teardown does.

Prints the time of each phase, the process's peak memory, and the displays' memory together while all ran.

    python3 python/bench_displays.py build/tools/replay/glimr-replay 1000 tcp
"""
import os
import resource
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import glimr  # noqa: E402


def proportional_kib(pid):
    """The display's share of memory (its own pages, and a share of those it shares with the others)."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    replay = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    link = sys.argv[3] if len(sys.argv) > 3 else "pty"
    displays = []
    began = time.monotonic()
    try:
        for _ in range(count):
            displays.append(glimr.Display(size="20x4", program=replay, link=None if link == "none" else link))
        started = time.monotonic()
        for n, display in enumerate(displays):
            display.feed(b"Display %d" % n)
            assert display.row(1).startswith("Display %d" % n)
            display.wait_text("^Display %d" % n, 5)
            display.status()
        asked = time.monotonic()
        together = sum(proportional_kib(d._channel.child.pid) for d in displays)
    finally:
        closing = time.monotonic()
        for display in displays:
            display.close()
    closed = time.monotonic()
    own = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%d displays on %s links, one process (%s)" % (count, link, replay))
    print("  started: %.2f s (%.2f ms each)" % (started - began, (started - began) * 1e3 / count))
    print("  asked (feed, row, wait_text, status): %.2f s (%.3f ms each)" % (asked - started,
                                                                          (asked - started) * 1e3 / count))
    print("  closed: %.2f s (%.2f ms each)" % (closed - closing, (closed - closing) * 1e3 / count))
    print("  total: %.2f s" % (closed - began))
    print("  peak memory: this process %.1f MiB; the displays while all ran %.0f MiB together (%.2f MiB each, "
          "proportional set size)" % (own / 1024, together / 1024, together / 1024 / count))


if __name__ == "__main__":
    main()
