"""Hosts as a test suite drives them, for check_hosts.py and bench_hosts.py: many short hosts, one after the
other, into glimr-replay's live links and glimr-relay; what each link made of them is compared with the file
replay of the same recording, whose host lines mark the changes."""
import os
import re
import select
import signal
import socket
import subprocess
import tempfile
import threading
import time

HEADER = 'glimr-recording 1 size=20x4 baud=19200'


def host_bytes(scenario, i):
    """What host i sends in a scenario: each host's first bytes are text, so a half command of the host before
    would take them as its arguments."""
    text = b'H%04d' % i
    if scenario == 'mid_command':
        # Cut off in a command, as a host killed in the middle of a write.
        return text + [b'\xfeG\x02', b'\xfeX', b'\xfe', b'\xfeN\x01\x1f\x1f'][i % 4]
    if scenario == 'unread_replies':
        return text + b'\xfe7' * 8
    return b'\xfeG\x01' + bytes([1 + i % 4]) + text


def recording(hosts):
    """The recording of hosts one after the other, a host line after each (a host that went, with nothing after
    it, is one change as a live link sees it)."""
    lines = [HEADER]
    for i, data in enumerate(hosts):
        lines.append('%d %s' % (2 * i, ' '.join('%02X' % b for b in data)))
        lines.append('%d host' % (2 * i + 1))
    return '\n'.join(lines) + '\n'


_MS = re.compile(r'^(\d+) \d+ms')


def without_times(trace):
    """Trace lines without their milliseconds (a recording's times are not a live run's)."""
    return [_MS.sub(r'\1', line) for line in trace]


def replay_file(replay, path):
    out = subprocess.run([replay, '--trace', '--text', path], capture_output=True, timeout=120, check=True)
    return out.stdout.decode('latin-1').splitlines()


class Display:
    """glimr-replay live on a link (kind 'tcp' or 'pty') until n hosts have come and gone."""

    def __init__(self, replay, kind, n):
        link = ['--listen', '0'] if kind == 'tcp' else ['--pty']
        # A file, not a pipe: a trace of many hosts would fill a pipe nobody reads while the hosts run.
        self.out = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([replay] + link + ['--until-hangup=%d' % n, '--for', '300', '--trace', '--text'],
                                     stdout=self.out, stderr=subprocess.PIPE)
        announced = self.proc.stderr.readline().decode().strip()
        self.target = announced.split(': ', 1)[1].split(' ')[0]

    def result(self, timeout=120):
        try:
            _, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            _, err = self.proc.communicate()
        self.out.seek(0)
        out = self.out.read()
        self.out.close()
        return self.proc.returncode, out.decode('latin-1').splitlines(), err.decode('latin-1')


class FakeDosbox:
    """glimr-relay's DOSBox side: the stream it gets, cut into the hosts the line state marks."""

    def __init__(self, relay, kind, tmp):
        s = socket.socket()
        s.bind(('127.0.0.1', 0))
        port = s.getsockname()[1]
        s.close()
        link = ['--listen', '127.0.0.1:0'] if kind == 'tcp' else ['--pty', os.path.join(tmp, 'relay-lcd')]
        self.proc = subprocess.Popen([relay, '--dosbox', str(port)] + link,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.target = self.proc.stdout.readline().decode().strip().split(': ', 1)[1]
        for _ in range(200):
            try:
                self.box = socket.create_connection(('127.0.0.1', port), timeout=5)
                break
            except OSError:
                time.sleep(0.02)
        self.stream = bytearray()
        self.last = time.monotonic()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = self.box.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            self.stream += chunk
            self.last = time.monotonic()

    def hosts(self, count, quiet=0.3, timeout=60):
        """Once count hosts have gone (or the time is up) and the stream has been quiet for a while: ([bytes of
        each host], what came outside any host)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and (bytes(self.stream).count(b'\xff\x00') <= count
                                          or time.monotonic() - self.last < quiet):
            time.sleep(0.02)
        segments, outside, up, i = [], [], False, 0
        s = bytes(self.stream)
        while i < len(s):
            b = s[i]
            if b == 0xFF and i + 1 < len(s):
                nxt = s[i + 1]
                i += 2
                if nxt == 0xFF:
                    (segments[-1] if up else outside).append(0xFF)
                elif nxt == 0x03:
                    if not up:
                        segments.append(bytearray())
                    up = True
                else:
                    up = False
                continue
            (segments[-1] if up else outside).append(b)
            i += 1
        return [bytes(x) for x in segments], bytes(outside)

    def end(self):
        # Shut down first: the reader's recv holds the socket, and a close alone would wait for it.
        try:
            self.box.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.box.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def open_host(kind, target):
    if kind == 'tcp':
        address, port = target.rsplit(':', 1)
        s = socket.create_connection((address, int(port)), timeout=10)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return s
    return os.open(target, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)


def send(kind, conn, data):
    if kind == 'tcp':
        conn.sendall(data)
        return
    done = 0
    while done < len(data):
        try:
            done += os.write(conn, data[done:])
        except BlockingIOError:
            select.select([], [conn], [], 1)


def waiting(kind, conn):
    """What the host could read now, without waiting."""
    got = b''
    while True:
        r, _, _ = select.select([conn], [], [], 0)
        if not r:
            return got
        try:
            chunk = conn.recv(4096) if kind == 'tcp' else os.read(conn, 4096)
        except (BlockingIOError, ConnectionResetError):
            return got
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk


def close_host(kind, conn):
    if kind == 'tcp':
        conn.close()
    else:
        os.close(conn)


def drive(kind, target, hosts, gap_s, reads=True):
    """Each host opens, sends, (reads what waits for it,) closes; gap_s between one's close and the next open.
    Returns the bytes any host read that no query of its own asked for."""
    stray = []
    for data in hosts:
        conn = open_host(kind, target)
        send(kind, conn, data)
        if reads:
            got = waiting(kind, conn)
            if len(got) > data.count(b'\xfe7'):
                stray.append(got)
        close_host(kind, conn)
        if gap_s:
            time.sleep(gap_s)
    return stray


def ask(kind, target, gap_s, timeout=10):
    """A host that asks once and waits for its reply (the display is running, and has handled every host
    before it), then leaves gap_s to the next. False when no reply came."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        conn = open_host(kind, target)
        send(kind, conn, b'\xfe7')
        got = b''
        until = time.monotonic() + 0.3
        while not got and time.monotonic() < until:
            time.sleep(0.01)
            got = waiting(kind, conn)
        close_host(kind, conn)
        time.sleep(gap_s)
        if got:
            return True
    return False


class Glimrw:
    """The window, offscreen, started at once with --trace, on extra's port; the trace once it has ended."""

    def __init__(self, glimrw, extra):
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
        self.out = tempfile.NamedTemporaryFile(suffix='.trace')
        self.proc = subprocess.Popen([glimrw, '--start', '--trace=' + self.out.name] + extra, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.target = None
        if '--pty' in extra or '--listen' in extra:  # a named device is not announced
            announced = self.proc.stdout.readline().decode().strip()
            self.target = announced.split(': ', 1)[1].split(' ')[0] if ': ' in announced else None

    def trace(self):
        """Ends the window (as the user closes it) and returns its trace lines without times, Start and Stop."""
        self.proc.terminate()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        with open(self.out.name, encoding='latin-1') as f:
            lines = f.read().splitlines()
        self.out.close()
        return [line for line in without_times(lines) if not re.match(r'^\d+: (Start|Stop)\b', line)]


class Stalls:
    """A loaded machine, made sure: the process is stopped for stop_s, let run for run_s, again and again while
    the block runs, so hosts come and go while it cannot look."""

    def __init__(self, proc, stop_s=0.03, run_s=0.005):
        self.proc, self.stop_s, self.run_s = proc, stop_s, run_s
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.done.is_set():
            self.proc.send_signal(signal.SIGSTOP)
            self.done.wait(self.stop_s)
            self.proc.send_signal(signal.SIGCONT)
            self.done.wait(self.run_s)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        self.proc.send_signal(signal.SIGCONT)
