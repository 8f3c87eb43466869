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
    ('wait-text (?=a) 10', r"ERR bad regex '\(\?=a\)': .*"),  # no lookaround
    ('wait-text ' + 'a' * 4097 + ' 10', r'ERR pattern too long: 4097 bytes, at most 4096'),
    ('wait-text ' + 'a' * 4096 + ' 0', r'ERR timeout'),
    ('wait-text \x01( 10', r"ERR bad regex '\\x01\(': missing \): '\\x01\('"),  # the reason quoted too
    ('wait-bytes 5', r'ERR usage: wait-bytes N TIMEOUT.*'),
    ('wait-bytes x 10', r'ERR usage: wait-bytes N TIMEOUT.*'),
    ('wait-bytes 1 10 20', r'ERR usage: wait-bytes N TIMEOUT.*'),
    ('wait-text \\1 10', r"ERR bad regex '\\1': invalid escape sequence: '\\1'"),  # no backreferences
    ('png', r'ERR usage: png FILE'),
    ('png /nonexistent-folder/panel.png', r"ERR cannot write '/nonexistent-folder/panel\.png': No such file or directory"),
    ('vga-png /tmp/x.png', r"ERR vga-png: this display draws the window's panel; glimr-replay-vga --control draws the DOS screen"),
    ('hello', r'OK glimr-control 1 glimr-replay \S+'),
]

EXTENDED_TABLE = [
    ('feed FE 36', r'OK 10'),
    ('feed FE 4F', r'OK'),  # keys held until polled: no host needed
    ('trace', r'OK \[.*\]'),
    ('press Up', r'OK held'),
    ('press e', r'OK held'),
] + [('press Y', r'OK held')] * 8 + [
    ('press Left', r'OK lost'),
    ('trace', r'OK \["4 \d+ms: key C held for a poll \(43\)","4 \d+ms: key E held for a poll \(45\)",'
              r'("4 \d+ms: key Y held for a poll \(59\)",){8}"4 \d+ms: key A lost, 10 held already \(41\)"\]'),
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
    for data, answers in [(b'', []), (b'text', [rows()]), (b'wait-text x 60000\ntext\n', ['ERR end of input', rows()]),
                          (b'quit\ntext\n', ['OK'])]:
        try:
            child = subprocess.run([replay, '--control'], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=ANSWER_BOUND)
        except subprocess.TimeoutExpired:
            check(False, 'input %r: still running after %d s' % (data, ANSWER_BOUND))
            continue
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
    check_long_lines(replay)


LONGEST_LINE = 1 << 20


def check_long_lines(replay):
    # Each line is measured on its own, however many wait unread before it, and has one answer: long lines
    # sent at once (the limit once counted the lines before), and lines at the limit and one byte past it.
    display = Control(replay)
    lengths = [60000, 1039999, 20005, LONGEST_LINE, LONGEST_LINE + 1, 5]
    data = b''.join(b'x' * n + b'\n' for n in lengths[:-1]) + b'hello\n'
    writer = threading.Thread(target=display.send, args=(data,))  # the answers are read while it writes
    writer.start()
    answers = [display.read() for _ in lengths]
    writer.join()
    expected = [r"ERR unknown command 'x{80}\.\.\.'"] * 4 + [r'ERR line too long: at most 1048576 bytes',
                                                          r'OK glimr-control 1 .*']
    check(all(a is not None and re.fullmatch(e, a) for a, e in zip(answers, expected)),
          'one answer per line, in order: %r' % [a and a[:60] for a in answers])
    run_table(display, [('text', rows())], 'after the long lines')
    code, rest = display.end()
    check(code == 0 and rest == '', 'no answer left over after the long lines: %r' % rest[:200])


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
                        ('vga-png /proc/self/fd/1', r"ERR vga-png '/proc/self/fd/1' is the answers .*"),
                        ('feed ' + '61 ' * 80, 'OK'), ('wait-text (a|a)*b 300', 'ERR timeout'),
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
    run_table(display, [('press A', r'ERR no host to send the key to')], 'a link but no host')

    host = PtyHost(link)
    host.write(b'\xfeXHello')
    run_table(display, [('wait-bytes 7 5000', r'OK 7'), ('wait-text ^Hello 5000', rows('Hello'))], 'host bytes')
    host.write(b'\xfe7')
    check(host.read(1) == b'\x05', 'a reply goes to the host at once')
    check(display.ask('press Enter') == 'OK sent' and host.read(1) == b'E', 'a key goes to the host')
    keyed = [re.sub(r' \d+ms', '', line) for line in json_answer(display, 'trace')[-2:]]
    check(keyed == ['7 FE 37: 7 reply -> reply 05 cursor 6,1', '9: key E sent (45)'],
          'the key is in the trace after the host\'s bytes before it: %r' % keyed)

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


# Patterns that take exponential time in a backtracking matcher, or its stack: each wait is refused at once
# or ends by its TIMEOUT, while the host gets its replies. (pattern, TIMEOUT ms, answer expected)
HOSTILE_PATTERNS = [
    ('.?+a', 20, r"ERR bad regex '\.\?\+a': bad repetition operator: '\?\+'"),
    ('(a|a)*b', 1000, r'ERR timeout'),
    ('(a*)*b', 1000, r'ERR timeout'),
    ('(a+)+b', 1000, r'ERR timeout'),
    ('^(a|aa)+b$', 1000, r'ERR timeout'),
    ('(.*a){20}b', 1000, r'ERR timeout'),
    ('(x+x+)+y', 500, r'ERR timeout'),
    ('(?:a?){40}a{40}b', 500, r'ERR timeout'),
    ('(a|a)*a{40}$', 1000, r'OK \["a{40}",.*'),  # found at once: row 1 ends in 40 a's
    ('(((a{100}){100}){100})', 20, r"ERR bad regex .*: invalid repetition size: '\{100\}'"),
    ('.{1,1000}' * 4 + 'b', 20, r"ERR bad regex .*: pattern too large - compile failed"),
    ('(?:a|b|c|d|e|f){1,1000}' * 10 + 'z', 500, r'ERR timeout'),  # the slowest to compile that is taken
    ('(' * 2000 + 'a' + ')' * 2000, 20, r'OK \[.*'),
    ('(' * 10000 + 'a' + ')' * 10000, 20, r'ERR pattern too long: 20001 bytes, at most 4096'),
    ('a' * 100000, 20, r'ERR pattern too long: 100000 bytes, at most 4096'),
]


def check_hostile_patterns(replay, tmp):
    link = os.path.join(tmp, 'hostile')
    display = Control(replay, ['--pty=' + link, '--size', '40x4'])
    host = PtyHost(link)
    host.write(b'\xfe\x58' + b'a' * 80)
    run_table(display, [('wait-bytes 82 5000', 'OK 82')], 'hostile: the rows')
    print('%-44s %8s %10s %11s  %s' % ('pattern', 'TIMEOUT', 'took (ms)', 'reply (ms)', 'answer'))
    for pattern, timeout, expected in HOSTILE_PATTERNS:
        start = time.monotonic()
        display.send(('wait-text %s %d\n' % (pattern, timeout)).encode())
        reply = '-'
        if timeout >= 500:
            # The host is served while the wait runs: a type query answered at once.
            time.sleep(0.1)
            asked = time.monotonic()
            host.write(b'\xfe7')
            check(host.read(1, bound=2) == b'\x05', '%.40r: the host has its reply during the wait' % pattern)
            reply = '%.1f' % ((time.monotonic() - asked) * 1000)
        answer = display.read()
        took = time.monotonic() - start
        shown = pattern if len(pattern) <= 40 else pattern[:30] + '... (%d)' % len(pattern)
        print('%-44s %8d %10.1f %11s  %s' % (shown, timeout, took * 1000, reply, (answer or '')[:50]))
        check(answer is not None and re.fullmatch(expected, answer) is not None,
              '%.60r answered %r, expected %r' % (pattern, answer and answer[:200], expected))
        # Generous: a refused pattern is answered at once, a timeout on time (under any load).
        check(took < timeout / 1000 + 5, '%.60r took %.1f s against a TIMEOUT of %d ms' % (pattern, took, timeout))
        if answer == 'ERR timeout':
            check(took >= timeout / 1000 - 0.01, '%.60r: timeout after %.3f s, before its TIMEOUT' % (pattern, took))
    # A signal is answered during a hostile wait: the program ends at once and removes its link.
    display.send(b'wait-text (a|a)*b 60000\n')
    time.sleep(0.2)
    start = time.monotonic()
    display.child.send_signal(signal.SIGTERM)
    code, _ = display.end()
    check(code == 0 and time.monotonic() - start < 5 and not os.path.lexists(link),
          'SIGTERM during a wait: status %r after %.1f s' % (code, time.monotonic() - start))
    host.close()


def check_input_ends_a_wait(replay, tmp):
    # The test that asked has gone (its end of the pipe closed): the wait ends at once, then the program,
    # and the link is removed.
    link = os.path.join(tmp, 'ended')
    display = Control(replay, ['--pty=' + link])
    display.send(b'wait-text nowhere 120000\n')
    time.sleep(0.2)
    start = time.monotonic()
    display.child.stdin.close()
    try:
        code = display.child.wait(timeout=ANSWER_BOUND)
    except subprocess.TimeoutExpired:
        display.child.kill()
        code = display.child.wait()
    rest = display.child.stdout.read().decode()
    display.child.stdout.close()
    display.child.stderr.close()
    took = time.monotonic() - start
    check(code == 0 and rest == 'ERR end of input\n' and took < 5 and not os.path.lexists(link),
          'end of input during a wait: status %r, %r after %.1f s, link left %r' % (code, rest, took,
                                                                                  os.path.lexists(link)))
    # The same when the writer is killed with more commands than the display keeps (its input unread, the
    # writer blocked): the hang-up ends the wait, the commands read are answered, then the rest.
    writer = subprocess.Popen([sys.executable, '-c',
                               'import sys\n'
                               'sys.stdout.buffer.write(b"wait-text nowhere 120000\\n")\n'
                               'sys.stdout.flush()\n'
                               'sys.stderr.write("ready\\n")\n'
                               'sys.stderr.flush()\n'
                               'sys.stdout.buffer.write((b"x" * 999999 + b"\\n") * 12)\n'
                               'sys.stdout.flush()\n'
                               'import time; time.sleep(600)\n'], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    child = subprocess.Popen([replay, '--control', '--pty=' + link], stdin=writer.stdout, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    writer.stdout.close()
    answers = []
    reader = threading.Thread(target=lambda: answers.extend(child.stdout.read().decode().splitlines()))
    reader.start()
    # Killed once the wait is sent and while the rest is being written (whether or not the display took it yet).
    select.select([writer.stderr], [], [], ANSWER_BOUND)
    time.sleep(0.3)
    start = time.monotonic()
    writer.kill()
    writer.wait()
    writer.stderr.close()
    try:
        code = child.wait(timeout=ANSWER_BOUND)
    except subprocess.TimeoutExpired:
        child.kill()
        code = child.wait()
    reader.join()
    took = time.monotonic() - start
    check(code == 0 and took < 5 and answers[1:2] == ['ERR end of input'] and len(answers) <= 14 and
          not os.path.lexists(link), 'writer killed during a wait: status %r after %.1f s, answers %r' %
          (code, took, [a[:40] for a in answers]))


def check_own_streams(replay, tmp):
    # No picture goes into the mode's own input, answer stream or virtual port, whatever kind of file it is.
    link = os.path.join(tmp, 'own')
    script = os.path.join(tmp, 'cmds.txt')
    commands = 'png %s\npng %s\npng /proc/self/fd/1\npng /dev/stdout\npng /proc/self/fd/0\nport\n' % (script, link)
    with open(script, 'w') as f:
        f.write(commands)
    with open(script, 'rb') as f:
        child = subprocess.run([replay, '--control', '--pty=' + link], stdin=f, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=ANSWER_BOUND)
    lines = child.stdout.split(b'\n')
    expected = [rb'OK glimr-control .*', rb"ERR png '.*cmds\.txt' is standard input: refused, nothing written",
                rb"ERR png '.*own' is the virtual port '/dev/pts/\d+': refused, nothing written",
                rb"ERR png '/proc/self/fd/1' is the answers '/dev/stdout': refused, nothing written",
                rb"ERR png '/dev/stdout' is the answers '/dev/stdout': refused, nothing written",
                rb"ERR png '/proc/self/fd/0' is standard input: refused, nothing written", rb'OK /dev/pts/\d+', rb'']
    check(len(lines) == len(expected) and all(re.fullmatch(e, l) for e, l in zip(expected, lines)),
          'pictures onto the own streams: %r' % child.stdout[:600])
    with open(script) as f:
        check(f.read() == commands, 'the script is left as it was')
    # A pipe as standard input, the link's port itself: the host reads nothing of a picture.
    display = Control(replay, ['--pty=' + link])
    host = PtyHost(link)
    port = display.ask('port')[3:]
    run_table(display, [('png ' + port, r"ERR png '/dev/pts/\d+' is the virtual port .*"),
                        ('png /proc/self/fd/0', r"ERR png '/proc/self/fd/0' is standard input: .*"),
                        ('panel-png ' + link, r"ERR panel-png '.*own' is the virtual port .*")], 'own port')
    check(host.read(1, bound=0.3) == b'', 'nothing reached the host')
    host.close()
    display.end()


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
    # wait-idle's TIMEOUT is MS + 10000 unless given: an idle time past 10 s still ends in OK. Runs beside
    # the other checks.
    idle = Control(replay)
    idle.send(b'wait-idle 10100\n')
    idle_start = time.monotonic()
    with tempfile.TemporaryDirectory() as tmp:
        check_tables(replay)
        check_input_ends(replay)
        os.mkdir(os.path.join(tmp, 'pictures'))
        check_pictures(replay, replay_vga, os.path.join(tmp, 'pictures'))
        check_pty_host(replay, tmp)
        check_tcp_host(replay)
        check_hostile_patterns(replay, tmp)
        check_input_ends_a_wait(replay, tmp)
        check_own_streams(replay, tmp)
        check_bad_options(replay, tmp)
    answer = idle.read(bound=max(idle_start + 10.1 + ANSWER_BOUND - time.monotonic(), 0))
    took = time.monotonic() - idle_start
    check(answer == 'OK' and took >= 10.09, "wait-idle 10100 without TIMEOUT: %r after %.1f s" % (answer, took))
    idle.end()
    if failures:
        print('%d failure(s)' % len(failures))
        sys.exit(1)
    print('glimr-replay --control: all checks passed')


if __name__ == '__main__':
    main()
