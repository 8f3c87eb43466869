#!/usr/bin/env python3
"""check_outputs.py REPLAY DIR: what glimr-replay prints besides the plain dump.

- A recording of a stream (cut into blocks at random, with times) gives the same JSON as the raw stream,
  its geometry taken from the header; --size still wins over the header.
- --text on every geometry: one line per row, one character per cell, the documented stand-ins.
- An output that cannot be written (standard output, a PNG, a VGA PNG onto a full disk or into a missing
  folder) ends with exit status 2 and a message, never 0.
- The input is read as it comes: a stream of several MB through both panels keeps memory small (the DOS
  screen keeps no log of its port writes).
"""
import json
import os
import random
import resource
import subprocess
import sys
import tempfile

CASES = [('text_16x2', '16x2'), ('text_40x4_wrap', '40x4'), ('glyphs', '20x4'), ('bars_16x2', '16x2'),
         ('trace', '20x4'), ('digits_40x4', '40x4')]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAILED:', what)


def run(args, data=None, stdout=subprocess.PIPE):
    return subprocess.run(args, input=data, stdout=stdout, stderr=subprocess.PIPE)


def recording(data, size, rng):
    lines = ['glimr-recording 1 size=%s baud=19200' % size]
    t, i = 0, 0
    while i < len(data):
        n = rng.randint(1, 40)
        lines.append(' '.join([str(t)] + ['%02X' % b for b in data[i:i + n]]))
        i += n
        t += rng.randint(0, 120)
    return ('\n'.join(lines) + '\n').encode()


def check_recordings(replay, folder, tmp):
    rng = random.Random(10)
    for name, size in CASES:
        data = open(os.path.join(folder, name + '.bin'), 'rb').read()
        path = os.path.join(tmp, name + '.rec')
        with open(path, 'wb') as f:
            f.write(recording(data, size, rng))
        raw = run([replay, '--size', size, os.path.join(folder, name + '.bin')])
        rec = run([replay, path])
        check(raw.returncode == 0 and rec.returncode == 0 and raw.stdout == rec.stdout,
              'recording of %s gives the raw stream\'s JSON (%r)' % (name, rec.stderr))
    # --size wins over the header; --raw takes the header as text.
    path = os.path.join(tmp, 'header.rec')
    with open(path, 'wb') as f:
        f.write(b'glimr-recording 1 size=16x2 baud=9600\n0 41\n')
    forced = run([replay, '--size', '40x4', '--text', path])
    check(forced.stdout.splitlines()[0] == b'A' + b' ' * 39, '--size over the header: %r' % forced.stdout)
    raw = run([replay, '--raw', '--text', path])
    check(raw.stdout.splitlines()[0] == b'glimr-recording 1 si', '--raw reads the header as text: %r' % raw.stdout)
    # The trace of a recording carries the block times.
    traced = run([replay, '--trace', '--text', os.path.join(tmp, 'text_16x2.rec')])
    check(traced.stdout.startswith(b'0 0ms '), 'trace lines of a recording carry times: %r' % traced.stdout[:40])
    # A new host began where the recording says so: the old host's half command is dropped, as the window
    # dropped it, so the new host's text is not taken as its argument.
    path = os.path.join(tmp, 'hosts.rec')
    with open(path, 'wb') as f:
        f.write(b'glimr-recording 1 size=20x4 baud=19200\n2095 FE 47 05\n2500 host\n3095 41 42 43 44\n')
    hosts = run([replay, '--trace', '--text', path])
    check(hosts.returncode == 0 and b'\nABCD' + b' ' * 16 + b'\n' in hosts.stdout and
          b'0 warning: a command cut off at a host change: G (set position)' in hosts.stdout and
          b'\n3 2500ms: host change\n3 3095ms 41 42 43 44: text "ABCD"' in hosts.stdout,
          'a host change in a recording drops the half command: %r %r' % (hosts.stdout, hosts.stderr))
    # A recording of an extended run is replayed in the extended set (the form feed clears, FE 57 takes its
    # output number), unless --extended or --outputs are given.
    with open(path, 'wb') as f:
        f.write(b'glimr-recording 1 size=20x4 baud=19200 set=extended outputs=3\n0 78 0C 41 FE 57 02 42\n')
    ext = run([replay, '--text', path])
    check(ext.returncode == 0 and ext.stdout.splitlines()[0] == b'AB' + b' ' * 18,
          'the header\'s command set is taken: %r %r' % (ext.stdout, ext.stderr))
    # A run answered with another type code says so in its header: the replay answers the type query as the
    # run did, unless --type-code is given.
    with open(path, 'wb') as f:
        f.write(b'glimr-recording 1 size=20x4 baud=19200 type=86\n0 FE 37\n')
    for options, replies in (([], [86]), (['--type-code', '5'], [5]), (['--type-code=0'], [0])):
        typed = run([replay] + options + [path])
        check(typed.returncode == 0 and json.loads(typed.stdout)['replies'] == replies,
              'the header\'s type code with %r: %r %r' % (options, typed.stdout[-60:], typed.stderr))
    with open(os.path.join(tmp, 'bad.rec'), 'wb') as f:
        f.write(b'glimr-recording 1 size=20x4\n0 41 4\n')
    bad = run([replay, os.path.join(tmp, 'bad.rec')])
    check(bad.returncode == 2 and b"line 2: '4' is not a byte in hex" in bad.stderr and not bad.stdout,
          'a malformed recording: exit 2 and the line (%d %r)' % (bad.returncode, bad.stderr))


def expected_char(code):
    if code < 8:
        return '*'
    if code == 0xFF:
        return '#'
    if code <= 0x20 or 0x80 <= code <= 0xA0:
        return ' '
    if code == 0x5C or code >= 0x7E:
        return '?'
    return chr(code)


def check_text(replay):
    # Each row its own letters, with a user glyph, the full block, a blank code, the yen sign and a katakana.
    specials = [0x03, 0xFF, 0x10, 0x5C, 0xB1, 0x7E, 0xA0, 0x7D]
    for columns in (16, 20, 40):
        for rows in (2, 4):
            data, expected = b'', []
            for r in range(1, rows + 1):
                codes = [specials[(r + c) % len(specials)] if c % 5 == 4 else ord('A') + (r * 7 + c) % 26
                         for c in range(columns)]
                data += bytes([0xFE, ord('G'), 1, r]) + bytes(codes)
                expected.append(''.join(expected_char(c) for c in codes))
            got = run([replay, '--size', '%dx%d' % (columns, rows), '--text'], data)
            check(got.returncode == 0 and got.stdout.decode('ascii') == '\n'.join(expected) + '\n',
                  '--text %dx%d: %r' % (columns, rows, got.stdout))
    both = run([replay, '--text', '--json'], b'hi')
    check(both.stdout.startswith(b'hi' + b' ' * 18 + b'\n') and b'"display"' in both.stdout, '--text --json prints both')


def check_output_failures(replay, tmp):
    cases = [
        ([replay], '/dev/full', b'cannot write standard output'),
        ([replay, '--text'], '/dev/full', b'cannot write standard output'),
        ([replay, '--trace'], '/dev/full', b'cannot write standard output'),
        ([replay, '--png', '/dev/full'], None, b"cannot write --png '/dev/full'"),
        ([replay, '--png', os.path.join(tmp, 'missing', 'x.png')], None, b'cannot write'),
        ([replay, '--vga-png', '/dev/full'], None, b"cannot write --vga-png '/dev/full'"),
        ([replay, '--vga-png', os.path.join(tmp, 'missing', 'x.png')], None, b'cannot write'),
        ([replay, '--vga-png', os.path.join(tmp, 'ok.png')], '/dev/full', b'cannot write standard output'),
    ]
    for args, out, message in cases:
        with open(out or os.devnull, 'wb') as sink:
            got = run(args, b'Hello' * 1000, stdout=sink)
        check(got.returncode == 2 and message in got.stderr,
              '%s > %s: exit %d, %r' % (' '.join(args[1:]), out, got.returncode, got.stderr))


def peak_rss_kb(args, size, chunk):
    """Runs args in a fresh process with size bytes of chunk on standard input; its peak RSS in KB."""
    child = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    sent = 0
    while sent < size:
        child.stdin.write(chunk)
        sent += len(chunk)
    child.stdin.close()
    child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss


def check_memory(replay, tmp):
    # 0x41 0xFE 0x37: text, and a reply to keep; the old reader held the input whole, the DOS path a log
    # of 0.8 KB per byte (a GB here).
    chunk = b'A\xfe7' * 20000
    for args, size in (([replay], 8_000_000), ([replay, '--vga-png', os.path.join(tmp, 'm.png')], 1_200_000)):
        code, rss = peak_rss_kb(args, size, chunk)
        print('peak RSS of %s on %d bytes: %d KB' % (' '.join(os.path.basename(a) for a in args), size, rss))
        check(code == 0 and rss < 80_000, 'memory bounded: %s %d KB' % (args, rss))


def main():
    replay, folder = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        check_recordings(replay, folder, tmp)
        check_text(replay)
        check_output_failures(replay, tmp)
        check_memory(replay, tmp)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
