#!/usr/bin/env python3
"""Throughput of glimrd.com in DOSBox: a host streams glyph definitions and text at 19200 baud
without pause, as real host software does (every definition redraws the panel). Prints figures;
this is a measurement, not a test.

    throughput.py GLIMRD.COM GLIMRD-MODEL [--cycles 3000] [--seconds 20] [--glyphs-per-unit 1]
                  [--text-per-unit 1] [--client NAME]

The stream is made of units: glyph definitions (FE N slot + 8 rows), groups of 14 text bytes and
FE 7; or, with --client, the updates of one of the real-client-like hosts of client_streams.py
(after its set-up).
First a burst that the 4096-byte ring holds whole: the time until its last reply is the program's
own sustained rate (bytes consumed per second), limited by the line only if the program is faster.
Then a continuous stream for --seconds: lost bytes show as missing replies and as a final screen
that differs from the PC model's image of the same stream.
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
import client_streams  # noqa: E402
os.environ.setdefault("GLIMR_DOS_TITLE", "")  # the help text, which is not measured here
import glimrd_e2e as e2e  # noqa: E402

LINE_RATE = 19200 / 10  # bytes per second of an 8N1 line at 19200 baud
REPLY = b"\xfe\x37"


def unit(n, glyphs, text_groups):
    u = bytearray()
    for g in range(glyphs):
        slot = (n + g) % 8
        rows = [((n * 7 + g * 3 + r * 5) % 32) for r in range(8)]
        u += b"\xfeN" + bytes([slot] + rows)
    # Text that also shows user glyphs 0..7, so the redraws have something to change.
    for t in range(text_groups):
        m = n + t
        u += bytes([m % 8]) + ("%05d " % n).encode() + bytes([(m + 3) % 8]) + b"glimr" + bytes([(m + 5) % 8])
    u += b"\xfe\x37"
    return bytes(u)


def make_stream(limit, glyphs, text_groups, start=0):
    """Units up to `limit` bytes; returns the stream and the offset just after each unit."""
    stream, ends, n = bytearray(), [], start
    while True:
        u = unit(n, glyphs, text_groups)
        if len(stream) + len(u) > limit:
            return bytes(stream), ends, n
        stream += u
        ends.append(len(stream))
        n += 1


def send_and_count(box, stream, expected, quiet=8):
    """Sends the stream; waits for `expected` replies or until none came for `quiet` seconds.
    Returns the send time and the arrival time of each reply."""
    box.server.take()
    with box.server.lock:
        box.server.arrivals.clear()
        base = box.server.total
    t0 = time.time()
    box.server.send(stream)
    last, last_change = -1, time.time()
    while True:
        with box.server.lock:
            count = box.server.total - base
        if count != last:
            last, last_change = count, time.time()
        if count >= expected or time.time() - last_change > quiet:
            break
        time.sleep(0.1)
    with box.server.lock:
        arrivals = [(t, total - base) for t, total in box.server.arrivals]
    times = []
    for t, total in arrivals:
        while len(times) < total:
            times.append(t)
    return t0, times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("com")
    ap.add_argument("model")
    ap.add_argument("--cycles", type=int, default=3000)
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--glyphs-per-unit", type=int, default=1)
    ap.add_argument("--text-per-unit", type=int, default=1, help="groups of 14 text bytes")
    ap.add_argument("--client", choices=sorted(client_streams.CLIENTS))
    a = ap.parse_args()

    if a.client:
        clean = b"\xfeT" + b"\xfeX" + client_streams.CLIENTS[a.client][0]
        burst, burst_ends, n = client_streams.updates(a.client, 4000)
        stream, ends, _ = client_streams.updates(a.client, int(a.seconds * LINE_RATE), n)
        # The block cursor off at the end, so that the final screen does not depend on the blink.
        stream += b"\xfeT" + REPLY
        ends.append(len(stream))
    else:
        clean = b"\xfeT" + b"\xfeX"  # block cursor off, clean display
        # A burst the ring holds whole: the time to consume it is the program's own rate.
        burst, burst_ends, n = make_stream(4000, a.glyphs_per_unit, a.text_per_unit)
        # Then a continuous stream for the given time on the line.
        stream, ends, _ = make_stream(int(a.seconds * LINE_RATE), a.glyphs_per_unit, a.text_per_unit, n)

    work = tempfile.mkdtemp(prefix="glimrd-throughput-")
    files = []
    for name, data in (("clean", clean + REPLY), ("burst", burst), ("stream", stream)):
        files.append(os.path.join(work, name + ".bin"))
        with open(files[-1], "wb") as f:
            f.write(data)
    r = subprocess.run([a.model, "run", os.path.join(work, "model")] + files, capture_output=True,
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
        send_and_count(box, clean + REPLY, 1)
        b0, burst_times = send_and_count(box, burst, len(burst_ends))
        s0, times = send_and_count(box, stream, len(ends))
        # The screen once the program has caught up: a capture taken before its last idle pass
        # (the underline is drawn there) is taken again.
        for _ in range(3):
            shot = box.capture()
            diff = differing_pixels(shot, os.path.join(work, "model-3.png"))
            if diff == 0:
                break
            time.sleep(1)
    finally:
        box.close()
    if diff == 0:
        shutil.rmtree(box.work, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

    size = len(burst_ends[:1]) and burst_ends[0]
    if a.client:
        print("cycles=fixed %d; client %s, updates of about %d bytes" % (a.cycles, a.client, size))
    else:
        print("cycles=fixed %d; units of %d bytes: %d glyph definition(s), %d text bytes, FE 7"
              % (a.cycles, size, a.glyphs_per_unit, 14 * a.text_per_unit))
    if len(burst_times) == len(burst_ends):
        took = burst_times[-1] - b0
        rate = burst_ends[-1] / took
        print("burst of %d bytes (fits the ring): consumed in %.2f s: %.0f bytes/s%s"
              % (burst_ends[-1], took, rate,
                 " (the line's pace: the program is faster)" if rate > 0.95 * LINE_RATE else ""))
    else:
        print("burst: %d of %d replies (bytes lost although the ring holds them all)"
              % (len(burst_times), len(burst_ends)))
    print("continuous stream of %d bytes (%.1f s at %.0f bytes/s): %d of %d replies"
          % (ends[-1], ends[-1] / LINE_RATE, LINE_RATE, len(times), len(ends)))
    if len(times) == len(ends):
        print("  consumed %.1f s after the first byte was sent: %.0f bytes/s"
              % (times[-1] - s0, ends[-1] / (times[-1] - s0)))
    print("  final screen: %s" % ("equals the model's" if diff == 0 else "%d pixels differ (%s, %s)"
                                  % (diff, shot, os.path.join(work, "model-3.png"))))
    if len(times) == len(ends) and diff == 0:
        print("  bytes lost: 0")
    else:
        print("  bytes lost: yes; %d units without their reply" % (len(ends) - len(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
