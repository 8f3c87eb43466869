#!/usr/bin/env python3
"""Throughput of glimrd.com in DOSBox: a host streams glyph definitions and text at 19200 baud
without pause, as real host software does (every definition redraws the panel). Prints figures;
this is a measurement, not a test.

    throughput.py GLIMRD.COM GLIMRD-MODEL [--cycles 3000] [--seconds 20] [--glyphs-per-unit 1]

The stream is made of units: glyph definitions (FE N slot + 8 rows), 18 text bytes and FE 7.
Every unit's reply 5 marks the moment the program has consumed it, which gives the sustained
rate (bytes consumed per second, over the whole stream and over its second half, when the ring
is in its steady state). Lost bytes show as missing replies and as a final screen that differs
from the PC model's image of the same stream.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_session import DosBox, differing_pixels  # noqa: E402
import glimrd_e2e as e2e  # noqa: E402

LINE_RATE = 19200 / 10  # bytes per second of an 8N1 line at 19200 baud


def unit(n, glyphs):
    u = bytearray()
    for g in range(glyphs):
        slot = (n + g) % 8
        rows = [((n * 7 + g * 3 + r * 5) % 32) for r in range(8)]
        u += b"\xfeN" + bytes([slot] + rows)
    # Text that also shows user glyphs 0..7, so the redraws have something to change.
    u += bytes([n % 8]) + ("%05d " % n).encode() + bytes([(n + 3) % 8]) + b"glimr" + bytes([(n + 5) % 8])
    u += b"\xfe\x37"
    return bytes(u)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("com")
    ap.add_argument("model")
    ap.add_argument("--cycles", type=int, default=3000)
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--glyphs-per-unit", type=int, default=1)
    a = ap.parse_args()

    first = b"\xfeT" + b"\xfeX"  # block cursor off, clean display
    units = []
    size = len(first)
    n = 0
    while size < a.seconds * LINE_RATE:
        units.append(unit(n, a.glyphs_per_unit))
        size += len(units[-1])
        n += 1
    stream = first + b"".join(units)
    ends = []  # stream offset just after each unit's reply command
    offset = len(first)
    for u in units:
        offset += len(u)
        ends.append(offset)

    work = tempfile.mkdtemp(prefix="glimrd-throughput-")
    path = os.path.join(work, "stream.bin")
    with open(path, "wb") as f:
        f.write(stream)
    r = subprocess.run([a.model, "run", os.path.join(work, "model"), path], capture_output=True,
                       text=True)
    if r.returncode != 0:
        print("glimrd-model failed: " + r.stderr)
        return 1

    # The work folders are kept when the screens differ, to look at them.
    box = DosBox(a.com, line="transparent", cycles=a.cycles, keep=True)
    diff = None
    try:
        box.server.wait_connected()
        e2e.wait_menu(box, a.model)
        e2e.start_run(box)
        box.server.take()
        with box.server.lock:
            box.server.arrivals.clear()
            base = box.server.total
        t0 = time.time()
        box.server.send(stream)
        # Wait until every reply came, or until replies stop coming.
        last, last_change = -1, time.time()
        while True:
            with box.server.lock:
                count = box.server.total - base
            if count != last:
                last, last_change = count, time.time()
            if count >= len(units) or time.time() - last_change > 8:
                break
            time.sleep(0.2)
        with box.server.lock:
            arrivals = [(t, total - base) for t, total in box.server.arrivals]
        replies = last
        # The time the k-th reply arrived.
        times = []
        for t, total in arrivals:
            while len(times) < total:
                times.append(t)
        shot = box.capture()
        diff = differing_pixels(shot, os.path.join(work, "model-1.png"))
    finally:
        box.close()
    if diff == 0:
        shutil.rmtree(box.work, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

    print("cycles=fixed %d, stream %d bytes in %d units of %d bytes (%d glyph definition%s each)"
          % (a.cycles, len(stream), len(units), len(units[0]), a.glyphs_per_unit,
             "" if a.glyphs_per_unit == 1 else "s"))
    print("replies: %d of %d" % (replies, len(units)))
    if times:
        k = len(times) - 1
        overall = ends[k] / (times[k] - t0)
        half = len(times) // 2
        steady = (ends[k] - ends[half]) / (times[k] - times[half]) if k > half else float("nan")
        print("sustained rate: %.0f bytes/s over the stream, %.0f bytes/s over its second half "
              "(line: %.0f bytes/s)" % (overall, steady, LINE_RATE))
        print("stream consumed %.1f s after the first byte was sent (%.1f s on the line)"
              % (times[k] - t0, len(stream) / LINE_RATE))
    print("final screen: %s" % ("equals the model's" if diff == 0 else "%d pixels differ (%s, %s)"
                                % (diff, shot, os.path.join(work, "model-1.png"))))
    lost = len(units) - replies
    print("bytes lost: %s" % ("0" if lost == 0 and diff == 0 else
                              "at least %d (units without their reply)" % max(lost, 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
