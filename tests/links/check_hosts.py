#!/usr/bin/env python3
"""check_hosts.py REPLAY RELAY PLAY [GLIMRW] [KIND|PATTERN ...]: the links as a host-software test suite uses them. A table over link kinds (glimr-replay
on a TCP listener and on a virtual port; glimr-relay on each, with a stand-in for DOSBox) x host patterns (back
to back, a host that dies mid-command, a host that leaves its replies unread, 1000 quick hosts through
glimr-play --fast): every host's bytes arrive once and in order, each host starts clean (no reply of an earlier
host, no half command of it), and the display's trace and panel equal the file replay of the same recording,
whose host lines mark the changes. A virtual port keeps no boundary between one host's close and the next
one's open: the hosts driven here leave it PTY_GAP_S; glimr-play waits until the link has seen the change."""
import contextlib
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hosts as H  # noqa: E402

PTY_GAP_S = 0.05  # far above what a loaded machine needed (the README gives the measured smallest gap)
FAILURES = []
TOOLS = {}


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print('FAIL: ' + what)


# (scenario, hosts, driver): 'hosts' drives them from here (reading what waits, or not for unread replies),
# 'play' through glimr-play --fast --wait 0. A '_stalled' scenario runs while the display (or relay) is stopped
# again and again for 30 ms (H.Stalls): a loaded machine, where hosts come and go while the link cannot look.
# Hosts that leave a virtual port a fixed gap cannot be told apart there (the README's smallest gap), so a
# virtual port's stalled rows are glimr-play's, which waits until the link has seen each change.
PATTERNS = [
    ('back_to_back', 40, 'hosts'),
    ('mid_command', 40, 'hosts'),
    ('unread_replies', 40, 'hosts'),
    ('quick_1000', 1000, 'play'),
    ('mid_command_stalled', 40, 'hosts'),
    ('unread_replies_stalled', 40, 'hosts'),
    ('quick_stalled', 150, 'play'),
]


def hosts_of(scenario, n):
    kind = scenario.replace('_stalled', '')
    kind = 'mid_command' if kind in ('quick_1000', 'quick') else kind
    return [H.host_bytes(kind, i) for i in range(n)]


def stalled(proc, scenario):
    return H.Stalls(proc) if scenario.endswith('_stalled') else contextlib.nullcontext()


def run_hosts(kind, target, scenario, hosts, driver, tmp):
    if driver == 'play':
        rec = os.path.join(tmp, 'play.rec')
        with open(rec, 'w') as f:
            f.write(H.recording(hosts))
        play = subprocess.run([TOOLS['play'], '--fast', '--wait', '0', rec, target],
                              capture_output=True, timeout=240)
        check(play.returncode == 0, '%s %s: glimr-play failed: %r' % (kind, scenario, play.stderr[-300:]))
        return []
    return H.drive(kind, target, hosts, 0 if kind == 'tcp' else PTY_GAP_S, reads=scenario != 'unread_replies')


def last_host_is_clean(kind, target, what):
    """A last host asks once: it gets its one reply and nothing an earlier host left."""
    conn = H.open_host(kind, target)
    H.send(kind, conn, b'\xfe7')
    got = b''
    end = time.monotonic() + 10
    while not got and time.monotonic() < end:
        time.sleep(0.01)
        got += H.waiting(kind, conn)
    time.sleep(0.1)
    got += H.waiting(kind, conn)
    check(got == b'\x05', '%s: the last host got %r, expected its own reply 05' % (what, got))
    H.close_host(kind, conn)
    if kind == 'pty':
        time.sleep(PTY_GAP_S)


def check_replay(kind, scenario, n, driver, tmp):
    what = 'glimr-replay %s %s' % (kind, scenario)
    hosts = hosts_of(scenario, n)
    rec = os.path.join(tmp, 'want.rec')
    with open(rec, 'w') as f:
        f.write(H.recording(hosts + [b'\xfe7']))
    want = H.without_times(H.replay_file(TOOLS['replay'], rec))
    display = H.Display(TOOLS['replay'], kind, n + 1)
    with stalled(display.proc, scenario):
        stray = run_hosts(kind, display.target, scenario, hosts, driver, tmp)
    check(not stray, '%s: hosts read bytes they never asked for: %r' % (what, stray[:3]))
    last_host_is_clean(kind, display.target, what)
    code, got, err = display.result()
    check(code == 0, '%s: exit %r: %s' % (what, code, err[-300:]))
    got = H.without_times(got)
    if got != want:
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        check(False, '%s: the trace differs from the file replay at line %d: %r, expected %r (%d lines, %d expected)'
              % (what, first, got[first:first + 2], want[first:first + 2], len(got), len(want)))


def check_relay(kind, scenario, n, driver, tmp):
    what = 'glimr-relay %s %s' % (kind, scenario)
    hosts = hosts_of(scenario, n)
    box = H.FakeDosbox(TOOLS['relay'], kind, tmp)
    with stalled(box.proc, scenario):
        run_hosts(kind, box.target, scenario, hosts, driver, tmp)
    segments, outside = box.hosts(len(hosts))
    box.end()
    check(outside == b'', '%s: bytes outside any host: %r' % (what, outside[:40]))
    check(len(segments) == len(hosts), '%s: %d hosts between line-up and line-down, %d sent'
          % (what, len(segments), len(hosts)))
    bad = [i for i, (a, b) in enumerate(zip(segments, hosts)) if a != b]
    check(not bad, '%s: host %s got to DOSBox as %r, sent %r' % (
        what, bad[:1], segments[bad[0]] if bad else b'', hosts[bad[0]] if bad else b''))


def check_glimrw(kind, scenario, n, driver, tmp):
    """The window (Qt, offscreen) on its virtual port or TCP port: its trace equals the file replay's. A first
    host that asks until it is answered shows the run has started; a last one that asks, that every host
    before it was handled."""
    what = 'glimrw %s %s' % (kind, scenario)
    hosts = hosts_of(scenario, n)
    window = H.Glimrw(TOOLS['glimrw'], ['--listen', '0'] if kind == 'tcp' else ['--pty'])
    check(window.target is not None, '%s: no port announced' % what)
    if window.target is None:
        window.trace()
        return
    started = H.ask(kind, window.target, 0 if kind == 'tcp' else PTY_GAP_S)
    check(started, '%s: the run never answered' % what)
    stray = run_hosts(kind, window.target, scenario, hosts, driver, tmp)
    check(not stray, '%s: hosts read bytes they never asked for: %r' % (what, stray[:3]))
    last_host_is_clean(kind, window.target, what)
    got = window.trace()
    rec = os.path.join(tmp, 'want.rec')
    with open(rec, 'w') as f:
        f.write(H.recording([b'\xfe7'] + hosts + [b'\xfe7']))
    want = [line for line in H.without_times(H.replay_file(TOOLS['replay'], rec)) if re.match(r'^\d+[ :]', line)]
    got = [line for line in got if re.match(r'^\d+[ :]', line)]
    # The first host may have asked more than once before the run began: what it sent while stopped is dropped.
    if got != want:
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        check(False, '%s: the trace differs from the file replay at line %d: %r, expected %r (%d lines, %d expected)'
              % (what, first, got[first:first + 2], want[first:first + 2], len(got), len(want)))


def check_named_device(tmp):
    """glimrw --port on a pseudo-terminal pair (no modem lines): with --idle-drop 1 a host silent that long is
    gone, and the half command it left does not take the next host's bytes; without it, it does."""
    for idle in (True, False):
        what = 'glimrw named device%s' % (' --idle-drop 1' if idle else '')
        ours, theirs = os.path.join(tmp, 'device'), os.path.join(tmp, 'host')
        pair = subprocess.Popen(['socat', 'pty,raw,echo=0,link=' + ours, 'pty,raw,echo=0,link=' + theirs],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not (os.path.exists(ours) and os.path.exists(theirs)) and time.monotonic() < end:
            time.sleep(0.02)
        window = H.Glimrw(TOOLS['glimrw'], ['--port', ours] + (['--idle-drop', '1'] if idle else []))
        host = os.open(theirs, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        answered = False
        end = time.monotonic() + 10
        while not answered and time.monotonic() < end:
            os.write(host, b'\xfe7')
            time.sleep(0.2)
            answered = H.waiting('pty', host) != b''
        check(answered, '%s: the run never answered' % what)
        os.write(host, b'X\xfeG')
        time.sleep(1.6)
        os.write(host, b'YZ\xfe7')
        end = time.monotonic() + 10
        while H.waiting('pty', host) == b'' and time.monotonic() < end:
            time.sleep(0.02)
        os.close(host)
        got = window.trace()
        pair.terminate()
        pair.wait()
        texts = [line.split(': text ', 1)[1] for line in got if ': text ' in line]
        want = ['"X" -> cursor 2,1', '"YZ" -> cursor 4,1'] if idle else ['"X" -> cursor 2,1']
        check(texts == want, '%s: texts %r, expected %r' % (what, texts, want))


def main():
    TOOLS.update(zip(('replay', 'relay', 'play'), sys.argv[1:4]))
    only = sys.argv[4:]  # kinds or patterns to run, for a look at one row
    if only and os.path.basename(only[0]) == 'glimrw':
        TOOLS['glimrw'] = only.pop(0)
    with tempfile.TemporaryDirectory() as tmp:
        for kind in ('tcp', 'pty'):
            for scenario, n, driver in PATTERNS:
                if only and kind not in only and scenario not in only:
                    continue
                if kind == 'pty' and scenario.endswith('_stalled') and driver == 'hosts':
                    continue
                start = time.monotonic()
                check_replay(kind, scenario, n, driver, tmp)
                check_relay(kind, scenario, n, driver, tmp)
                if 'glimrw' in TOOLS and not scenario.endswith('_stalled'):
                    check_glimrw(kind, scenario, n, driver, tmp)
                print('%s %s: %.1f s' % (kind, scenario, time.monotonic() - start))
        if 'glimrw' in TOOLS and (not only or 'device' in only):
            check_named_device(tmp)
    if FAILURES:
        print('%d failures' % len(FAILURES))
        return 1
    print('hosts: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
