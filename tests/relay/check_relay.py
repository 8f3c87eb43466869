#!/usr/bin/env python3
"""check_relay.py RELAY: glimr-relay between a host and a stand-in for DOSBox's nullmodem (a TCP client in
its non-transparent mode): each host that comes raises the peer's lines (FF 03), each that goes drops them
(FF 00) after its last bytes, data FF is doubled towards DOSBox and undoubled from it, DOSBox's own line
bytes (FF xx) never reach the host, replies reach only the host that is there, and the relay ends when
DOSBox goes. On a pseudo-terminal and on a TCP listener; nothing beyond loopback."""
import os
import select
import socket
import subprocess
import sys
import tempfile
import time

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print('FAIL: ' + what)


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_within(fd_or_sock, want, seconds=3):
    """Reads until want bytes came or the time is up."""
    got = b''
    end = time.time() + seconds
    while len(got) < want and time.time() < end:
        r, _, _ = select.select([fd_or_sock], [], [], 0.05)
        if not r:
            continue
        chunk = fd_or_sock.recv(4096) if isinstance(fd_or_sock, socket.socket) else os.read(fd_or_sock, 4096)
        if not chunk:
            break
        got += chunk
    return got


class Relay:
    def __init__(self, relay, *host_side):
        self.port = free_port()
        self.proc = subprocess.Popen([relay, '--dosbox', str(self.port)] + list(host_side),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.announcement = self.proc.stdout.readline().decode().strip()
        self.box = None
        for _ in range(100):
            try:
                self.box = socket.create_connection(('127.0.0.1', self.port), timeout=2)
                break
            except OSError:
                time.sleep(0.05)

    def dosbox_gets(self, want, what):
        got = read_within(self.box, len(want))
        check(got == want, '%s: DOSBox got %r, expected %r' % (what, got, want))

    def end(self):
        """DOSBox goes: the relay ends by itself, with status 0."""
        self.box.close()
        try:
            code = self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = None
        check(code == 0, 'the relay did not end with DOSBox (%r): %r' % (code, self.proc.stderr.read()))


def open_host(path):
    return os.open(path, os.O_RDWR | os.O_NOCTTY)


def check_pty(relay, tmp):
    link = os.path.join(tmp, 'lcd')
    r = Relay(relay, '--pty', link)
    check(r.announcement.startswith('virtual port: /dev/pts/'), 'pty announcement %r' % r.announcement)
    check(os.path.islink(link), 'the link %s is made' % link)
    r.dosbox_gets(b'\xff\x00', 'no host yet')
    host = open_host(link)
    r.dosbox_gets(b'\xff\x03', 'a host opens the port')
    os.write(host, b'a\xffb\xfeG\x05')
    r.dosbox_gets(b'a\xff\xffb\xfeG\x05', 'data, FF doubled')
    r.box.sendall(b'\x05\xff\xff\xff\x03x')  # a reply, a data FF, DOSBox's own DTR and RTS, a key
    got = read_within(host, 3)
    check(got == b'\x05\xffx', 'the host got %r from DOSBox, expected 05 FF 78' % got)
    os.close(host)
    r.dosbox_gets(b'\xff\x00', 'the host hangs up')
    r.box.sendall(b'\x05')  # a reply with no host there is dropped, not kept for the next one
    time.sleep(0.3)
    host = open_host(link)
    r.dosbox_gets(b'\xff\x03', 'the next host opens the port')
    got = read_within(host, 1, 0.5)
    check(got == b'', 'the next host got the last one\'s reply: %r' % got)
    os.write(host, b'Hi')
    r.dosbox_gets(b'Hi', 'the next host\'s text')
    os.close(host)
    r.dosbox_gets(b'\xff\x00', 'the next host hangs up')
    r.end()
    check(not os.path.lexists(link), 'the link is removed at the end')


def check_tcp(relay):
    r = Relay(relay, '--listen', '127.0.0.1:0')
    check(r.announcement.startswith('listening: 127.0.0.1:'), 'tcp announcement %r' % r.announcement)
    port = int(r.announcement.rsplit(':', 1)[1])
    r.dosbox_gets(b'\xff\x00', 'no host yet')
    for n in range(2):
        host = socket.create_connection(('127.0.0.1', port), timeout=2)
        r.dosbox_gets(b'\xff\x03', 'host %d connects' % n)
        host.sendall(b'\xfeX\xff')
        r.dosbox_gets(b'\xfeX\xff\xff', 'host %d data' % n)
        r.box.sendall(b'\x05')
        got = read_within(host, 1)
        check(got == b'\x05', 'host %d got %r' % (n, got))
        host.close()
        r.dosbox_gets(b'\xff\x00', 'host %d hangs up' % n)
    r.end()


def main():
    relay = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_pty(relay, tmp)
    check_tcp(relay)
    bad = subprocess.run([relay, '--dosbox', '0', '--pty', 'x'], capture_output=True)
    check(bad.returncode == 2 and bad.stderr.startswith(b'usage:'), 'a bad port is refused: %r' % (bad.stderr,))
    if FAILURES:
        return 1
    print('relay: all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
