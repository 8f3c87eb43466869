#!/usr/bin/env python3
"""bench_hosts.py BUILD [HOSTS]: figures, not a test. How many hosts a second each link takes with nothing lost
(every host's bytes in order, each host clean: the display's trace equals the file replay of the same
recording), the smallest gap between one host's close and the next one's open that a virtual port tells apart,
and how long glimr-replay --control takes to quit with and without a virtual port.

    python3 tests/links/bench_hosts.py build 2000

Say the machine's load next to the figures (os.getloadavg() is printed).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hosts as H  # noqa: E402


def tool(build, name):
    return os.path.join(build, {'replay': 'tools/replay/glimr-replay', 'relay': 'tools/relay/glimr-relay',
                                'play': 'tools/play/glimr-play'}[name])


def hosts_per_second(build, kind, n, tmp, driver, gap_s=0.0):
    """(hosts a second, nothing lost) for n hosts that each end mid-command, into glimr-replay on kind."""
    hosts = [H.host_bytes('mid_command', i) for i in range(n)]
    rec = os.path.join(tmp, 'bench.rec')
    with open(rec, 'w') as f:
        f.write(H.recording(hosts))
    want = H.without_times(H.replay_file(tool(build, 'replay'), rec))
    display = H.Display(tool(build, 'replay'), kind, n)
    start = time.monotonic()
    if driver == 'play':
        subprocess.run([tool(build, 'play'), '--fast', '--wait', '0', rec, display.target], capture_output=True,
                       timeout=600, check=True)
    else:
        H.drive(kind, display.target, hosts, gap_s)
    code, got, _ = display.result(timeout=10 + n * 0.01)
    elapsed = time.monotonic() - start
    return n / elapsed, code == 0 and H.without_times(got) == want


def relay_hosts_per_second(build, kind, n, tmp):
    hosts = [H.host_bytes('mid_command', i) for i in range(n)]
    rec = os.path.join(tmp, 'bench.rec')
    with open(rec, 'w') as f:
        f.write(H.recording(hosts))
    box = H.FakeDosbox(tool(build, 'relay'), kind, tmp)
    start = time.monotonic()
    subprocess.run([tool(build, 'play'), '--fast', '--wait', '0', rec, box.target], capture_output=True,
                   timeout=600, check=True)
    segments, outside = box.hosts(n, quiet=0.05)
    elapsed = time.monotonic() - start
    box.end()
    return n / elapsed, segments == hosts and outside == b''


def quit_latency(build, link, rounds):
    """Milliseconds from the quit command's line sent to the process gone, over rounds runs."""
    times = []
    for _ in range(rounds):
        p = subprocess.Popen([tool(build, 'replay'), '--control'] + link, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        p.stdout.readline()  # the hello
        p.stdin.write(b'port\n')
        p.stdin.flush()
        p.stdout.readline()
        start = time.monotonic()
        p.stdin.write(b'quit\n')
        p.stdin.flush()
        p.wait()
        times.append((time.monotonic() - start) * 1000)
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.95) - 1]


def main():
    build = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    print('load average %.1f %.1f %.1f' % os.getloadavg())
    with tempfile.TemporaryDirectory() as tmp:
        for kind, driver in (('tcp', 'hosts'), ('tcp', 'play'), ('pty', 'play')):
            rate, ok = hosts_per_second(build, kind, n, tmp, driver)
            print('glimr-replay %s, %d hosts from %s: %.0f hosts/s, %s' % (
                kind, n, 'glimr-play --fast' if driver == 'play' else 'a host loop', rate,
                'nothing lost' if ok else 'LOST OR MERGED'))
        for kind in ('tcp', 'pty'):
            rate, ok = relay_hosts_per_second(build, kind, n, tmp)
            print('glimr-relay %s, %d hosts from glimr-play --fast: %.0f hosts/s, %s' % (
                kind, n, rate, 'nothing lost' if ok else 'LOST OR MERGED'))
        # The virtual port without glimr-play's wait: hosts leaving a fixed gap, three runs of 1000 each.
        for gap_ms in (0, 0.05, 0.1, 0.2, 0.5, 1, 2, 5):
            held = sum(hosts_per_second(build, 'pty', 1000, tmp, 'hosts', gap_ms / 1000.0)[1] for _ in range(3))
            print('glimr-replay pty, hosts %.2f ms apart: %d of 3 runs of 1000 hosts with nothing lost'
                  % (gap_ms, held))
    for name, link in (('no link', []), ('TCP listener', ['--listen', '0']), ('virtual port', ['--pty'])):
        median, p95 = quit_latency(build, link, 50)
        print('glimr-replay --control quit, %s: median %.2f ms, p95 %.2f ms (50 runs)' % (name, median, p95))


if __name__ == '__main__':
    main()
