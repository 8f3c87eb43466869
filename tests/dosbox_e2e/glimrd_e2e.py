#!/usr/bin/env python3
"""glimrd.com end to end in DOSBox: one case per run, named on the command line.

    glimrd_e2e.py CASE GLIMRD.COM GLIMRD-MODEL

Each case has its own temp dir, Xvfb display and loopback TCP port (dosbox_session.py), so cases
run in parallel. Screens are compared pixel for pixel with the PC model's image of the same
session (GLIMRD-MODEL, the host build of the program on the model). Set GLIMR_E2E_KEEP=1 to keep
the work folders of the runs.
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_session import DosBox, Launcher, differing_pixels  # noqa: E402

KEEP = os.environ.get("GLIMR_E2E_KEEP") == "1"

HELP = (b"\r\n" + os.environ["GLIMR_DOS_TITLE"].encode() + b"\r\n\r\n"
        b"Use these command switches to override the default IRQ settings:\r\n"
        b"  /COM1IRQ=n\r\n  /COM2IRQ=n\r\n\r\n"
        b"IRQs 3,4,5, and 7 are supported.\r\n"
        b" By default COM1 uses IRQ4; COM2 uses IRQ3.\r\n")

CMD = b"\xfe"
REPLY = CMD + b"7"


def session_streams():
    """What a host sends in the run case, in parts with a screen after each: text and user
    glyphs; the horizontal-bar set with bars both ways; the large-digit set with digits; the two
    vertical-bar sets with bars and the status commands. The block cursor goes off first (its
    blink would differ), and the display is cleared in case a start-up probe left a character."""
    text = CMD + b"T" + CMD + b"X" + b"Glimr 0123 ~{}"
    # A box in slot 2 and a diagonal in slot 5, shown on row 2.
    text += CMD + b"N" + bytes([2, 0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00])
    text += CMD + b"N" + bytes([5, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x1F, 0x15])
    text += CMD + b"G" + bytes([1, 2]) + bytes([2, 5, 2, 5]) + b" user"
    hbars = CMD + b"h" + CMD + b"|" + bytes([1, 3, 0, 37]) + CMD + b"|" + bytes([20, 4, 1, 12])
    digits = CMD + b"n" + CMD + b"#" + bytes([12, 4]) + CMD + b"#" + bytes([16, 2])
    vbars = (CMD + b"X" + CMD + b"v" + CMD + b"=" + bytes([2, 20]) + CMD + b"s" +
             CMD + b"=" + bytes([4, 9]) + CMD + b"F" + CMD + b"P" + bytes([64]) + CMD + b"W" +
             CMD + b"G" + bytes([8, 2]) + b"bars")
    return [text, hbars, digits, vbars]

class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def start_run(box):
    """S, then FE 7 until the reply comes: the port is open. A FE that came before the opening is
    dropped and its 7 shown as text, which the stream's clear removes."""
    box.key("s")
    for _ in range(40):
        box.server.take()
        box.server.send(REPLY)
        got = box.server.wait_for(lambda b: b"\x05" in b, 0.5)
        if b"\x05" in got:
            box.server.take()
            return
    raise Failure("no reply 5 after S: the run did not start")


def replies(box, timeout=5):
    box.server.take()
    box.server.send(REPLY)
    return box.server.wait_for(lambda b: len(b) > 0, timeout)


def model_image(model, work, *args):
    path = os.path.join(work, "model-%s.png" % args[0])
    r = subprocess.run([model] + list(args) + [path], capture_output=True, text=True)
    expect(r.returncode == 0, "glimrd-model failed: " + r.stderr)
    return path


def same_screen(box, model_png, what, timeout=8):
    """Captures until the DOSBox screen equals the model's image (drawing may still be going on)."""
    end = time.time() + timeout
    diff = None
    while time.time() < end:
        shot = box.capture()
        diff = differing_pixels(shot, model_png)
        if diff == 0:
            return
        time.sleep(0.3)
    raise Failure("%s: %d pixels differ from the model (%s, %s)" % (what, diff, shot, model_png))


def wait_menu(box, model):
    """Waits until the program shows its stopped menu: keys sent earlier would be lost."""
    png = model_image(model, box.work, "stopped")
    same_screen(box, png, "stopped menu bar", timeout=20)
    return png


def finish(box):
    """Ctrl+Q in the stopped menu ends the program with exit code 0."""
    box.key("ctrl+q")
    box.wait_exit(20)
    expect(box.exit_code() == 0, "exit code %r" % box.exit_code())


def play_parts(box, model, parts, reply_timeout=10):
    """Starts a run and sends the parts one by one, each ending with the reply command; after each
    reply the screen must equal the model's screen of the same session. Returns the stopped
    menu's image and the prefix of the model's screens."""
    files = []
    for n, part in enumerate(parts, 1):
        files.append(os.path.join(box.work, "part%d.bin" % n))  # beside DOSBox's files, removed with them
        with open(files[-1], "wb") as f:
            f.write(part)
    prefix = os.path.join(box.work, "screen")
    r = subprocess.run([model, "run", prefix] + files, capture_output=True, text=True)
    expect(r.returncode == 0, "glimrd-model failed: " + r.stderr)
    box.server.wait_connected()
    stopped = wait_menu(box, model)
    start_run(box)
    for n, part in enumerate(parts, 1):
        box.server.take()
        box.server.send(part)
        got = box.server.wait_for(lambda b: b"\x05" in b, reply_timeout)
        expect(got == b"\x05", "reply to part %d: %r" % (n, got))
        same_screen(box, "%s-%d.png" % (prefix, n), "screen after part %d" % n)
    return stopped, prefix


def case_help(com, model):
    box = DosBox(com, arguments="/?", line=None, screen=False, output="HELP.TXT", keep=KEEP)
    try:
        box.wait_exit(30)
        expect(box.file("HELP.TXT") == HELP, "help text: %r" % box.file("HELP.TXT"))
        expect(box.exit_code() == 0, "exit code %r" % box.exit_code())
    finally:
        box.close()


def case_no_com_port(com, model):
    box = DosBox(com, line=None, screen=False, keep=KEEP)
    try:
        box.wait_exit(30)
        expect(box.file("OUT.TXT") == b"No COM Ports Found.\r\n", "output: %r" % box.file("OUT.TXT"))
        expect(box.exit_code() == 0, "exit code %r" % box.exit_code())
    finally:
        box.close()


def case_menu_bar(com, model):
    box = DosBox(com, line="dummy", keep=KEEP)
    try:
        wait_menu(box, model)
        finish(box)
    finally:
        box.close()


def case_run(com, model):
    # Each part ends with the reply command: its answer shows that the part has been consumed.
    parts = [p + REPLY for p in session_streams()]
    box = DosBox(com, line="transparent", keep=KEEP)
    try:
        stopped, prefix = play_parts(box, model, parts)
        # Ctrl+Q does nothing while running, nor do Ctrl+C and Ctrl+Break: the program still
        # answers, and still shows the last screen. (DOSBox's DOS does not end a program through
        # int 23h here, so this shows the keys are ignored; the stub is tested on the PC model.)
        for key in ("ctrl+q", "ctrl+c", "ctrl+Break"):
            box.key(key)
            time.sleep(0.3)
            expect(box.proc.poll() is None, key + " ended a run")
            expect(replies(box) == b"\x05", "no reply after %s in a run" % key)
        same_screen(box, "%s-%d.png" % (prefix, len(parts)), "screen after the break keys")
        box.key("s")
        same_screen(box, stopped, "stopped menu bar after the run")
        finish(box)
    finally:
        box.close()


def case_ring_wraps(com, model):
    """The shipped interrupt routine's ring: text that passes the 4096-byte receive ring more than
    twice, in parts small enough for it, reaches the screen intact; each part is compared with the
    model's screen (a wrong ring mask shows stale bytes or loses them)."""
    parts = []
    for n in range(7):
        text = bytes(0x21 + (i * 7 + n * 13) % 94 for i in range(1500))
        parts.append(CMD + b"T" + CMD + b"X" + text + REPLY)
    expect(sum(len(p) for p in parts) > 2 * 4096, "the parts must wrap the ring twice")
    box = DosBox(com, line="transparent", keep=KEEP)
    try:
        play_parts(box, model, parts, reply_timeout=20)
        box.key("s")
        time.sleep(0.3)
        finish(box)
    finally:
        box.close()


def modem_states(data):
    """The modem-line reports (FF xx) in what a non-transparent nullmodem sent; FF FF is data."""
    states, i = [], 0
    while i < len(data):
        if data[i] == 0xFF and i + 1 < len(data):
            if data[i + 1] != 0xFF:
                states.append(data[i + 1])
            i += 2
        else:
            i += 1
    return states


def case_modem_lines(com, model):
    box = DosBox(com, line="modem", keep=KEEP)
    try:
        box.server.wait_connected()
        wait_menu(box, model)
        before = modem_states(box.server.take())
        expect(not before or (before[-1] & 3) == 0, "DTR/RTS up before the run: %r" % before)
        box.key("s")
        up = modem_states(box.server.wait_for(lambda b: any(s & 3 == 3 for s in modem_states(b)), 5))
        expect(up and (up[-1] & 3) == 3, "DTR and RTS not both up while running: %r" % up)
        box.server.take()
        box.key("s")
        down = modem_states(box.server.wait_for(lambda b: modem_states(b), 5))
        expect(down and (down[-1] & 3) == 0, "DTR/RTS still up after S: %r" % down)
        finish(box)
    finally:
        box.close()


def case_host_change(com, model):
    """A host that leaves a command half-sent and goes, then a new host, on DOSBox's nullmodem with
    modem lines: the peer's FF 00 drops DSR and CTS (its DTR and RTS off), FF 03 raises them. The
    half command goes with the old host, so the new host's text starts where the clear left the
    cursor (without the drop its first byte would complete FE 47 05)."""
    new_host = CMD + b"T" + CMD + b"X" + b"Hi there" + REPLY
    box = DosBox(com, line="modem", keep=KEEP)
    try:
        with open(os.path.join(box.work, "part.bin"), "wb") as f:
            f.write(new_host)
        prefix = os.path.join(box.work, "screen")
        r = subprocess.run([model, "run", prefix, os.path.join(box.work, "part.bin")], capture_output=True, text=True)
        expect(r.returncode == 0, "glimrd-model failed: " + r.stderr)
        box.server.wait_connected()
        box.server.send(b"\xff\x03")  # a host with its port open
        wait_menu(box, model)
        start_run(box)
        box.server.send(CMD + b"T" + CMD + b"X" + CMD + b"G" + b"\x05")
        time.sleep(0.5)
        box.server.send(b"\xff\x00")  # it hangs up
        time.sleep(0.5)
        box.server.send(b"\xff\x03")  # the next one opens the port
        time.sleep(0.3)
        box.server.take()
        box.server.send(b"Hi there" + REPLY)
        got = box.server.wait_for(lambda b: b"\x05" in b, 5)
        expect(b"\x05" in got, "no reply from the new host's run: %r" % got)
        same_screen(box, prefix + "-1.png", "screen after the host change")
        box.key("s")
        time.sleep(0.3)
        finish(box)
    finally:
        box.close()


class PtyHost:
    """A serial host program on the launcher's pseudo-terminal."""

    def __init__(self, link):
        end = time.time() + 10
        while not os.path.lexists(link) and time.time() < end:
            time.sleep(0.05)
        self.fd = os.open(link, os.O_RDWR | os.O_NOCTTY)

    def send(self, data):
        os.write(self.fd, data)

    def read_within(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        return os.read(self.fd, 64) if ready else b""

    def close(self):
        os.close(self.fd)


class TcpHost:
    def __init__(self, port):
        end = time.time() + 10
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=2)
                return
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.1)

    def send(self, data):
        self.sock.sendall(data)

    def read_within(self, seconds):
        ready, _, _ = select.select([self.sock], [], [], seconds)
        return self.sock.recv(64) if ready else b""

    def close(self):
        self.sock.close()


def launcher_model_screen(box, model, stream):
    """The PC model's screen after STREAM, as the launcher's run must show it: the prefix of its pictures."""
    with open(os.path.join(box.work, "part.bin"), "wb") as f:
        f.write(stream)
    prefix = os.path.join(box.work, "screen")
    r = subprocess.run([model, "run", prefix, os.path.join(box.work, "part.bin")], capture_output=True, text=True)
    expect(r.returncode == 0, "glimrd-model failed: " + r.stderr)
    return prefix


def launcher_start(box, host):
    """S in the menu, then FE 7 from HOST until it is answered: the run has begun."""
    box.key("s")
    for _ in range(40):
        host.send(REPLY)
        if b"\x05" in host.read_within(0.5):
            return
    raise Failure("no reply 5 after S: the run did not start")


def host_reply(host, seconds):
    """What HOST reads until the reply 5 comes or SECONDS pass."""
    got = b""
    end = time.time() + seconds
    while b"\x05" not in got and time.time() < end:
        got += host.read_within(0.2)
    return got


def launcher_stop_and_quit(box):
    box.key("s")
    time.sleep(0.3)
    box.key("ctrl+q")
    expect(box.wait_exit(20) == 0, "the launcher's exit status")


def launcher_host_change(com, model, side):
    """scripts/glimrd-dosbox.sh as a user runs it: a host sends FE 58 FE 47 05 and hangs up, a new
    host writes "Hi there". The launcher passes the hangup to COM1's modem lines, so the DOS screen
    shows the new host's text from column 1 (without it, "i there" at column 5)."""
    relay = os.environ["GLIMR_RELAY"]
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    links = tempfile.mkdtemp(prefix="glimrd-launcher-link-")
    link = os.path.join(links, "lcd")
    box = Launcher(com, relay, *(["--pty", link] if side == "pty" else ["--listen", str(port)]), keep=KEEP)
    try:
        host = (lambda: PtyHost(link)) if side == "pty" else (lambda: TcpHost(port))
        prefix = launcher_model_screen(box, model, CMD + b"T" + CMD + b"X" + b"Hi there" + REPLY)
        wait_menu(box, model)
        first = host()
        launcher_start(box, first)
        first.send(CMD + b"T" + CMD + b"X" + CMD + b"G" + b"\x05")
        time.sleep(0.5)
        first.close()
        time.sleep(0.5)
        second = host()
        expect(second.read_within(0.3) == b"", "the new host got something of the old one's")
        second.send(b"Hi there" + REPLY)
        got = host_reply(second, 5)
        expect(got == b"\x05", "the new host's reply: %r" % got)
        same_screen(box, prefix + "-1.png", "screen after the host change")
        launcher_stop_and_quit(box)
        second.close()
        if side == "pty":
            expect(not os.path.lexists(link), "the link is left behind")
    finally:
        box.close()
        shutil.rmtree(links, ignore_errors=True)


def case_launcher_pty(com, model):
    launcher_host_change(com, model, "pty")


def case_launcher_listen(com, model):
    launcher_host_change(com, model, "listen")


def case_launcher_quick_hosts(com, model):
    """A test suite's hosts through the launcher's virtual port: glimr-play --fast of a recording of 36 hosts,
    each leaving FE 47 half-sent. Every host's line-down reaches glimrd between its bytes and the next host's,
    so glimrd drops each half command and the screen is every host's text in turn (merged, the next host's
    first bytes would be taken as the command's column and row)."""
    relay = os.environ["GLIMR_RELAY"]
    links = tempfile.mkdtemp(prefix="glimrd-launcher-link-")
    link = os.path.join(links, "lcd")
    box = Launcher(com, relay, "--pty", link, keep=KEEP)
    try:
        texts = [b"%02d" % i for i in range(36)]
        prefix = launcher_model_screen(box, model, CMD + b"X" + b"".join(texts) + REPLY)
        rec = os.path.join(box.work, "hosts.rec")
        with open(rec, "w") as f:
            f.write("glimr-recording 1 size=20x4 baud=19200\n")
            for i, text in enumerate(texts):
                f.write("%d %s\n%d host\n" % (2 * i, " ".join("%02X" % c for c in text + CMD + b"G\x05"), 2 * i + 1))
        wait_menu(box, model)
        first = PtyHost(link)
        launcher_start(box, first)
        first.send(CMD + b"X" + CMD + b"G\x05")
        first.close()
        time.sleep(0.3)
        play = subprocess.run([os.environ["GLIMR_PLAY"], "--fast", "--wait", "0", rec, link], capture_output=True,
                              text=True, timeout=60)
        expect(play.returncode == 0, "glimr-play: " + play.stderr)
        time.sleep(0.3)
        last = PtyHost(link)
        last.send(REPLY)
        got = host_reply(last, 10)
        expect(got == b"\x05", "the last host's reply: %r" % got)
        same_screen(box, prefix + "-1.png", "screen after quick hosts")
        launcher_stop_and_quit(box)
        last.close()
    finally:
        box.close()
        shutil.rmtree(links, ignore_errors=True)


def case_com1_irq5(com, model):
    box = DosBox(com, arguments="/COM1IRQ=5", line="transparent", irq=5, keep=KEEP)
    try:
        box.server.wait_connected()
        wait_menu(box, model)
        start_run(box)
        expect(replies(box) == b"\x05", "no reply on IRQ 5")
        box.key("s")
        time.sleep(0.3)
        finish(box)
    finally:
        box.close()


def case_byte_before_run(com, model):
    """A byte that reaches the UART while the port is closed is dropped at the start of the run,
    and it does not block the receiver: what comes after it is received."""
    part = CMD + b"T" + REPLY
    box = DosBox(com, line="transparent", keep=KEEP)
    try:
        work = box.work  # the model's files beside DOSBox's, removed with them
        with open(os.path.join(work, "part.bin"), "wb") as f:
            f.write(part)
        prefix = os.path.join(work, "screen")
        r = subprocess.run([model, "run", prefix, os.path.join(work, "part.bin")],
                           capture_output=True, text=True)
        expect(r.returncode == 0, "glimrd-model failed: " + r.stderr)
        box.server.wait_connected()
        wait_menu(box, model)
        box.server.send(b"j")
        time.sleep(0.5)
        box.key("s")
        time.sleep(1.5)
        box.server.send(part)
        got = box.server.wait_for(lambda b: b"\x05" in b, 5)
        expect(got == b"\x05", "reply after a byte that came before the run: %r" % got)
        same_screen(box, prefix + "-1.png", "screen of the run")
        box.key("s")
        time.sleep(0.3)
        finish(box)
    finally:
        box.close()


def case_keypad_keys(com, model):
    """With /X the arrow keys, Enter and Esc reach the host as the keypad's keys through DOSBox's
    BIOS, and the extended replies come back."""
    box = DosBox(com, arguments="/X", line="transparent", keep=KEEP)
    try:
        box.server.wait_connected()
        wait_menu(box, model)
        start_run(box)
        for key in ("Left", "Right", "Up", "Down", "Return", "Escape"):
            box.key(key)
            time.sleep(0.2)
        got = box.server.wait_for(lambda b: len(b) >= 6, 10)
        expect(got == b"ABCDEF", "keys sent: %r" % got)
        box.server.take()
        box.server.send(CMD + b"6" + CMD + b"5")
        got = box.server.wait_for(lambda b: len(b) >= 3, 5)
        expect(got == b"\x10\x47\x01", "version and serial replies: %r" % got)
        box.key("s")
        time.sleep(0.3)
        finish(box)
    finally:
        box.close()


CASES = {
    "help": case_help,
    "launcher_quick_hosts": case_launcher_quick_hosts,
    "no_com_port": case_no_com_port,
    "menu_bar": case_menu_bar,
    "run": case_run,
    "modem_lines": case_modem_lines,
    "host_change": case_host_change,
    "launcher_pty": case_launcher_pty,
    "launcher_listen": case_launcher_listen,
    "com1_irq5": case_com1_irq5,
    "byte_before_run": case_byte_before_run,
    "keypad_keys": case_keypad_keys,
    "ring_wraps": case_ring_wraps,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        print(__doc__ + "\ncases: " + " ".join(CASES), file=sys.stderr)
        return 2
    try:
        CASES[sys.argv[1]](sys.argv[2], sys.argv[3])
    except Failure as e:
        print("FAIL %s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    print("ok %s" % sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
