#!/usr/bin/env python3
"""bench_replay.py BUILD [MB]: figures, not a test. Peak memory and time of glimr-replay on long streams fed
through a pipe (never read whole): MB (default 200) of random bytes on the window's panel, MB of zeros on the DOS
screen (--vga-png, no log of port writes), and a recording of MB/10 in blocks of 64 bytes.

    python3 tools/replay/bench_replay.py build 200
"""
import os
import random
import subprocess
import sys
import tempfile
import time

CHUNK = 1 << 20


def measure(args, feed, size):
    begun = time.monotonic()
    child = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    sent = 0
    while sent < size:
        block = feed(min(CHUNK, size - sent))
        child.stdin.write(block)
        sent += len(block)
    child.stdin.close()
    _, status, usage = os.wait4(child.pid, 0)
    return os.waitstatus_to_exitcode(status), time.monotonic() - begun, usage.ru_maxrss / 1024


def recording_feed():
    rng = random.Random(1)
    state = {'t': 0, 'header': True}

    def feed(n):
        out = b''
        if state['header']:
            out += b'glimr-recording 1 size=20x4 baud=19200\n'
            state['header'] = False
        while len(out) < n:
            state['t'] += rng.randint(0, 30)
            out += (str(state['t']) + ''.join(' %02X' % rng.randrange(256) for _ in range(64)) + '\n').encode()
        return out
    return feed


def main():
    build = sys.argv[1]
    mb = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    replay = os.path.join(build, 'tools', 'replay', 'glimr-replay')
    with tempfile.TemporaryDirectory() as tmp:
        runs = [
            ('window panel, %d MB random bytes, --png' % mb, [replay, '--png', os.path.join(tmp, 'w.png')],
             os.urandom, mb << 20),
            ('DOS screen, %d MB of zeros, --vga-png' % mb, [replay, '--vga-png', os.path.join(tmp, 'v.png')],
             lambda n: bytes(n), mb << 20),
            ('recording, %d MB of text (64-byte blocks)' % (mb // 10), [replay], recording_feed(), (mb // 10) << 20),
        ]
        for name, args, feed, size in runs:
            code, seconds, rss = measure(args, feed, size)
            print('%-48s exit %d  %6.1f s  peak RSS %6.1f MB' % (name, code, seconds, rss))


if __name__ == '__main__':
    sys.exit(main())
