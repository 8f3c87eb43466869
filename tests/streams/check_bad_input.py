#!/usr/bin/env python3
"""check_bad_input.py REPLAY: bad invocations end with exit status 2, a message on stderr and no dump."""
import re
import subprocess
import sys
import tempfile

BAD = [
    ['--size', '21x4'], ['--size', '20x3'], ['--size=20x4x'], ['--size', 'x'], ['--size'],
    ['--ticks', '-1'], ['--ticks', 'many'], ['--ticks', '99999999999'], ['--bogus'], ['--json=yes'], ['--text=1'], ['--raw=no'],
    ['/nonexistent/stream.bin'], ['a.bin', 'b.bin'],
    ['--outputs', '1'], ['--outputs', '9'], ['--outputs', 'x'], ['--extended=1'],
    ['--type-code', '256'], ['--type-code', '-1'], ['--type-code', 'x'], ['--type-code'],
    ['--idle-drop', '5'], ['--listen', '0', '--idle-drop', '0'], ['--listen', '0', '--idle-drop', '86401'],
    ['--listen', '0', '--idle-drop', '1.5'], ['--listen', '0', '--idle-drop=05'],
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
    version = subprocess.run([replay, '--version'], capture_output=True)
    if version.returncode != 0 or not re.fullmatch(rb'glimr-replay \d+(\.\d+)+\n', version.stdout):
        print('--version: %d %r' % (version.returncode, version.stdout))
        failures += 1
    # An option that does nothing without another: said, and the run goes on.
    for args, warning in ((['--outputs', '4'], b'--outputs has no effect without --extended'),
                          (['--crop'], b'--crop has no effect without --png')):
        alone = subprocess.run([replay] + args + ['--text'], input=b'hi', capture_output=True)
        if (alone.returncode != 0 or not alone.stdout.startswith(b'hi ') or
                alone.stderr != b'glimr-replay: warning: ' + warning + b'\n'):
            print('%s alone: %d %r %r' % (args, alone.returncode, alone.stdout[:30], alone.stderr))
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
