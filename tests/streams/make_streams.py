#!/usr/bin/env python3
"""Writes the recorded byte streams that the replay test runs, and cases.txt with each one's options.

Run from anywhere: python3 tests/streams/make_streams.py. Expected dumps are not written here; see
tests/README.md for how they are made and checked.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CMD = 0xFE


def cmd(letter, *args):
    return bytes([CMD, ord(letter)] + list(args))


def text(s):
    return s.encode('latin-1')


def line(n, start='a'):
    """n characters a, b, c, ... so every cell shows where it came from."""
    return bytes(ord(start) + i % 26 for i in range(n))


STREAMS = []


def stream(name, size, data, ticks=0, trace=False, options=''):
    STREAMS.append((name, size, ticks, trace, bytes(data), options))


def ext(byte, *args):
    """A command whose byte has no letter (the extended set's 0x99, 0xC0)."""
    return bytes([CMD, byte] + list(args))


FF = bytes([0x0C])


# Text and the row order, lineWrap clear then set, on several geometries.
stream('text_20x4', '20x4',
       line(20, 'A') + line(20, 'a') + line(20, '0') + line(20, 'K') + text('wrapped to row 1'))
stream('text_20x4_wrap', '20x4', cmd('C') + line(85, 'a'))
stream('text_16x2', '16x2',
       line(17, 'A') + cmd('G', 1, 2) + line(16, 'a') + text('Z')
       + cmd('C') + cmd('G', 16, 1) + text('12') + cmd('G', 16, 2) + text('34'))
stream('text_40x4_wrap', '40x4', cmd('C') + line(165, 'a') + bytes([0x0D, 0x0A, 0x08, 0x00, 0x7F, 0xFF]))
stream('text_40x2', '40x2', line(41, 'A') + cmd('C') + cmd('G', 40, 2) + text('xy'))

# Scrolling: only the visible columns move, the last row becomes spaces.
stream('scroll_20x4', '20x4',
       cmd('Q') + line(80, 'a') + text('!') + cmd('C') + cmd('G', 20, 4) + text('?next')
       + cmd('G', 20, 3) + text('no scroll from row 3'))
stream('scroll_16x2', '16x2', cmd('Q') + line(16, 'A') + cmd('G', 1, 2) + line(17, 'a') + line(16, '0'))
stream('scroll_40x4', '40x4', cmd('Q') + cmd('C') + line(170, 'A'))

# Every command's framing, unassigned bytes, arguments equal to the opener, motions.
stream('commands', '20x4',
       text('ab') + bytes([CMD, CMD]) + text('c')                 # 254 254 dropped, then text
       + cmd('G', 1, 3) + text('gone') + cmd('X') + text('after X')
       + bytes([CMD]) + text('G') + bytes([5]) + bytes([2]) + text('G5,2')
       + cmd('G', 0, 3) + text('x') + cmd('G', 21, 9) + text('y')
       + bytes([CMD, 0x00, CMD, 0x41, CMD, 0x80, CMD, 0xFF]) + text('z')  # unassigned
       + cmd('7') + cmd('J') + cmd('S') + cmd('T') + cmd('K') + cmd('J')
       + cmd('G', 20, 2) + cmd('M') + text('M') + cmd('L') + cmd('L') + text('L')
       + cmd('H') + cmd('L') + text('back') + cmd('D') + cmd('C') + cmd('R') + cmd('Q') + cmd('R')
       + cmd('P', CMD) + cmd('7')
       + cmd('F') + cmd('G', 3, 4) + cmd('B'))  # B waits for its byte at the end

# Bar graphs and large digits with each preset set.
stream('bars_20x4', '20x4',
       cmd('h') + cmd('|', 1, 2, 0, 12) + cmd('|', 10, 3, 1, 7) + cmd('|', 25, 1, 0, 10)
       + cmd('|', 0, 1, 1, 40) + cmd('|', 3, 1, 0) + bytes([0x41]) + cmd('|', 20, 4, 9, 3)
       + cmd('s') + cmd('=', 3, 12) + cmd('=', 5, 32) + cmd('=', 7, 0) + cmd('=', 8, 200)
       + cmd('=', 9, 100) + cmd('=', 11, 31) + cmd('=', 0, 25)
       + cmd('v') + cmd('=', 20, 12))
stream('bars_16x2', '16x2',
       cmd('v') + cmd('=', 16, 9) + cmd('=', 2, 5) + cmd('=', 3, 16) + cmd('h')
       + cmd('|', 5, 2, 0, 23) + cmd('|', 4, 3, 1, 9) + cmd('#', 1, 3) + text('#'))
stream('digits_20x4', '20x4',
       cmd('#', 1, 0) + cmd('#', 4, 1) + cmd('#', 7, 2) + cmd('#', 10, 3) + cmd('#', 13, 4)
       + cmd('#', 19, 8) + cmd('h') + cmd('n'))
stream('digits_40x4', '40x4',
       b''.join(cmd('#', 1 + 3 * d, d) for d in range(10)) + cmd('#', 31, 15) + cmd('#', 34, 25)
       + cmd('#', 0, 9) + cmd('#', 41, 7))

# User glyph definitions, a bad slot, rows with high bits set, cells already showing the codes.
stream('glyphs', '20x4',
       bytes(range(8)) + cmd('s') + cmd('N', 2, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00)
       + cmd('N', 9, 1, 2, 3, 4, 5, 6, 7, 8) + text('t')
       + cmd('N', 0, CMD, 0xFF, 0xE0, 0x15, 0x0A, 0x15, 0x0A, 0x1F)
       + cmd('N', 7, 0x10, 0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08) + cmd('N', 3, 1))

# Status commands and replies.
stream('status', '40x4',
       cmd('F') + cmd('W') + cmd('P', 5) + cmd('7') + text('s') + cmd('B', 0x41) + cmd('V')
       + cmd('P', 255) + cmd('7') + cmd('P', 0) + cmd('P', 42), ticks=3)

stream('empty', '20x4', b'', ticks=1)

# The decoded trace of every command, an unassigned one and one left incomplete.
stream('trace', '20x4',
       text('A') + bytes([0x0D]) + cmd('#', 19, 8) + cmd('7') + cmd('=', 3, 12) + cmd('B', 0) + cmd('C') + cmd('D')
       + cmd('F') + cmd('G', 5, 2) + cmd('H') + cmd('J') + cmd('K') + cmd('L') + cmd('M')
       + cmd('N', 2, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00) + cmd('P', CMD) + cmd('Q') + cmd('R')
       + cmd('S') + cmd('T') + cmd('V') + cmd('W') + cmd('X') + cmd('h') + cmd('n') + cmd('s') + cmd('v')
       + cmd('|', 3, 1, 0, 0x41) + cmd('|', 10, 3, 7, 7) + bytes([CMD, CMD]) + bytes([CMD, 0x41])
       + cmd('N', 1, 2), trace=True)


# Captures of host software configured for the later modules of the family, as they talk at start, while
# running and at the end. Each runs once in the default mode (unknown bytes become glyphs, as on the module)
# and once in the extended mode, where the panel must be clean (check_clean_panel.py).
# A status client: asks for version and serial number, sets brightness and two numbered outputs,
# sets the keypad up, writes two screens, dims the backlight at the end.
STATUS_CLIENT = (cmd('6') + cmd('5') + cmd('X') + ext(0x99, 200) + cmd('P', 140)
                 + cmd('V', 1) + cmd('W', 2) + cmd('O') + cmd('U', 8) + cmd('~', 0)
                 + cmd('G', 1, 1) + text('Host: lab-pc') + cmd('G', 1, 2) + text('Load: 0.42')
                 + cmd('&') + cmd('&') + cmd('G', 1, 3) + text('Mem: 61%') + cmd('W', 1)
                 + cmd('X') + cmd('G', 1, 1) + text('Menu') + cmd('G', 2, 2) + text('>Options')
                 + cmd('&') + cmd('E') + ext(0x99, 0))
stream('client_status_default', '20x4', STATUS_CLIENT)
stream('client_status_extended', '20x4', STATUS_CLIENT, options='--extended --outputs 4')
# An LCD daemon: form feed at start and at the end, PWM and numbered outputs, version and serial.
DAEMON = (FF + cmd('6') + cmd('5') + cmd('K') + cmd('T') + cmd('D') + cmd('R') + ext(0xC0, 1, 128)
          + cmd('W', 3) + ext(0x99, 255) + cmd('G', 1, 1) + text('Daemon 1.2') + cmd('G', 1, 2)
          + text('Uptime 3d 4h') + ext(0xC0, 2, 64) + cmd('V', 3) + cmd('A') + cmd('G', 1, 2)
          + text('Bye') + FF)
stream('client_daemon_default', '20x4', DAEMON)
stream('client_daemon_extended', '20x4', DAEMON, options='--extended --outputs 8')
# An older host: clears with the form feed and sends FE 56 without a number before it.
OLDER = FF + text('Old host') + cmd('V') + FF + text('Cleared') + cmd('W') + FF + text('Again')
stream('client_older_default', '16x2', OLDER)
stream('client_older_extended', '16x2', OLDER, options='--extended')

# What real host software sends beyond the standard set, each in the set that does not take it and in the
# options that do, with the trace: a host that clears with a form feed at start and exit; numbered outputs
# (FE 56 01, FE 57 02) and PWM; numbers outside the range (an exit sequence FE 56 0C, FE 57 00, FE C0 09 01);
# a type check (FE 37) answered with --type-code.
FORM_FEED_HOST = FF + text('Old text') + cmd('G', 1, 2) + text('row 2') + FF + text('Status: ok') + FF
stream('host_form_feed_default', '20x4', FORM_FEED_HOST, trace=True)
stream('host_form_feed_extended', '20x4', FORM_FEED_HOST, trace=True, options='--extended')
NUMBERED_HOST = (cmd('V', 1) + cmd('W', 2) + ext(0xC0, 1, 128) + text('Out') + cmd('V', 2)
                 + cmd('V', 0x0C) + cmd('W', 0) + ext(0xC0, 9, 1) + text('End'))
stream('host_outputs_default', '20x4', NUMBERED_HOST, trace=True)
stream('host_outputs_extended', '20x4', NUMBERED_HOST, trace=True, options='--extended --outputs 2')
TYPE_CHECK_HOST = cmd('7') + cmd('6') + cmd('5') + cmd('X') + text('Ready') + cmd('7')
stream('host_type_check_default', '20x4', TYPE_CHECK_HOST, trace=True)
stream('host_type_check_code', '20x4', TYPE_CHECK_HOST, trace=True, options='--type-code 86')
stream('host_type_check_extended', '40x4', TYPE_CHECK_HOST, trace=True, options='--extended --type-code 0')


def main():
    with open(os.path.join(HERE, 'cases.txt'), 'w') as cases:
        for name, size, ticks, trace, data, options in STREAMS:
            with open(os.path.join(HERE, name + '.bin'), 'wb') as f:
                f.write(data)
            cases.write('%s --size %s --ticks %d%s%s\n' % (name, size, ticks, ' --trace' if trace else '',
                                                          ' ' + options if options else ''))


if __name__ == '__main__':
    main()
