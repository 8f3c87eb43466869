#!/usr/bin/env python3
"""check_stream.py REPLAY DIR NAME [replay options...]: runs REPLAY on DIR/NAME.bin and compares its
output with DIR/NAME.json. A missing reference is written and the check fails (a person reads it before
committing); a mismatch writes DIR/NAME-ACTUAL.json beside the reference and fails."""
import os
import subprocess
import sys


def main():
    replay, folder, name, options = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    stream = os.path.join(folder, name + '.bin')
    expected_path = os.path.join(folder, name + '.json')
    actual_path = os.path.join(folder, name + '-ACTUAL.json')
    run = subprocess.run([replay] + options + [stream], capture_output=True)
    if run.returncode != 0:
        sys.stderr.write('%s exited with %d: %s' % (replay, run.returncode, run.stderr.decode(errors='replace')))
        return 1
    if not os.path.exists(expected_path):
        with open(expected_path, 'wb') as f:
            f.write(run.stdout)
        print('no reference for %s: wrote %s; read it against the rules before committing' % (name, expected_path))
        return 1
    with open(expected_path, 'rb') as f:
        expected = f.read()
    if expected != run.stdout:
        with open(actual_path, 'wb') as f:
            f.write(run.stdout)
        print('%s differs from its reference; actual output in %s' % (name, actual_path))
        subprocess.run(['diff', expected_path, actual_path])
        return 1
    if os.path.exists(actual_path):
        os.remove(actual_path)
    return 0


if __name__ == '__main__':
    sys.exit(main())
