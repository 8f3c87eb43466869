#!/usr/bin/env python3
"""bench_control.py REPLAY [ROUNDS]: figures, not a test. glimr-replay --control as a test suite sees it.

- round trip of `text` on an idle display (no host): ROUNDS (default 2000) commands, one at a time;
- `wait-text` reaction: a host on the virtual port writes a new screen while the display waits for it; the time
  from the host's last write to the answer (ROUNDS / 4 rounds);
- a suite of 100 tests, each with a display of its own (start, one screen from a host on the virtual port, the
  answer, close): glimr.Display in a loop, and the same as a pytest run of 100 tests with the glimr_display
  fixture (pytest's start included). Needs python/ on sys.path (found beside this script) and pytest for the last.

    python3 tools/replay/bench_control.py build/tools/replay/glimr-replay
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_PACKAGE = os.path.join(HERE, '..', '..', 'python')
sys.path.insert(0, PYTHON_PACKAGE)

import glimr  # noqa: E402


def quantiles(samples):
    ordered = sorted(samples)
    pick = lambda q: ordered[min(len(ordered) - 1, int(q * len(ordered)))]
    return 'p50 %.3f ms, p99 %.3f ms, max %.3f ms (%d rounds)' % (pick(0.5) * 1e3, pick(0.99) * 1e3,
                                                                   ordered[-1] * 1e3, len(ordered))


def round_trip(replay, rounds):
    with glimr.Display(program=replay, link=None) as display:
        display.feed(b'Idle display')
        for _ in range(50):
            display.rows()
        samples = []
        for _ in range(rounds):
            begun = time.perf_counter()
            display.command_line('text')
            samples.append(time.perf_counter() - begun)
    return samples


def open_host(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def wait_text_reaction(replay, rounds):
    with glimr.Display(program=replay) as display:
        host = open_host(display.port)
        child = display._child  # the answer is read by hand, so the clock stops when it arrives
        samples = []
        for n in range(rounds):
            marker = '%06d' % n
            child.stdin.write(('wait-text ^%s 5000\n' % marker).encode())
            child.stdin.flush()
            time.sleep(0.002)  # the wait has begun before the host writes
            os.write(host, b'\xfeH' + marker.encode())
            written = time.perf_counter()
            select.select([child.stdout], [], [], 5)
            answer = os.read(child.stdout.fileno(), 4096)
            samples.append(time.perf_counter() - written)
            if not answer.startswith(b'OK ["' + marker.encode()):
                sys.exit('unexpected answer %r' % answer)
        os.close(host)
    return samples


def one_test(replay):
    with glimr.Display(program=replay) as display:
        host = open_host(display.port)
        os.write(host, b'\xfeXMain menu\xfeG\x01\x02> Network')
        display.wait_text('> Network')
        os.close(host)


def suite_in_a_loop(replay, count=100):
    begun = time.perf_counter()
    for _ in range(count):
        one_test(replay)
    return time.perf_counter() - begun


SUITE = '''
import os, tty
import pytest

@pytest.mark.parametrize("n", range(100))
def test_one_screen(glimr_display, n):
    host = os.open(glimr_display.port, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(host)
    os.write(host, b"\\xfeXMain menu\\xfeG\\x01\\x02> Network")
    assert glimr_display.wait_text("> Network")
    os.close(host)
'''


def suite_under_pytest(replay):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, 'test_suite.py'), 'w') as f:
            f.write(SUITE)
        environment = dict(os.environ, PYTHONPATH=PYTHON_PACKAGE, GLIMR_REPLAY=replay,
                           PYTEST_DISABLE_PLUGIN_AUTOLOAD='1', PYTHONDONTWRITEBYTECODE='1')
        begun = time.perf_counter()
        result = subprocess.run([sys.executable, '-m', 'pytest', '-q', '-p', 'no:cacheprovider', '-p',
                                 'glimr.pytest_plugin', folder], env=environment, cwd=folder,
                                capture_output=True, text=True, timeout=600)
        seconds = time.perf_counter() - begun
        if result.returncode != 0:
            sys.exit(result.stdout + result.stderr)
    return seconds


def main():
    replay = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    print('text round trip, idle display:', quantiles(round_trip(replay, rounds)))
    print('wait-text reaction after the host\'s last byte:', quantiles(wait_text_reaction(replay, rounds // 4)))
    print('100 tests, a display each (start, one screen, close), in a loop: %.2f s' % suite_in_a_loop(replay))
    try:
        import pytest  # noqa: F401
    except ImportError:
        print('100 tests under pytest: skipped (no pytest)')
        return
    print('100 tests under pytest with the glimr_display fixture: %.2f s' % suite_under_pytest(replay))


if __name__ == '__main__':
    main()
