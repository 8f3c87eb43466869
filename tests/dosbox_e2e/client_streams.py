#!/usr/bin/env python3
"""Byte streams shaped like those of real LCD host software, on the default 20 x 4 panel: each
client sends a short set-up, then one update after another (the updates of a few seconds of a
host that redraws as fast as the line lets it, as it does after a pause). Every update ends with
FE 7, so that a measurement can count the updates the program has consumed by the replies.

    client_streams.py OUT-DIR [--bytes N]    writes CLIENT.bin for every client (about N bytes)

The host tests of the repaint (tests/glimrd) and the throughput measurement in DOSBox
(throughput.py --client) use them.
"""
import argparse
import os
import sys

FE = b"\xfe"
REPLY = FE + b"7"
COLUMNS, ROWS = 20, 4


def cmd(letter, *args):
    return FE + letter.encode() + bytes(args)


def define(slot, rows):
    return cmd("N", slot, *rows)


def goto(col, row):
    return cmd("G", col, row)


def line(row, data):
    data = bytes(data)[:COLUMNS]
    return goto(1, row) + data + b" " * (COLUMNS - len(data))


# Segments of a large digit, as big-number clients define them: eight glyphs, sent again with
# every update although they never change.
BIG_SEGMENTS = [
    [0x1F, 0x1F, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00],  # top bar
    [0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F],  # bottom bar
    [0x1F, 0x1F, 0x1F, 0x00, 0x00, 0x1F, 0x1F, 0x1F],  # top and bottom
    [0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F],  # full
    [0x01, 0x03, 0x07, 0x0F, 0x1F, 0x1F, 0x1F, 0x1F],  # rounded corners
    [0x10, 0x18, 0x1C, 0x1E, 0x1F, 0x1F, 0x1F, 0x1F],
    [0x1F, 0x1F, 0x1F, 0x1F, 0x0F, 0x07, 0x03, 0x01],
    [0x1F, 0x1F, 0x1F, 0x1F, 0x1E, 0x1C, 0x18, 0x10],
]
# Each digit three cells wide on the top two rows (the lower two rows show the date).
BIG_DIGITS = {
    "0": ([4, 0, 5], [6, 1, 7]), "1": ([0, 3, 32], [1, 3, 1]), "2": ([2, 2, 5], [6, 1, 1]),
    "3": ([0, 2, 5], [1, 1, 7]), "4": ([3, 1, 3], [32, 32, 3]), "5": ([3, 2, 2], [1, 1, 7]),
    "6": ([4, 2, 2], [6, 1, 7]), "7": ([0, 0, 3], [32, 32, 3]), "8": ([4, 2, 5], [6, 1, 7]),
    "9": ([4, 2, 5], [1, 1, 7]),
}
# Bar pieces 1 to 5 dots wide, and a tick mark.
BAR_PIECES = [[(0x1F << (5 - w)) & 0x1F] * 8 for w in range(1, 6)] + [
    [0x00, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00],
    [0x00, 0x00, 0x0E, 0x0E, 0x0E, 0x0E, 0x00, 0x00],
    [0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F],
]


def clock_big(n):
    """A clock in large digits of its own glyphs: the eight segments, then every row."""
    seconds = 12 * 3600 + 34 * 60 + n
    hhmm = "%02d%02d" % (seconds // 3600 % 24, seconds // 60 % 60)
    top, bottom = bytearray(), bytearray()
    for i, d in enumerate(hhmm):
        t, b = BIG_DIGITS[d]
        top += bytes(t) + b" "
        bottom += bytes(b) + b" "
        if i == 1:
            top += b"\xa5 " if n % 2 == 0 else b"  "
            bottom += b"\xa5 " if n % 2 == 0 else b"  "
    u = b"".join(define(s, rows) for s, rows in enumerate(BIG_SEGMENTS))
    u += line(1, top) + line(2, bottom)
    u += line(3, (":%02d  Thu 24 Dec" % (seconds % 60)).encode())
    u += line(4, b"  up 3 days 4:%02d" % (n % 60))
    return u + REPLY


def clock_module(n):
    """A clock in the module's own large digits: the preset set, then each digit."""
    seconds = 8 * 3600 + 59 * 60 + n
    hhmm = "%02d%02d" % (seconds // 3600 % 24, seconds // 60 % 60)
    u = cmd("n")
    for i, d in enumerate(hhmm):
        u += cmd("#", 1 + 4 * i + (2 if i > 1 else 0), int(d))
    u += goto(9, 2) + (b"\xa5" if n % 2 == 0 else b" ") + goto(9, 3) + (b"\xa5" if n % 2 == 0 else b" ")
    u += goto(19, 4) + b"%02d" % (seconds % 60)
    return u + REPLY


def status_bars(n):
    """A status screen: the bar pieces defined with every update, then a labelled bar per row."""
    u = b"".join(define(s, rows) for s, rows in enumerate(BAR_PIECES))
    for row, label in enumerate([b"CPU", b"MEM", b"NET", b"DSK"], start=1):
        percent = (n * (7 + 13 * row) + 31 * row) % 101
        dots = percent * 60 // 100  # 12 cells of 5 dots
        bar = b"\xff" * (dots // 5) + (bytes([dots % 5 - 1]) if dots % 5 else b"")
        u += line(row, label + b" " + bar.ljust(12, b" ") + b"%3d%%" % percent)
    return u + REPLY


def glyph_line(n):
    """An animation: all eight glyphs redefined with new dots, a position, a line that shows them."""
    u = bytearray()
    for slot in range(8):
        u += define(slot, [((n * 7 + slot * 3 + r * 5) % 32) for r in range(8)])
    row = 1 + n % ROWS
    u += goto(1, row) + bytes(range(8)) + (" frame %05d" % n).encode()
    return bytes(u) + REPLY


def module_bars(n):
    """A spectrum display in the module's vertical bars, one bar per column."""
    u = cmd("s") if n % 16 == 0 else b""
    for col in range(1, COLUMNS + 1):
        u += cmd("=", col, (n * 3 + col * col) % 33)
    return u + REPLY


def text_pages(n):
    """Pages of text on every row with the block cursor left on, as simple hosts do."""
    u = bytearray()
    for row in range(1, ROWS + 1):
        u += line(row, ("page %3d line %d %c" % (n, row, "abcd"[row - 1])).encode())
    return bytes(u) + REPLY


def icon_animation(n):
    """Animated icons: the cells show the user glyphs once, and each update only redefines two of
    them (no text, so the block cursor, left on, stays where it is)."""
    u = bytearray()
    for k in range(2):
        slot = (2 * n + k) % 8
        u += define(slot, [(0x11 << ((n + r + slot) % 4)) & 0x1F for r in range(8)])
    return bytes(u) + REPLY


def log_scroll(n):
    """A log on a terminal-like display: lines of text that scroll up at the bottom row."""
    return ("%05d link up eth%d" % (n, n % 3)).ljust(COLUMNS).encode()[:COLUMNS] + REPLY


ICON_SCREEN = (goto(1, 1) + b"mail " + bytes([0, 1]) + b" disk " + bytes([2, 3]) + goto(1, 2)
               + b"net  " + bytes([4, 5]) + b" fan  " + bytes([6, 7]) + goto(20, 4))

CLIENTS = {
    # name: (set-up, one update)
    "clock_big": (cmd("T") + cmd("X"), clock_big),
    "clock_module": (cmd("T") + cmd("X") + cmd("n"), clock_module),
    "status_bars": (cmd("T") + cmd("J") + cmd("X"), status_bars),
    "glyph_line": (cmd("T") + cmd("X"), glyph_line),
    "module_bars": (cmd("T") + cmd("X") + cmd("s"), module_bars),
    "text_pages": (cmd("X") + cmd("S"), text_pages),
    "icon_animation": (cmd("X") + cmd("S") + ICON_SCREEN, icon_animation),
    "log_scroll": (cmd("T") + cmd("X") + cmd("Q"), log_scroll),
}


def updates(name, limit, start=0):
    """Updates of a client from update `start` on, up to `limit` bytes; returns the bytes, the
    offset just after each update, and the number of the next update."""
    update = CLIENTS[name][1]
    data, ends, n = bytearray(), [], start
    while True:
        u = update(n)
        if len(data) + len(u) > limit and ends:
            return bytes(data), ends, n
        data += u
        ends.append(len(data))
        n += 1


def stream(name, limit):
    """The set-up, then updates up to about `limit` bytes."""
    data, _, _ = updates(name, limit)
    return CLIENTS[name][0] + data


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--bytes", type=int, default=8000)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for name in CLIENTS:
        with open(os.path.join(a.out, name + ".bin"), "wb") as f:
            f.write(stream(name, a.bytes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
