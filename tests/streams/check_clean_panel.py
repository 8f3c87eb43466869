#!/usr/bin/env python3
"""check_clean_panel.py REPLAY DIR: runs the captured host streams in the extended mode and checks that the
panel shows exactly the text the host wrote: no command argument left behind as a glyph, and the form
feed clearing the previous host's text. Each capture is also checked with its last bytes cut off, to
see the panel in the middle of the host's run."""
import json
import subprocess
import sys

# (capture, replay options, bytes cut from the end, expected visible rows)
CASES = [
    ('client_status_extended', ['--size', '20x4', '--extended', '--outputs', '4'], 0,
     ['Menu', ' >Options', '', '']),
    ('client_status_extended', ['--size', '20x4', '--extended', '--outputs', '4'], 29,
     ['Host: lab-pc', 'Load: 0.42', 'Mem: 61%', '']),
    ('client_daemon_extended', ['--size', '20x4', '--extended', '--outputs', '8'], 0, ['', '', '', '']),
    ('client_daemon_extended', ['--size', '20x4', '--extended', '--outputs', '8'], 1,
     ['Daemon 1.2', 'Byeime 3d 4h', '', '']),
    ('client_older_extended', ['--size', '16x2', '--extended'], 0, ['Again', '']),
    ('client_older_extended', ['--size', '16x2', '--extended'], 8, ['Cleared', '']),
]


def main():
    replay, folder = sys.argv[1], sys.argv[2]
    failures = 0
    for name, options, cut, expected in CASES:
        with open('%s/%s.bin' % (folder, name), 'rb') as f:
            data = f.read()
        if cut:
            data = data[:-cut]
        run = subprocess.run([replay] + options + ['-'], input=data, capture_output=True, check=True)
        dump = json.loads(run.stdout)
        rows = [bytes(r).decode('latin-1').rstrip(' ') for r in dump['display']]
        if rows != expected:
            print('%s (cut %d): panel %r, expected %r' % (name, cut, rows, expected))
            failures += 1
        if dump['pending']:
            print('%s (cut %d): a command is left waiting: %r' % (name, cut, dump['pending']))
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
