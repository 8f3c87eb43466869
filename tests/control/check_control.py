#!/usr/bin/env python3
"""check_control.py REPLAY REPLAY_VGA: glimr-replay --control, the protocol as a table of commands and answers.

Each table row is a command line and the pattern its one answer line must match in full; the rows of a table
run in order on one display. Then what the table cannot show: a host on the virtual port and on TCP (its
bytes, replies and keys, a hang-up and a return, its bytes taken while a command waits), waits that end in
"ERR timeout" no sooner than their TIMEOUT and well within a generous bound, commands that arrive during a
wait, pictures that leave an existing file alone when they fail (written as every output is), end of input, signals and bad options.
"""
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty

failures = []
ANSWER_BOUND = 10  # seconds: no answer may take longer, whatever the machine's load


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAILED:', what)


class Control:
    def __init__(self, program, args=()):
        self.child = subprocess.Popen([program, '--control'] + list(args), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.buffer = b''
        self.greeting = self.read()

    def send(self, data):
        self.child.stdin.write(data)
        self.child.stdin.flush()

    def read(self, bound=ANSWER_BOUND):
        deadline = time.monotonic() + bound
        while b'\n' not in self.buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.child.stdout], [], [], max(left, 0))
            if not ready:
                return None
            block = os.read(self.child.stdout.fileno(), 1 << 20)
            if not block:
                return None
            self.buffer += block
        line, self.buffer = self.buffer.split(b'\n', 1)
        return line.decode('utf-8', 'replace')

    def ask(self, line, bound=ANSWER_BOUND):
        self.send(line.encode() + b'\n')
        return self.read(bound)

    def end(self):
        self.child.stdin.close()
        code = self.child.wait(timeout=ANSWER_BOUND)
        rest = self.child.stdout.read().decode()
        self.child.stdout.close()
        self.child.stderr.close()
        return code, rest


def rows(*texts, width=20, height=4):
    texts = list(texts) + [''] * (height - len(texts))
    return 'OK ' + re.escape(json.dumps([t.ljust(width) for t in texts], separators=(',', ':')))


def run_table(display, table, where):
    for line, expected in table:
        answer = display.ask(line)
        check(answer is not None and re.fullmatch(expected, answer) is not None,
              '%s: %r answered %r, expected %r' % (where, line, answer, expected))


def json_answer(display, line):
    answer = display.ask(line)
    if answer is None or not answer.startswith('OK '):
        check(False, '%r answered %r' % (line, answer))
        return None
    return json.loads(answer[3:])


# Commands on a display without a host: every command's answer, its bad arguments, and the state it leaves.
NO_HOST_TABLE = [
    ('hello', r'OK glimr-control 1 glimr-replay \S+'),
    ('port', r'ERR no link: started without --pty or --listen'),
    ('text', rows()),
    ('feed 48 69', r'OK'),
    ('text', rows('Hi')),
    ('  text  ', rows('Hi')),
    ('text\r', rows('Hi')),
    ('feed FE37', r'OK 05'),
    ('feed fe 37 FE 37', r'OK 05 05'),
    ('feed 22 5C 7E', r'OK'),
    ('text', rows(r'Hi"??')),
    ('cursor', r'OK \{"col":6,"row":1,"underline":false,"block":true\}'),
    ('feed FE 47 01', r'OK'),  # half a command: waits in the dump's pending bytes
    ('json', r'OK \{"columns":20,"rows":4,.*"pending":\[254,71,1\],.*\}'),
    ('reset', r'OK'),
    ('json', r'OK \{"columns":20,"rows":4,.*"pending":\[\],.*\}'),
    ('feed FE 50 40', r'OK'),
    ('status', r'OK \{"backlight":" On","contrast":" 64","gpo":"Off","host":false,"hosts":0,"bytes":0,'
               r'"repliesSent":0,"repliesDropped":0\}'),
    ('trace', r'OK \["0 \d+ms 48 69: text \\"Hi\\" -> cursor 3,1",.*"[^"]*host change",.*\]'),
    ('trace', r'OK \[\]'),
    ('tick', r'OK'),
    ('tick 3', r'OK'),
    ('wait-idle 0', r'OK'),
    ('wait-idle 20 1000', r'OK'),
    ('wait-text ^Hi"\?\? 1000', rows('Hi"??')),
    ('wait-text i"\?\? {3} 1000', rows('Hi"??')),  # the pattern may hold blanks; the timeout is the last word
    ('wait-bytes 0 1000', r'OK 0'),
    ('wait-text nowhere 0', r'ERR timeout'),
    ('wait-bytes 1 0', r'ERR timeout'),
    ('wait-bytes 1 30', r'ERR timeout'),
    # Bad commands and arguments: an ERR line each, and the session goes on.
    ('bogus', r"ERR unknown command 'bogus'"),
    ('\x1b[2Jx', r"ERR unknown command '\\x1B\[2Jx'"),
    ('x' * 200, r"ERR unknown command 'x{80}\.\.\.'"),
    ('TEXT', r"ERR unknown command 'TEXT'"),
    ('text now', r'ERR text takes no argument'),
    ('quit later', r'ERR quit takes no argument'),
    ('feed', r'ERR usage: feed HEX.*'),
    ('feed F', r'ERR usage: feed HEX.*'),
    ('feed GG', r'ERR usage: feed HEX.*'),
    ('tick many', r'ERR usage: tick \[N\].*'),
    ('tick 100001', r'ERR usage: tick \[N\].*'),
    ('press', r'ERR usage: press KEY.*'),
    ('press Z', r'ERR usage: press KEY.*'),
    ('press Home', r'ERR usage: press KEY.*'),
    ('press A', r'ERR no host to send the key to'),
    ('wait-idle', r'ERR usage: wait-idle MS \[TIMEOUT\].*'),
    ('wait-idle -1', r'ERR usage: wait-idle.*'),
    ('wait-idle 3600001', r'ERR usage: wait-idle.*'),
    ('wait-idle 10 20 30', r'ERR usage: wait-idle.*'),
    ('wait-text Hi', r'ERR usage: wait-text REGEX TIMEOUT.*'),
    ('wait-text Hi soon', r'ERR usage: wait-text REGEX TIMEOUT.*'),
    ('wait-text ([ 100', r"ERR bad regex '\(\[': .*"),
    ('wait-bytes 5', r'ERR usage: wait-bytes N TIMEOUT.*'),
    ('wait-bytes x 10', r'ERR usage: wait-bytes N TIMEOUT.*'),
    ('png', r'ERR usage: png FILE'),
    ('png /nonexistent-folder/panel.png', r"ERR cannot write '/nonexistent-folder/panel\.png': No such file or directory"),
    ('vga-png /tmp/x.png', r"ERR vga-png: this display draws the window's panel; glimr-replay-vga --control draws the DOS screen"),
    ('hello', r'OK glimr-control 1 glimr-replay \S+'),
]

EXTENDED_TABLE = [
    ('feed FE 36', r'OK 10'),
    ('feed FE 4F', r'OK'),  # keys held until polled: no host needed
    ('press Up', r'OK held'),
    ('press e', r'OK held'),
] + [('press Y', r'OK held')] * 8 + [
    ('press Left', r'OK lost'),
    ('json', r'OK .*"keypad":\{"mode":"hold until polled","held":\[67,69,89,89,89,89,89,89,89,89\],"lostKeys":1.*'),
    ('feed FE 26 FE 26', r'OK 43 45'),
    ('feed 0C 41', r'OK'),
    ('text', rows('A', width=16, height=2)),
]


def check_tables(replay):
    display = Control(replay)
    check(re.fullmatch(r'OK glimr-control 1 glimr-replay \S+', display.greeting or '') is not None,
          'the first line is the answer to hello: %r' % display.greeting)
    display.send(b'\n   \n')  # blank lines are no commands: no answer, so the next answer is the next command's
    run_table(display, NO_HOST_TABLE, 'no host')
    check(display.ask('quit') == 'OK', 'quit answers OK')
    code, rest = display.end()
    check(code == 0 and rest == '', 'quit ends with status 0 and nothing after its OK: %r %r' % (code, rest))

    display = Control(replay, ['--extended', '--size', '16x2'])
    run_table(display, EXTENDED_TABLE, 'extended')
    display.end()


def check_input_ends(replay):
    # The end of input ends the session cleanly, also after a last line without its newline; a wait still
    # answers first.
    for data, answers in [(b'', []), (b'text', [rows()]), (b'wait-text x 200\ntext\n', ['ERR timeout', rows()]),
                          (b'quit\ntext\n', ['OK'])]:
        child = subprocess.run([replay, '--control'], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=ANSWER_BOUND)
        lines = child.stdout.decode().splitlines()
        check(child.returncode == 0 and len(lines) == 1 + len(answers) and
              all(re.fullmatch(a, l) for a, l in zip(answers, lines[1:])),
              'input %r: status %d, lines %r' % (data, child.returncode, lines))
    # A line beyond the limit is refused up to its newline; the next command is answered.
    display = Control(replay)
    display.send(b'feed ' + b'41' * (600 * 1024) + b'\n')
    check(re.fullmatch(r'ERR line too long: .*', display.read() or '') is not None, 'a too long line is refused')
    run_table(display, [('text', rows())], 'after a too long line')
    display.end()


def check_pictures(replay, replay_vga, tmp):
    display = Control(replay, ['--size', '16x2'])
    panel = os.path.join(tmp, 'panel.png')
    run_table(display, [('feed 48 69', 'OK'), ('png ' + panel, 'OK')], 'png')
    with open(panel, 'rb') as f:
        head = f.read(24)
    check(head[:8] == b'\x89PNG\r\n\x1a\n' and head[16:24] == bytes([0, 0, 1, 0xf9, 0, 0, 0, 0x71]),
          'png writes the 505 x 113 panel')
    # A picture that fails leaves what stood there as it was and no file of its own beside it.
    folder = os.path.join(tmp, 'taken')
    os.mkdir(folder)
    open(os.path.join(folder, 'keep'), 'w').close()
    run_table(display, [('png ' + folder, r"ERR cannot write '.*': a folder")], 'png onto a folder')
    check(sorted(os.listdir(tmp)) == ['panel.png', 'taken'] and os.listdir(folder) == ['keep'],
          'a failed png leaves nothing behind: %r' % os.listdir(tmp))
    # A file name may hold blanks: it is the rest of the line.
    spaced = os.path.join(tmp, 'a panel.png')
    run_table(display, [('png ' + spaced, 'OK')], 'png with a blank in the name')
    check(os.path.exists(spaced), 'png FILE takes the rest of the line')
    display.end()

    screen = os.path.join(tmp, 'screen.png')
    display = Control(replay_vga)
    run_table(display, [('hello', r'OK glimr-control 1 glimr-replay-vga \S+'), ('feed 48 69', 'OK'),
                        ('vga-png ' + screen, 'OK'),
                        ('png ' + panel, r"ERR png: this display draws the DOS screen; .*")], 'vga')
    with open(screen, 'rb') as f:
        head = f.read(24)
    check(head[16:24] == bytes([0, 0, 2, 0x80, 0, 0, 1, 0xe0]), 'vga-png writes the 640 x 480 screen')
    display.end()


class PtyHost:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)

    def write(self, data):
        os.write(self.fd, data)

    def read(self, count, bound=5):
        data = b''
        deadline = time.monotonic() + bound
        while len(data) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], max(deadline - time.monotonic(), 0))
            if ready:
                data += os.read(self.fd, count - len(data))
        return data

    def close(self):
        os.close(self.fd)


def timed(display, line):
    start = time.monotonic()
    answer = display.ask(line)
    return answer, time.monotonic() - start


def check_pty_host(replay, tmp):
    link = os.path.join(tmp, 'lcd')
    display = Control(replay, ['--pty=' + link])
    port = display.ask('port')
    check(re.fullmatch(r'OK /dev/pts/\d+', port or '') is not None and os.path.realpath(link) == port[3:],
          'port names the virtual port the link points at: %r' % port)
    check(json_answer(display, 'status')['hosts'] == 0, 'no host yet')

    host = PtyHost(link)
    host.write(b'\xfeXHello')
    run_table(display, [('wait-bytes 7 5000', r'OK 7'), ('wait-text ^Hello 5000', rows('Hello'))], 'host bytes')
    host.write(b'\xfe7')
    check(host.read(1) == b'\x05', 'a reply goes to the host at once')
    check(display.ask('press Enter') == 'OK sent' and host.read(1) == b'E', 'a key goes to the host')

    # Bytes are taken, and replies sent, while a command waits.
    display.send(b'wait-text nowhere 1500\n')
    time.sleep(0.1)
    host.write(b'\xfe7')
    check(host.read(1, bound=2) == b'\x05', 'the host gets its reply while wait-text waits')
    check(display.read() == 'ERR timeout', 'the wait still ends in timeout')

    # A host that hangs up with half a command sent, and one that comes back: the half command is dropped.
    host.write(b'\xfeG')
    host.close()
    run_table(display, [('wait-idle 100 5000', 'OK')], 'first host gone')
    host = PtyHost(link)
    host.write(b'X')
    run_table(display, [('wait-text HelloX 5000', rows('HelloX'))], 'second host')
    status = json_answer(display, 'status')
    check(status['hosts'] == 2 and status['host'] is True, 'the second host is counted: %r' % status)
    trace = json_answer(display, 'trace')
    check(any(line.endswith('host change') for line in trace), 'the trace says where the new host began')

    # reset: the replies the host has not read are dropped.
    before = json_answer(display, 'status')['bytes']
    host.write(b'\xfe7')
    run_table(display, [('wait-bytes %d 5000' % (before + 2), 'OK %d' % (before + 2)), ('reset', 'OK')], 'reset')
    check(host.read(1, bound=0.3) == b'', 'reset drops the reply the host had not read')

    # wait-idle waits out a host that keeps writing, and ends after its last byte.
    done = threading.Event()

    def chatter():
        for _ in range(20):
            host.write(b'.')
            time.sleep(0.02)
        done.set()
    writer = threading.Thread(target=chatter)
    writer.start()
    check(display.ask('wait-idle 200 10000') == 'OK' and done.is_set(), 'wait-idle ends after the last byte')
    writer.join()

    # Timeouts end on time, while the host floods: never before TIMEOUT, and within a generous bound.
    stop = threading.Event()

    def flood():
        while not stop.is_set():
            host.write(b'\xfeH')
            host.read(64, bound=0.001)
            time.sleep(0.005)
    writer = threading.Thread(target=flood)
    writer.start()
    for line in ['wait-idle 1000 300', 'wait-text nowhere 300', 'wait-bytes 100000000 300']:
        answer, seconds = timed(display, line)
        check(answer == 'ERR timeout' and 0.29 <= seconds < 5, '%r: %r after %.3f s' % (line, answer, seconds))
    # Commands sent during a wait are answered after it, in order.
    display.send(b'wait-text nowhere 200\ntext\ncursor\n')
    answers = [display.read() for _ in range(3)]
    check(answers[0] == 'ERR timeout' and answers[1].startswith('OK [') and answers[2].startswith('OK {"col"'),
          'commands after a wait: %r' % answers)
    stop.set()
    writer.join()
    host.close()

    # The end of input ends the session: status 0 and the link removed.
    code, _ = display.end()
    check(code == 0 and not os.path.lexists(link), 'end of input: status %r, link removed' % code)

    display = Control(replay, ['--pty=' + link])
    display.child.send_signal(signal.SIGTERM)
    code, _ = display.end()
    check(code == 0 and not os.path.lexists(link), 'SIGTERM: status %r, link removed' % code)


def check_tcp_host(replay):
    display = Control(replay, ['--listen', '0', '--extended'])
    port = display.ask('port')
    match = re.fullmatch(r'OK 127\.0\.0\.1:(\d+)', port or '')
    check(match is not None, 'port names the listener: %r' % port)
    sock = socket.create_connection(('127.0.0.1', int(match.group(1))), timeout=5)
    sock.sendall(b'\x0cover TCP\xfe\x36')
    run_table(display, [('wait-text ^over TCP 5000', rows('over TCP')), ('press Down', 'OK sent')], 'tcp')
    received = b''
    deadline = time.monotonic() + 5
    while len(received) < 2 and time.monotonic() < deadline:
        received += sock.recv(16)
    check(received == b'\x10D', 'the reply and the key reach the TCP host: %r' % received)
    sock.close()
    run_table(display, [('wait-idle 100 5000', 'OK')], 'tcp host gone')
    check(json_answer(display, 'status')['host'] is False, 'the TCP host has gone')
    display.end()


def check_bad_options(replay, tmp):
    taken = socket.socket()
    taken.bind(('127.0.0.1', 0))
    taken.listen(1)
    cases = [
        (['--control', os.path.join(tmp, 'input.bin')], 'an input file'),
        (['--control', '--text'], '--text'),
        (['--control', '--json'], '--json'),
        (['--control', '--trace'], '--trace'),
        (['--control', '--ticks', '2'], '--ticks'),
        (['--control', '--pty', '--until-hangup'], '--until-hangup'),
        (['--control', '--pty', '--for', '1'], '--for'),
        (['--control', '--png', os.path.join(tmp, 'x.png')], '--png'),
        (['--control', '--pty=' + os.path.join(tmp, 'no', 'such', 'folder', 'lcd')], 'folder'),
        (['--control', '--listen', '127.0.0.1:%d' % taken.getsockname()[1]], 'listen'),
        (['--control', '--size', '21x4'], '--size'),
    ]
    for args, word in cases:
        child = subprocess.run([replay] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=ANSWER_BOUND)
        check(child.returncode == 2 and child.stdout == b'' and child.stderr.strip(),
              '%r: status %d, stdout %r, stderr %r' % (args, child.returncode, child.stdout, child.stderr))
    taken.close()


def main():
    replay, replay_vga = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        check_tables(replay)
        check_input_ends(replay)
        os.mkdir(os.path.join(tmp, 'pictures'))
        check_pictures(replay, replay_vga, os.path.join(tmp, 'pictures'))
        check_pty_host(replay, tmp)
        check_tcp_host(replay)
        check_bad_options(replay, tmp)
    if failures:
        print('%d failure(s)' % len(failures))
        sys.exit(1)
    print('glimr-replay --control: all checks passed')


if __name__ == '__main__':
    main()
