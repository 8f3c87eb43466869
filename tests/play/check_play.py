#!/usr/bin/env python3
"""check_play.py PLAY: glimr-play sends a recording to a pseudo-terminal or a TCP listener and reports replies.

When each block goes out is the schedule's, tested on a fake clock (player_test.cpp); the wall-clock figures
are tools/play/bench_play.py's. Here: every byte arrives, the reply is reported, refusals and failures, and a
recording's host line reaches a TCP listener as a second connection.
"""
import os
import select
import subprocess
import sys
import tempfile
import time
import tty

failures = []

SPAN_MS = 2000
BLOCKS = [(0, b'Hi'), (400, b'\xfeG\x01\x02'), (1000, b'\xfe7'), (1500, b'abc'), (SPAN_MS, b'!')]


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAILED:', what)


def recording(blocks):
    lines = ['glimr-recording 1 size=20x4 baud=19200']
    lines += [' '.join([str(t)] + ['%02X' % b for b in data]) for t, data in blocks]
    return '\n'.join(lines) + '\n'


def play_into_pty(play, args, rec_path, answer_reply=True, close_after=None):
    """Runs glimr-play on a fresh pty; returns (process result, [(arrival s, bytes)])."""
    master, slave = os.openpty()
    tty.setraw(master)
    path = os.ttyname(slave)
    child = subprocess.Popen([play] + args + [rec_path, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    arrivals = []
    deadline = time.monotonic() + 30
    closed = False
    while child.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            arrivals.append((time.monotonic(), data))
            if answer_reply and b'\xfe7' in data:
                os.write(master, b'\x05')
            if close_after is not None and len(arrivals) >= close_after:
                os.close(master)
                os.close(slave)
                closed = True
                break
    out, err = child.communicate(timeout=30)
    if not closed:
        os.close(master)
        os.close(slave)
    return child.returncode, out.decode(), err.decode(), arrivals


def check_played(play, rec_path):
    for speed in (1, 4):
        code, out, err, arrivals = play_into_pty(play, ['--speed', str(speed), '--wait', '300'], rec_path)
        data = b''.join(d for _, d in arrivals)
        check(code == 0 and data == b''.join(d for _, d in BLOCKS), 'speed %d: all bytes, exit 0 (%d %r)' % (speed, code, err))
        check('REPLY ' in out and out.split('REPLY ')[1].split('\n')[0].endswith(': 05'), 'the reply is reported: %r' % out)
        check(out.strip().splitlines()[-1].startswith('sent 12 bytes in 5 blocks in '), 'summary: %r' % out)


def check_errors(play, tmp, rec_path):
    target = os.path.join(tmp, 'out.bin')
    open(target, 'wb').close()
    code, out, err = run([play, rec_path, target])
    check(code == 2 and 'is a regular file' in err and os.path.getsize(target) == 0, 'regular file refused: %d %r' % (code, err))
    code, out, err = run([play, '--fast', '--wait', '0', '--file', rec_path, target])
    check(code == 0 and open(target, 'rb').read() == b''.join(d for _, d in BLOCKS), '--file writes it: %d %r' % (code, err))
    fifo = os.path.join(tmp, 'fifo')
    os.mkfifo(fifo)
    code, out, err = run([play, rec_path, fifo])
    check(code == 2 and err.startswith('glimr-play: '), 'FIFO refused: %d %r' % (code, err))
    for args in (['--speed', '0.05'], ['--speed', '101'], ['--speed', 'fast'], ['--wait', '-1'], ['--bogus'],
                 ['--loop', '-'], [rec_path], []):
        extra = [] if args in ([rec_path], []) or args == ['--loop', '-'] else [rec_path, '/dev/null']
        code, out, err = run([play] + args + extra)
        check(code == 2 and err.startswith('glimr-play: ') and not out, 'bad options %r: %d %r' % (args, code, err))
    code, out, err = run([play, '--version'])
    check(code == 0 and out.startswith('glimr-play ') and not err, '--version: %d %r' % (code, out))
    code, out, err = run([play, os.path.join(tmp, 'missing.rec'), '/dev/null', '--file'])
    check(code == 2 and 'cannot open' in err, 'missing FILE: %d %r' % (code, err))
    # The target goes away after the first block: said so, exit 1.
    code, out, err, _ = play_into_pty(play, [], rec_path, close_after=1)
    check(code == 1 and ('went away' in err or 'cannot send' in err), 'a target that goes away: %d %r' % (code, err))


def serve_tcp(server, connections):
    """Accepts connections one after the other on a listening socket, in a thread; each one's bytes are kept
    (answering 05 to FE 7) until it closes. Returns (thread, list of bytes per connection)."""
    import threading
    server.settimeout(20)
    got = []

    def serve():
        try:
            for _ in range(connections):
                conn, _ = server.accept()
                conn.settimeout(20)
                data = b''
                while True:
                    block = conn.recv(4096)
                    if not block:
                        break
                    data += block
                    if b'\xfe7' in block:
                        conn.sendall(b'\x05')
                got.append(data)
                conn.close()
        except OSError as e:
            got.append(e)
    thread = threading.Thread(target=serve)
    thread.start()
    return thread, got


def check_host_change(play, tmp):
    """A recording's host line: the connection is closed and a new one made, the blocks after it go there."""
    import socket
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(('127.0.0.1', 0))
    server.listen(2)
    thread, got = serve_tcp(server, 2)
    path = os.path.join(tmp, 'hosts.rec')
    with open(path, 'w') as f:
        f.write('glimr-recording 1 size=20x4 baud=19200\n0 FE 47 05\n100 host\n150 41 42\n')
    code, out, err = run([play, '--wait', '0', path, '127.0.0.1:%d' % server.getsockname()[1]])
    thread.join(25)
    server.close()
    check(code == 0 and got == [b'\xfeG\x05', b'AB'] and out.strip().endswith('; 1 new host'),
          'a host line opens a new connection: %d %r %r %r' % (code, got, out, err))


def check_reply_before_a_closing_host_line(play, tmp):
    """A query and a host line at the same time, as a recording of a host that asked and hung up ends: the reply
    is taken before the close, and no new host is opened for nothing after it."""
    path = os.path.join(tmp, 'query-host.rec')
    with open(path, 'w') as f:
        f.write('glimr-recording 1 size=20x4 baud=19200\n0 48 69 FE 37\n0 host\n')
    code, out, err, _ = play_into_pty(play, [], path)
    check(code == 0 and 'REPLY ' in out and out.rstrip().endswith('; 1 reply bytes'),
          'the reply before a closing host line: %d %r %r' % (code, out, err))


def check_tcp_v6(play, rec_path):
    """HOST:PORT in the [V6ADDR]:PORT form glimrw and glimr-replay print; the reply comes back over TCP."""
    import socket
    try:
        server = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        server.bind(('::1', 0))
    except OSError:
        print('no IPv6 loopback here: [::1] case skipped')
        return
    server.listen(1)
    thread, got = serve_tcp(server, 1)
    code, out, err = run([play, '--fast', '--wait', '300', rec_path, '[::1]:%d' % server.getsockname()[1]])
    thread.join(10)
    server.close()
    check(code == 0 and got == [b''.join(d for _, d in BLOCKS)] and 'REPLY ' in out, '[::1]:PORT: %d %r %r' % (code, err, out))


def run(args):
    got = subprocess.run(args, capture_output=True, timeout=30)
    return got.returncode, got.stdout.decode(), got.stderr.decode()


def main():
    play = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        rec_path = os.path.join(tmp, 'session.rec')
        with open(rec_path, 'w') as f:
            f.write(recording(BLOCKS))
        check_played(play, rec_path)
        check_errors(play, tmp, rec_path)
        check_host_change(play, tmp)
        check_reply_before_a_closing_host_line(play, tmp)
        check_tcp_v6(play, rec_path)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
