#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus into tools/fuzz/corpus: small streams, byte 0 picking the
geometry (0..5: 16x2, 16x4, 20x2, 20x4, 40x2, 40x4), covering text, every command and its edges."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CMD = 0xFE


def cmd(letter, *args):
    return bytes([CMD, ord(letter)] + list(args))


SEEDS = {
    'text_16x2': bytes([0]) + b'x' * 40,
    'text_wrap_16x4': bytes([1]) + cmd('C') + bytes(range(0x20, 0x90)),
    'scroll_20x2': bytes([2]) + cmd('Q') + b'y' * 50 + cmd('C') + b'z' * 45,
    'scroll_40x4': bytes([5]) + cmd('Q') + cmd('C') + b'w' * 200,
    'goto_edges': bytes([3]) + cmd('G', 0, 0) + cmd('G', 20, 4) + b'a' + cmd('G', 255, 255) + cmd('G', 21, 5),
    'goto_40x2': bytes([4]) + cmd('G', 40, 2) + b'ab' + cmd('G', 41, 3),
    'motion': bytes([3]) + cmd('L') * 30 + cmd('M') * 90 + cmd('H') + cmd('L'),
    'motion_16x2': bytes([0]) + cmd('L') * 5 + cmd('M') * 40,
    'digits': bytes([3]) + b''.join(cmd('#', c, d) for c, d in [(0, 0), (18, 8), (19, 9), (20, 1), (21, 25), (255, 17)]),
    'digit_2rows': bytes([4]) + cmd('#', 1, 3),
    'vbar': bytes([3]) + b''.join(cmd('=', c, h) for c, h in [(0, 25), (20, 12), (21, 9), (3, 32), (3, 128), (3, 255), (1, 127)]),
    'vbar_16x2': bytes([0]) + cmd('=', 16, 9) + cmd('=', 17, 9) + cmd('=', 1, 16),
    'hbar': bytes([3]) + b''.join(cmd('|', c, r, d, n) for c, r, d, n in
                                   [(1, 2, 0, 12), (10, 3, 1, 7), (25, 1, 0, 10), (0, 1, 1, 40), (20, 9, 0, 255), (20, 4, 1, 255)]),
    'hbar_40x4': bytes([5]) + cmd('|', 40, 4, 0, 3) + cmd('|', 1, 0, 1, 200),
    'glyph': bytes([3]) + cmd('N', 2, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0) + bytes(range(8)),
    'glyph_bad_slot': bytes([1]) + cmd('N', 9, 1, 2, 3, 4, 5, 6, 7, 8) + b'q',
    'glyph_opener_args': bytes([2]) + cmd('N', CMD, CMD, CMD, CMD, CMD, CMD, CMD, CMD, CMD) + b'r',
    'presets': bytes([3]) + cmd('h') + cmd('n') + cmd('s') + cmd('v'),
    'status': bytes([3]) + cmd('B', 1) + cmd('F') + cmd('P', CMD) + cmd('V') + cmd('W') + cmd('7'),
    'flags': bytes([5]) + cmd('C') + cmd('D') + cmd('J') + cmd('K') + cmd('Q') + cmd('R') + cmd('S') + cmd('T'),
    'clear': bytes([3]) + b'abc' + cmd('X') + b'd',
    'opener_twice': bytes([3]) + bytes([CMD, CMD, CMD, CMD]) + b'e',
    'unassigned': bytes([3]) + b''.join(bytes([CMD, b]) for b in (0, 1, 0x20, 0x41, 0x7F, 0x80, 0xFD, 0xFF)),
    'incomplete_end': bytes([3]) + cmd('|', 3, 1, 0),
    'incomplete_n': bytes([1]) + cmd('N', 1, 2, 3),
    'bar_length_41': bytes([3]) + cmd('|', 3, 1, 0) + b'A',
    'opener_alone': bytes([2, CMD]),
    'geometry_only': bytes([5]),
    'all_bytes': bytes([3]) + bytes(range(256)),
    'all_bytes_40x4': bytes([5]) + bytes(range(255, -1, -1)),
}


def main():
    folder = os.path.join(HERE, 'corpus')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
