#!/usr/bin/env python3
"""bench_play.py PLAY [ROUNDS]: figures, not a test. How closely glimr-play keeps a recording's timing on this
machine: a recording of five blocks over 2000 ms played into a pseudo-terminal at --speed 1 and 4, ROUNDS
(default 3) times each; printed is the span from the first block's arrival to the last one's against the
recorded span divided by the speed, and the worst lateness of any block.

    python3 tools/play/bench_play.py build/tools/play/glimr-play

Say the machine's load next to the figures (os.getloadavg() is printed).
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import tty

BLOCKS = [(0, b'Hi'), (400, b'\xfeG\x01\x02'), (1000, b'\xfe7'), (1500, b'abc'), (2000, b'!')]


def play_once(play, speed, path):
    master, slave = os.openpty()
    tty.setraw(master)
    child = subprocess.Popen([play, '--speed', str(speed), '--wait', '0', path, os.ttyname(slave)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    arrivals = []
    deadline = time.monotonic() + 30
    while child.poll() is None and time.monotonic() < deadline:
        if select.select([master], [], [], 0.01)[0]:
            arrivals.append((time.monotonic(), os.read(master, 4096)))
    child.wait(timeout=30)
    os.close(master)
    os.close(slave)
    return arrivals


def main():
    play = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print('load average %.1f %.1f %.1f' % os.getloadavg())
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'bench.rec')
        with open(path, 'w') as f:
            f.write('glimr-recording 1 size=20x4 baud=19200\n')
            for t, data in BLOCKS:
                f.write(' '.join([str(t)] + ['%02X' % b for b in data]) + '\n')
        for speed in (1, 4):
            for _ in range(rounds):
                arrivals = play_once(play, speed, path)
                if len(arrivals) != len(BLOCKS):
                    print('speed %g: %d reads for %d blocks (blocks ran together); skipped' % (speed, len(arrivals), len(BLOCKS)))
                    continue
                first = arrivals[0][0]
                span = (arrivals[-1][0] - first) * 1000
                want = BLOCKS[-1][0] / speed
                late = max((at - first) * 1000 - t / speed for (at, _), (t, _) in zip(arrivals, BLOCKS))
                print('speed %g: first to last block %.1f ms for %.0f ms (%+.2f %%), latest block %+.1f ms'
                      % (speed, span, want, (span - want) * 100 / want, late))


if __name__ == '__main__':
    main()
