#!/usr/bin/env python3
"""The programs' outputs as a careless or hostile user meets them, each case as root and (where the machine
runs the test as root) once more as the user nobody, dropped to with setpriv:

- a refused start leaves an existing trace or recording as it was;
- in a world-writable sticky folder made here, another user's link is not followed and another user's file
  is not overwritten, while one's own link is followed;
- an output that is the input (also as standard input) or another output is refused before anything is
  written;
- a FIFO nobody reads is said at once, not waited for;
- a PNG that cannot be written whole leaves no file, or the old one;
- glimr-play sleeps through a far wait, ends a loop over nothing, checks FILE before it opens TARGET and
  sends a recording as raw bytes with --raw;
- messages show outside bytes as \\xNN and cut a long argument;
- glimrw refuses a named port that is no serial device, and ends with status 2 when a trace write failed;
- every program refuses a single-valued option given twice.

Usage: check_safety.py GLIMR_REPLAY GLIMRW|- GLIMR_PLAY [--as-user]
"""
import os
import pty
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

REPLAY, GLIMRW, PLAY = sys.argv[1], sys.argv[2], sys.argv[3]
AS_USER = '--as-user' in sys.argv
FAILURES = []
RECORDING = b'glimr-recording 1 size=20x4 baud=19200\n0 48 69\n'


def check(ok, what):
    print(('ok: ' if ok else 'FAILED: ') + what)
    if not ok:
        FAILURES.append(what)


def run(args, stdin=None, timeout=20, env=None, limit=None):
    def preexec():
        if limit:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    p = subprocess.run(args, stdin=stdin if stdin is not None else subprocess.DEVNULL, capture_output=True,
                       timeout=timeout, env=env, preexec_fn=preexec if limit else None)
    return p.returncode, p.stdout, p.stderr


def window_env(tmp):
    env = dict(os.environ)
    for name in ('DISPLAY', 'WAYLAND_DISPLAY'):
        env.pop(name, None)
    env['QT_QPA_PLATFORM'] = 'offscreen'
    runtime = os.path.join(tmp, 'runtime')
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env['XDG_RUNTIME_DIR'] = runtime
    return env


def printable(data):
    return all(32 <= b < 127 or b == 10 for b in data)


def write(path, data, mode=0o644):
    with open(path, 'wb') as f:
        f.write(data)
    os.chmod(path, mode)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def check_refused_start_keeps_files(tmp):
    if GLIMRW == '-':
        return
    env = window_env(tmp)
    busy = socket.socket()
    busy.bind(('127.0.0.1', 0))
    busy.listen(1)
    port = busy.getsockname()[1]
    kept = os.path.join(tmp, 'bug.rec')
    for name, args in (('--record, a port that does not exist', ['--record', kept, '--port', tmp + '/none']),
                       ('--record, a TCP port in use', ['--record', kept, '--listen', str(port)]),
                       ('--trace=FILE, a port that does not exist', ['--trace=' + kept, '--port', tmp + '/none']),
                       ('--trace=FILE, a TCP port in use', ['--trace=' + kept, '--listen', str(port)])):
        write(kept, RECORDING)
        code, out, err = run([GLIMRW] + args, env=env)
        check(code == 2 and read(kept) == RECORDING, 'glimrw %s: exit 2, the file kept (%d, %r)' % (name, code, err))
    busy.close()


def check_same_files(tmp):
    rec = os.path.join(tmp, 'in.rec')
    for name, args, stdin in (('--png in.rec in.rec', ['--png', rec, rec], None),
                              ('--png in.rec < in.rec', ['--png', rec], rec),
                              ('--png link-to-in.rec in.rec', ['--png', rec + '.link', rec], None)):
        write(rec, RECORDING)
        if os.path.lexists(rec + '.link'):
            os.unlink(rec + '.link')
        os.symlink(rec, rec + '.link')
        with open(stdin or os.devnull, 'rb') as f:
            code, out, err = run([REPLAY] + args, stdin=f)
        check(code == 2 and read(rec) == RECORDING and b'refused' in err,
              'glimr-replay %s: exit 2, the input kept (%d, %r)' % (name, code, err))
    # Standard output is an output too: a PNG onto the file it is redirected to is refused; through a pipe
    # (/dev/stdout, a link the kernel resolves) the picture is written into it.
    out = os.path.join(tmp, 'out.json')
    with open(out, 'wb') as f:
        p = subprocess.run([REPLAY, '--png', out, rec], stdout=f, stderr=subprocess.PIPE, timeout=20)
    check(p.returncode == 2 and b'same file as standard output' in p.stderr,
          'glimr-replay --png F > F: exit 2 (%d, %r)' % (p.returncode, p.stderr))
    code, out, err = run([REPLAY, '--png', '/dev/stdout', rec])
    check(code == 0 and out[:4] == b'\x89PNG', 'glimr-replay --png /dev/stdout into a pipe: the picture (%d, %r)'
          % (code, err))
    if GLIMRW != '-':
        f = os.path.join(tmp, 'both')
        code, out, err = run([GLIMRW, '--record', f, '--trace=' + f, '--pty'], env=window_env(tmp))
        check(code == 2 and b'same file' in err and not os.path.exists(f),
              'glimrw --record F --trace=F: exit 2, nothing written (%d, %r)' % (code, err))
        link = os.path.join(tmp, 'lcd')
        code, out, err = run([GLIMRW, '--pty=' + link, '--record', link], env=window_env(tmp))
        check(code == 2 and not os.path.lexists(link),
              'glimrw --pty=LINK --record LINK: exit 2 (%d, %r)' % (code, err))


def check_sticky_folder(tmp, as_user):
    """A world-writable sticky folder, as /tmp is: root and nobody both write there."""
    shared = tempfile.mkdtemp(prefix='glimr-sticky-', dir='/tmp')
    try:
        os.chmod(shared, 0o1777)
        victim = os.path.join(tmp, 'victim')
        write(victim, b'only root writes this\n', 0o600)
        other_uid = 65534
        me = os.geteuid()
        rec = os.path.join(shared, 'in.rec')
        write(rec, RECORDING)
        # Another user's link to the victim: as root, not followed.
        trap = os.path.join(shared, 'out')
        os.symlink(victim, trap)
        os.lchown(trap, other_uid, -1)
        for name, args, env in (('glimr-replay --png', [REPLAY, '--png', trap, rec], None),
                                ('glimr-replay --vga-png', [REPLAY, '--vga-png', trap, rec], None)) + (
                                (('glimrw --trace=', [GLIMRW, '--trace=' + trap, '--pty'], window_env(tmp)),
                                 ('glimrw --record', [GLIMRW, '--record', trap, '--pty'], window_env(tmp)))
                                if GLIMRW != '-' else ()):
            code, out, err = run(args, env=env)
            check(code == 2 and read(victim) == b'only root writes this\n' and b'not followed' in err,
                  '%s through another user\'s link in a sticky folder: exit 2, not followed (%d, %r)' %
                  (name, code, err))
        os.unlink(trap)
        # One's own link there is followed.
        own = os.path.join(shared, 'own')
        target = os.path.join(tmp, 'own-target.png')
        os.symlink(target, own)
        code, out, err = run([REPLAY, '--png', own, rec])
        check(code == 0 and read(target)[:4] == b'\x89PNG' and os.path.islink(own),
              'glimr-replay --png through one\'s own link in a sticky folder: written beside its target (%d, %r)'
              % (code, err))
        os.unlink(own)
        if as_user:
            # nobody meets root's file and root's link there.
            rootfile = os.path.join(shared, 'root.png')
            write(rootfile, b'root\'s', 0o666)
            rootlink = os.path.join(shared, 'rootlink.png')
            os.symlink(victim, rootlink)
            drop = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups']
            code, out, err = run(drop + [STAGED['replay'], '--png', rootfile, '/dev/null'])
            check(code == 2 and read(rootfile) == b'root\'s' and b"another user's file" in err,
                  'as nobody, root\'s file in a sticky folder: exit 2, kept (%d, %r)' % (code, err))
            code, out, err = run(drop + [STAGED['replay'], '--png', os.path.join(shared, 'mine.png'), '/dev/null'])
            check(code == 0, 'as nobody, a new file in a sticky folder is written (%d, %r)' % (code, err))
            del rootlink
    finally:
        shutil.rmtree(shared, ignore_errors=True)


def check_fifo(tmp):
    fifo = os.path.join(tmp, 'fifo')
    os.mkfifo(fifo)
    start = time.monotonic()
    code, out, err = run([REPLAY, '--png', fifo, '/dev/null'], timeout=10)
    check(code == 2 and b'no program reads' in err, 'glimr-replay --png FIFO without a reader: exit 2 at once (%d, %r)'
          % (code, err))
    if GLIMRW != '-':
        for name, args in (('--trace=FIFO', ['--trace=' + fifo, '--pty']),):
            code, out, err = run([GLIMRW] + args, env=window_env(tmp), timeout=20)
            check(code == 2 and b'no program reads' in err,
                  'glimrw %s without a reader: exit 2 before any window (%d, %r)' % (name, code, err))
    check(time.monotonic() - start < 15, 'nothing waited for a reader')


def check_failed_png(tmp):
    out = os.path.join(tmp, 'x.png')
    for existing in (False, True):
        if existing:
            write(out, b'old picture')
        elif os.path.exists(out):
            os.unlink(out)
        code, _, err = run([REPLAY, '--png', out, '/dev/null'], limit=200)
        kept = read(out) == b'old picture' if existing else not os.path.exists(out)
        leftovers = [n for n in os.listdir(tmp) if n.startswith('.x.png')]
        check(code == 2 and kept and not leftovers,
              'a --png that cannot be written whole (%s): exit 2, %s (%d, %r)' %
              ('over an old one' if existing else 'new', 'the old kept' if existing else 'no file', code, err))


def check_play(tmp):
    target = os.path.join(tmp, 'target')
    write(target, b'')
    # A block 2^31 ms ahead: the player sleeps (no CPU) until it is stopped.
    far = os.path.join(tmp, 'far.rec')
    write(far, RECORDING + b'%d 41\n' % (2 ** 31 + 5))
    p = subprocess.Popen([PLAY, '--file', far, target], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(1.5)
    p.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    cpu = usage.ru_utime + usage.ru_stime
    check(cpu < 0.5, 'glimr-play waiting 2^31 ms ahead: %.2f s of CPU in 1.5 s' % cpu)
    beyond = os.path.join(tmp, 'beyond.rec')
    write(beyond, RECORDING + b'9223372036854775807 41\n')
    code, out, err = run([PLAY, '--file', beyond, target])
    check(code == 2 and b'beyond' in err, 'glimr-play: a time past 31 years is malformed (%d, %r)' % (code, err))
    header = os.path.join(tmp, 'header.rec')
    write(header, b'glimr-recording 1 size=20x4 baud=19200\n')
    for name, path in (('header only', header), ('/dev/null', '/dev/null')):
        code, out, err = run([PLAY, '--loop', '--file', path, target], timeout=10)
        check(code == 2 and b'nothing to loop over' in err,
              'glimr-play --loop on a recording with no blocks (%s): ends with a reason (%d, %r)' % (name, code, err))
    # FILE first: a TCP emulator never sees a host for an unreadable FILE.
    server = socket.socket()
    server.bind(('127.0.0.1', 0))
    server.listen(1)
    server.settimeout(0.5)
    code, out, err = run([PLAY, os.path.join(tmp, 'none.rec'), '127.0.0.1:%d' % server.getsockname()[1]])
    try:
        server.accept()
        connected = True
    except socket.timeout:
        connected = False
    server.close()
    check(code == 2 and not connected, 'glimr-play with an unreadable FILE: exit 2, no connection (%d, %r)' % (code, err))
    rec = os.path.join(tmp, 'raw.rec')
    write(rec, RECORDING)
    code, out, err = run([PLAY, '--file', rec, rec])
    check(code == 2 and read(rec) == RECORDING and b'refused' in err,
          'glimr-play --file F F: exit 2, F kept (%d, %r)' % (code, err))
    code, out, err = run([PLAY, '--raw', '--wait', '0', '--file', rec, target])
    check(code == 0 and read(target) == RECORDING, 'glimr-play --raw sends a recording as its bytes (%d, %r)' % (code, err))


def check_messages(tmp):
    bad = os.path.join(tmp, 'bad.rec')
    write(bad, RECORDING + b'1\x00\x1b]0;owned\x07\x1b[2J 41\n')
    code, out, err = run([REPLAY, bad])
    check(code == 2 and printable(err) and b'\\x1B' in err and b'\\x00' in err,
          'glimr-replay: a malformed line\'s ESC, BEL and NUL shown as \\xNN (%r)' % err)
    code, out, err = run([PLAY, '--file', bad, os.path.join(tmp, 'target')])
    check(code == 2 and printable(err), 'glimr-play: the same line shown as \\xNN (%r)' % err)
    huge = '--' + 'a' * 131000  # about the longest argument the system passes
    for name, args, env in (('glimr-replay', [REPLAY, huge], None), ('glimr-play', [PLAY, huge, 'x', 'y'], None),
                            ('glimr-replay, a huge value', [REPLAY, '--size', 'x' * 131000], None)) + (
                            (('glimrw', [GLIMRW, huge], window_env(tmp)),) if GLIMRW != '-' else ()):
        code, out, err = run(args, env=env)
        check(code == 2 and len(err) < 400 and b'...' in err,
              '%s: a 131 KB argument is cut in the message (%d, %d bytes)' % (name, code, len(err)))
    code, out, err = run([REPLAY, '--size', '\x1b[2J'])
    check(code == 2 and printable(err) and b'\\x1B[2J' in err, 'glimr-replay: ESC in a value shown as \\x1B (%r)' % err)


def check_repeated_options(tmp):
    rec = os.path.join(tmp, 'in.rec')
    write(rec, RECORDING)
    cases = [('glimr-replay --size', [REPLAY, '--size', '16x2', '--size=20x4', rec], b'--size given twice'),
             ('glimr-replay --png', [REPLAY, '--png', tmp + '/a.png', '--png', tmp + '/b.png', rec], b'--png given twice'),
             ('glimr-play --speed', [PLAY, '--speed', '2', '--speed', '3', rec, 'x'], b'--speed given twice'),
             ('glimr-play --wait', [PLAY, '--wait=1', '--wait=2', rec, 'x'], b'--wait given twice')]
    if GLIMRW != '-':
        cases += [('glimrw --size', [GLIMRW, '--size', '16x2', '--size', '20x4'], b'--size given twice'),
                  ('glimrw --record', [GLIMRW, '--record', tmp + '/a', '--record', tmp + '/b'], b'--record given twice')]
    for name, args, reason in cases:
        code, out, err = run(args, env=window_env(tmp))
        check(code == 2 and reason in err, '%s given twice: exit 2, named (%d, %r)' % (name, code, err))
    code, out, err = run([REPLAY, '--png', tmp + '/a.png', '--vga-png', tmp + '/b.png', rec])
    check(code == 2 and b'two programs' in err and not os.path.exists(tmp + '/a.png'),
          'glimr-replay --png A --vga-png B: said clearly (%d, %r)' % (code, err))


def check_window(tmp):
    if GLIMRW == '-':
        return
    env = window_env(tmp)
    code, out, err = run([GLIMRW, '--port', '/dev/null'], env=env)
    check(code == 2 and b'not a serial device' in err and b'No COM Ports' not in out + err,
          'glimrw --port /dev/null: exit 2, no dialog (%d, %r)' % (code, err))
    # A trace that fails during the run: said, the run goes on, and the end says so with status 2.
    link = os.path.join(tmp, 'lcd')
    p = subprocess.Popen([GLIMRW, '--pty=' + link, '--start', '--trace=/dev/full'], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for _ in range(100):
        if os.path.lexists(link):
            break
        time.sleep(0.1)
    time.sleep(0.5)
    try:
        fd = os.open(link, os.O_WRONLY | os.O_NOCTTY)
        os.write(fd, b'Hello' * 200)
        time.sleep(0.5)
        os.close(fd)
    except OSError as e:
        check(False, 'glimrw\'s link opens: %s' % e)
    time.sleep(0.5)
    p.send_signal(signal.SIGTERM)
    out, err = p.communicate(timeout=20)
    check(p.returncode == 2 and b'tracing stops' in err,
          'glimrw: a trace write that failed during the run ends with status 2 (%d, %r)' % (p.returncode, err))
    # The lock's refusal names the pid on the same line.
    first = subprocess.Popen([REPLAY, '--pty=' + link, '--for', '10'], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    for _ in range(100):
        if os.path.lexists(link):
            break
        time.sleep(0.1)
    code, out, err = run([REPLAY, '--pty=' + link, '--for', '1'])
    first.send_signal(signal.SIGTERM)
    first.communicate(timeout=20)
    check(code == 2 and (b'(pid %d): not replaced\n' % first.pid) in err,
          'a link in use: its pid in the message, on one line (%r)' % err)


# The programs and this script as nobody can reach them: a checkout in a private home folder (mode 0700, as
# /root and Debian's homes are) is out of nobody's reach, so the runs as nobody use copies in a folder of their
# own.
STAGED = {}


def stage_for_nobody():
    folder = tempfile.mkdtemp(prefix='glimr-safety-programs-')
    os.chmod(folder, 0o755)
    for name, path in (('script', os.path.abspath(__file__)), ('replay', REPLAY), ('window', GLIMRW), ('play', PLAY)):
        if path == '-':
            STAGED[name] = path
            continue
        STAGED[name] = os.path.join(folder, os.path.basename(path))
        shutil.copy2(path, STAGED[name])
        os.chmod(STAGED[name], 0o755)
    # glimr-replay runs glimr-replay-vga from beside itself for --vga-png.
    vga = os.path.join(os.path.dirname(REPLAY), 'glimr-replay-vga')
    if os.path.exists(vga):
        shutil.copy2(vga, os.path.join(folder, 'glimr-replay-vga'))
    return folder


def main():
    staged = stage_for_nobody() if os.geteuid() == 0 and not AS_USER else None
    tmp = tempfile.mkdtemp(prefix='glimr-safety-')
    try:
        os.chmod(tmp, 0o755)
        check_refused_start_keeps_files(tmp)
        check_same_files(tmp)
        check_fifo(tmp)
        check_failed_png(tmp)
        check_play(tmp)
        check_messages(tmp)
        check_repeated_options(tmp)
        check_window(tmp)
        if os.geteuid() == 0:
            check_sticky_folder(tmp, True)
        elif not AS_USER:
            print('not root: the cases with another user\'s link and file are left out')
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if os.geteuid() == 0 and not AS_USER:
        # Every case once more as a user without privileges.
        print('--- as nobody')
        try:
            code = subprocess.run(['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', sys.executable,
                                   STAGED['script'], STAGED['replay'], STAGED['window'], STAGED['play'], '--as-user'],
                                  timeout=300).returncode
        finally:
            shutil.rmtree(staged, ignore_errors=True)
        check(code == 0, 'every case as nobody')
    if FAILURES:
        print('%d case(s) failed' % len(FAILURES))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
