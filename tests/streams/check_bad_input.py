#!/usr/bin/env python3
"""check_bad_input.py REPLAY: bad invocations end with exit status 2, a message on stderr and no dump."""
import subprocess
import sys
import tempfile

BAD = [
    ['--size', '21x4'], ['--size', '20x3'], ['--size=20x4x'], ['--size', 'x'], ['--size'],
    ['--ticks', '-1'], ['--ticks', 'many'], ['--ticks', '99999999999'], ['--bogus'], ['--json=yes'], ['--text=1'], ['--raw=no'],
    ['/nonexistent/stream.bin'], ['a.bin', 'b.bin'],
    ['--outputs', '1'], ['--outputs', '9'], ['--outputs', 'x'], ['--extended=1'],
]


def main():
    replay = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for args in BAD + [[folder]]:
            run = subprocess.run([replay] + args, input=b'', capture_output=True)
            if run.returncode != 2 or not run.stderr.startswith(b'glimr-replay: ') or run.stdout:
                print('%s: exit %d, stderr %r, stdout %r' % (args, run.returncode, run.stderr, run.stdout[:60]))
                failures += 1
    good = subprocess.run([replay, '--size=40x2', '--ticks', '2', '--json', '-'], input=b'\xfe7', capture_output=True)
    if good.returncode != 0 or b'"replies":[5]' not in good.stdout:
        print('good invocation failed: %d %r' % (good.returncode, good.stderr))
        failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
