#!/usr/bin/env python3
"""check_live.py REPLAY DIR: the headless live modes against file mode.

A host like a real client (opens the virtual port raw, writes a capture in small pieces with pauses, reads
the reply, closes) drives `--pty=LINK --until-hangup`; the JSON is the file mode's for the same bytes and
the reply came back at once. The same over `--listen 0` (TCP). --text and --trace print what file mode
prints; --for and SIGTERM end a run that no host ends; bad combinations of options exit 2.
"""
import difflib
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import tty

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAILED:', what)


def start(replay, args):
    child = subprocess.Popen([replay] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = child.stderr.readline().decode()  # the announcement comes first
    return child, line


def send_like_a_client(write, read_ready, data):
    """Writes data in pieces of 1..23 bytes with short pauses, as host software does; collects replies."""
    replies = b''
    i, n = 0, 1
    while i < len(data):
        write(data[i:i + n])
        i += n
        n = n % 23 + 1
        time.sleep(0.002)
        replies += read_ready(0)
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline and not replies.endswith(b'\x05'):
        replies += read_ready(0.05)
    return replies


def via_pty(replay, args, data, tmp):
    link = os.path.join(tmp, 'lcd')
    child, announced = start(replay, ['--pty=' + link, '--until-hangup'] + args)
    # As glimrw announces it: the virtual port with its link.
    check(re.fullmatch(r'virtual port: /dev/pts/\d+ \(%s\)\n' % re.escape(link), announced) is not None,
          'pty announcement: %r' % announced)
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)

    def read_ready(timeout):
        ready, _, _ = select.select([fd], [], [], timeout)
        return os.read(fd, 4096) if ready else b''
    replies = send_like_a_client(lambda b: os.write(fd, b), read_ready, data)
    os.close(fd)
    out, err = child.communicate(timeout=20)
    check(not os.path.lexists(link), 'the link is removed at the end')
    return child.returncode, out, replies


def via_tcp(replay, args, data):
    child, announced = start(replay, ['--listen', '0', '--until-hangup'] + args)
    match = re.fullmatch(r'listening: 127\.0\.0\.1:(\d+)\n', announced)
    check(match is not None, 'tcp announcement: %r' % announced)
    sock = socket.create_connection(('127.0.0.1', int(match.group(1))), timeout=5)

    def read_ready(timeout):
        ready, _, _ = select.select([sock], [], [], timeout)
        return sock.recv(4096) if ready else b''
    replies = send_like_a_client(sock.sendall, read_ready, data)
    sock.close()
    out, err = child.communicate(timeout=20)
    return child.returncode, out, replies


def main():
    replay, folder = sys.argv[1], sys.argv[2]
    capture = open(os.path.join(folder, 'client_daemon_default.bin'), 'rb').read()
    data = capture + b'\xfeG\x01\x04ci' + b'\xfe7'
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'stream.bin')
        with open(path, 'wb') as f:
            f.write(data)
        for args in (['--json'], ['--text'], ['--size', '40x2', '--text', '--json']):
            want = subprocess.run([replay] + args + [path], capture_output=True).stdout
            for name, way in (('pty', lambda: via_pty(replay, args, data, tmp)), ('tcp', lambda: via_tcp(replay, args, data))):
                code, out, replies = way()
                check(code == 0 and out == want, '%s %s: the file mode\'s output (%d)\n%s\n---\n%s'
                      % (name, args, code, out.decode(errors='replace')[:400], want.decode(errors='replace')[:400]))
                check(replies.count(b'\x05') == data.count(b'\xfe7'), '%s: replies sent live: %r' % (name, replies))
        # The trace of a live run carries the times; the bytes and what they did are the file mode's.
        code, out, _ = via_pty(replay, ['--trace', '--text'], data, tmp)
        want = subprocess.run([replay, '--trace', '--text', path], capture_output=True).stdout
        strip = lambda text: re.sub(rb'^(\d+) \d+ms ', rb'\1 ', text, flags=re.M)
        # Runs of text end with each received block in a live run: compare the commands (and the dump).
        commands = lambda text: [l for l in text.splitlines() if re.match(rb'\d+ FE ', l) or not re.match(rb'\d+ ', l)]
        live_lines, file_lines = commands(strip(out)), commands(want)
        check(code == 0 and live_lines == file_lines and re.match(rb'0 \d+ms ', out),
              'live trace: the file mode\'s commands, with times (%d)\n%s' % (code, '\n'.join(
                  difflib.unified_diff([l.decode(errors='replace') for l in file_lines],
                                       [l.decode(errors='replace') for l in live_lines], lineterm=''))))
        # No host: --for ends the run and the dump is the empty module's; SIGTERM likewise.
        begun = time.monotonic()
        child, _ = start(replay, ['--listen', '0', '--for', '0.5', '--text'])
        out, _ = child.communicate(timeout=10)
        took = time.monotonic() - begun
        check(child.returncode == 0 and out == b' ' * 20 + b'\n' + (b' ' * 20 + b'\n') * 3 and 0.4 < took < 5,
              '--for 0.5 ends it: %d %r %.2f s' % (child.returncode, out, took))
        child, _ = start(replay, ['--pty', '--text'])
        time.sleep(0.3)
        child.send_signal(signal.SIGTERM)
        out, _ = child.communicate(timeout=10)
        check(child.returncode == 0 and out.count(b'\n') == 4, 'SIGTERM ends it with the dump: %d %r' % (child.returncode, out))
        # --until-hangup N: a host that restarts is seen through; the run ends when the Nth host has gone,
        # and each host's half command went with it (the third host's text begins at column 1).
        link = os.path.join(tmp, 'restarts')
        child, _ = start(replay, ['--pty=' + link, '--until-hangup=3', '--text'])
        for n, part in enumerate((b'one', b'\xfeX\xfeG\x05', b'two')):
            fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
            os.write(fd, part)
            time.sleep(0.3)
            os.close(fd)
            time.sleep(0.3)
            check(child.poll() is None if n < 2 else True, '--until-hangup=3 ended after host %d' % (n + 1))
        out, _ = child.communicate(timeout=10)
        check(child.returncode == 0 and out.splitlines()[0] == b'two'.ljust(20),
              '--until-hangup=3 ends after the third host: %d %r' % (child.returncode, out))
        for bad in ('--until-hangup=0', '--until-hangup=x', '--until-hangup=100001'):
            got = subprocess.run([replay, '--pty', bad], capture_output=True, timeout=10)
            check(got.returncode == 2 and b'bad --until-hangup' in got.stderr and not got.stdout,
                  '%s is refused: %d %r' % (bad, got.returncode, got.stderr))
        # --idle-drop: a host that goes quiet is closed, which ends an --until-hangup run with what it sent.
        child, announced = start(replay, ['--listen', '0', '--until-hangup', '--idle-drop', '1', '--text'])
        port = int(re.fullmatch(r'listening: 127\.0\.0\.1:(\d+)\n', announced).group(1))
        quiet = socket.create_connection(('127.0.0.1', port))
        quiet.sendall(b'idle')
        quiet.settimeout(10)
        try:
            dropped = quiet.recv(16) == b''
        except OSError:
            dropped = False
        quiet.close()
        out, _ = child.communicate(timeout=10)
        check(dropped and child.returncode == 0 and out.startswith(b'idle '),
              '--idle-drop closes a quiet host: %r %d %r' % (dropped, child.returncode, out[:30]))
        for args in (['--pty', '--listen', '0'], ['--pty', path], ['--until-hangup', path], ['--for', '0', '--pty'],
                     ['--for', 'x', '--pty'], ['--listen', 'abc'], ['--listen', '65536'], ['--pty=']):
            got = subprocess.run([replay] + args, capture_output=True, timeout=10)
            check(got.returncode == 2 and got.stderr.startswith(b'glimr-replay: ') and not got.stdout,
                  'bad %r: %d %r' % (args, got.returncode, got.stderr))
        # --until-hangup takes its N only after '=': the next argument is the FILE, as it reads.
        for args, message in ((['--until-hangup', path], b'--until-hangup needs --pty or --listen'),
                              (['--pty', '--until-hangup', '2'], b'reads from its host, not from \'2\'')):
            got = subprocess.run([replay] + args, capture_output=True, timeout=10)
            check(got.returncode == 2 and message in got.stderr and not got.stdout,
                  '%r: %d %r' % (args, got.returncode, got.stderr))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
