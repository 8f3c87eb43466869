"""glimrw.exe under Wine: discovery, the message without ports, the layout as the real controls
report it, a run on COM5 against glimr-replay's picture of the same bytes, Stop, and --listen.

usage: win32_tests.py CASE RUN_DIR GLIMRW_EXE GLIMR_REPLAY LAYOUT_TABLE [OUT_DIR]
CASE is setup or cleanup (of the run's prefix and X server), or one of the tests below.
"""
import difflib
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_session as ws  # noqa: E402
from wine_session import Failure  # noqa: E402

PANEL_W, PANEL_H = 504, 113  # the paint box as the 504-pixel client shows it


def cmd(letter, *args):
    return b"\xfe" + letter.encode() + bytes(args)


REPLY = cmd("7")
STARTED = ["0: Start, 20 x 4 at 19200 baud"]  # the Command log's first line, live times left out
CURSORS_OFF = cmd("T") + cmd("K")  # a blinking cursor would make the pictures depend on time

# Streams as a host program sends them, each ending in a reply request.
GLYPH_SHAPES = [
    [0x00, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x00, 0x00], [0x00, 0x0A, 0x00, 0x11, 0x0E, 0x00, 0x00, 0x00],
    [0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00], [0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04, 0x00],
    [0x0E, 0x11, 0x11, 0x1F, 0x1B, 0x1B, 0x1F, 0x00], [0x00, 0x01, 0x03, 0x16, 0x1C, 0x08, 0x00, 0x00],
    [0x0E, 0x1B, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00], [0x04, 0x15, 0x0E, 0x1F, 0x0E, 0x15, 0x04, 0x00],
]


def streams():
    out = []
    out.append(("text", CURSORS_OFF + cmd("X") + cmd("G", 4, 1) + b"Hello, Windows!" + cmd("G", 1, 3)
                + bytes(range(0x21, 0x35)) + cmd("G", 1, 4) + bytes(range(0xA0, 0xB4)) + REPLY))
    out.append(("wrap and scroll", cmd("X") + cmd("C") + b"this text is longer than one line and wraps on."
                + cmd("Q") + cmd("G", 1, 4) + b"".join(b"row %d scrolls up   " % i for i in range(1, 4))
                + b"and the top row goes" + REPLY))
    glyphs = cmd("X") + cmd("D") + cmd("R") + b"Eight user glyphs:"
    for slot, rows in enumerate(GLYPH_SHAPES):
        glyphs += cmd("N", slot, *rows) + cmd("G", 2 + 2 * slot, 3) + bytes([slot])
    out.append(("user glyphs", glyphs + REPLY))
    bars = cmd("X") + cmd("h")
    for row in range(1, 5):
        bars += cmd("|", 1, row, 0, 25 * row - 3) + cmd("|", 20, row, 1, 10 * row)
    out.append(("horizontal bars", bars + REPLY))
    for letter, name in (("s", "narrow vertical bars"), ("v", "wide vertical bars")):
        bars = cmd("X") + cmd(letter)
        for col in range(1, 21):
            bars += cmd("=", col, (col * 7) % 33)
        out.append((name, bars + REPLY))
    out.append(("large digits", cmd("X") + cmd("n") + cmd("#", 1, 1) + cmd("#", 4, 2) + cmd("#", 8, 5)
                + cmd("#", 11, 9) + cmd("#", 15, 0) + REPLY))
    out.append(("status commands", cmd("F") + cmd("P", 200) + cmd("W") + cmd("G", 1, 1) + b"status" + REPLY))
    return out


class Case:
    def __init__(self, run_dir, exe, replay, layout_table, out_dir):
        self.session = ws.Session(run_dir)
        self.exe = exe
        self.replay = replay
        self.layout_table = layout_table
        self.out_dir = out_dir
        self.tmp = tempfile.mkdtemp(prefix="glimrw-wine-", dir=run_dir)
        self.pairs = []
        self.program = None

    def close(self):
        if self.program:
            self.program.kill()
        for p in self.pairs:
            p.close()

    def pairs_for(self, *ports):
        for n in ports:
            self.pairs.append(ws.PtyPair(self.session.com_link(n), self.session.host_link(n)))
        return self.pairs

    def run(self, *args, display=True):
        self.program = ws.Program(self.session, self.exe, args, display)
        return self.program

    # --- what the program reports ---
    def layout(self):
        i, _ = self.program.wait_line(r"^layout-end$")
        lines = self.program.output()[:i]
        controls, items = {}, {}
        origin = None
        for line in lines:
            m = re.match(r'^window "(.*)" client (-?\d+),(-?\d+) (\d+)x(\d+)$', line)
            if m:
                origin = (int(m.group(2)), int(m.group(3)))
                controls["window"] = (m.group(1), int(m.group(4)), int(m.group(5)))
                continue
            m = re.match(r'^(\w+) (-?\d+),(-?\d+) (\d+)x(\d+)(?: (enabled|disabled) "(.*)")?$', line)
            if m:
                controls[m.group(1)] = (int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5)),
                                        m.group(6), m.group(7))
                continue
            m = re.match(r"^items (\w+)(.*) selected (-?\d+) item height (\d+)$", line)
            if m:
                items[m.group(1)] = (m.group(2).split(), int(m.group(3)), int(m.group(4)))
                continue
            m = re.match(r'^font "(.*)" height (\d+)$', line)
            if m:
                controls["font"] = (m.group(1), int(m.group(2)))
            if line.startswith("taborder"):
                controls["taborder"] = line.split()[1:]
        if origin is None:
            raise Failure("no client origin in the layout report")
        return origin, controls, items

    def replay_png(self, data, name):
        path = os.path.join(self.tmp, name + ".bin")
        with open(path, "wb") as f:
            f.write(data)
        png = os.path.join(self.tmp, name + ".png")
        r = subprocess.run([self.replay, "--png", png, "--json", path], capture_output=True, timeout=30)
        if r.returncode != 0:
            raise Failure("glimr-replay failed: " + r.stderr.decode())
        return png, json.loads(r.stdout)

    def expect_panel(self, origin, expected_png, name, timeout=5):
        """The panel on screen equals the replay's picture (retried while the window catches up)."""
        self.expect_pixels(origin, ws.image_rgb(expected_png, 0, 0, PANEL_W, PANEL_H), name, timeout,
                           "glimr-replay's picture " + expected_png)

    def expect_pixels(self, origin, want, name, timeout, what, width=PANEL_W, height=PANEL_H):
        end = time.time() + timeout
        while True:
            got = ws.screen_rgb(self.session, origin[0], origin[1], width, height)
            diff = ws.differing_pixels(got, want)
            if diff == 0:
                return
            if time.time() > end:
                raise Failure("%s: the panel differs from %s in %d pixels (screen in %s)"
                              % (name, what, diff, self.save_screen(name + "-ACTUAL")))
            time.sleep(0.2)

    def save_screen(self, name):
        path = os.path.join(self.out_dir, "glimrw-wine-%s.png" % name.replace(" ", "-"))
        subprocess.run(["import", "-window", "root", path], env=ws.x_env(self.session), timeout=20)
        return path

    def expect_reply(self, host, timeout=5):
        got = b""
        end = time.time() + timeout
        while time.time() < end and b"\x05" not in got:
            got += host.read_within(0.1)
        if got != b"\x05":
            raise Failure("the host got %r, not the reply 5" % got)

    def screen_point(self, origin, controls, name, dx=None, dy=None):
        """The screen point inside a control (centre unless dx, dy), through its group box."""
        left, top, width, height = controls[name][:4]
        parent = {"CBPort": "GroupConfig", "CBBaud": "GroupConfig", "CBCols": "GroupConfig",
                  "CBRows": "GroupConfig"}.get(name)
        if parent:
            left += controls[parent][0]
            top += controls[parent][1]
        return (origin[0] + left + (width // 2 if dx is None else dx), origin[1] + top + (height // 2 if dy is None else dy))

    # --- the tests ---
    def test_discovery(self):
        """Only COM3 and COM5 open: the list is COM3, COM5 and COM3 is selected."""
        self.pairs_for(3, 5)
        self.run("-test-report")
        _, _, items = self.layout()
        ports, selected, _ = items["CBPort"]
        if ports != ["COM3", "COM5"] or selected != 0:
            raise Failure("port list %s, selected %d; expected COM3 COM5 with COM3 selected" % (ports, selected))

    def test_no_ports(self):
        """Nothing mapped: "No COM Ports Found." in a message box before any window, then exit 0."""
        dosdevices = os.path.join(self.session.prefix, "dosdevices")
        moved = []
        try:
            for n in ws.MAPPED_PORTS:
                link = os.path.join(dosdevices, "com%d" % n)
                if os.path.islink(link):
                    os.rename(link, link + ".away")
                    moved.append(link)
            self.run("-test-report")
            self.program.wait_line(r'^message "No COM Ports Found\."$')
            box = ws.wait_until(lambda: ws.xdotool(self.session, "search", "--onlyvisible", "--name", "^Glimr$"),
                                10, "the message box")
            if ws.xdotool(self.session, "search", "--onlyvisible", "--name", "^Glimr - Beta2$"):
                raise Failure("the window was shown")
            self.save_screen("no-ports")
            box = box.split()[0]
            geometry = ws.xdotool(self.session, "getwindowgeometry", "--shell", box) or ""
            g = dict(kv.split("=") for kv in geometry.split())
            ws.xdotool(self.session, "mousemove", int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + 5)
            ws.xdotool(self.session, "key", "Return")
            rc = self.program.wait_exit(10)
            if rc != 0:
                raise Failure("exit status %d after the message" % rc)
            if any(line == "layout-end" for line in self.program.output()):
                raise Failure("the window was made ready after the message")
        finally:
            for link in moved:
                os.rename(link + ".away", link)

    def test_layout(self):
        """Every control's rectangle, caption and state, read back from the real windows, is the shared
        layout table's; so are the tab order, the item height and the font height."""
        self.pairs_for(3)
        self.run("-test-report")
        _, controls, items = self.layout()
        table = subprocess.run([self.layout_table], capture_output=True, text=True, check=True, timeout=10).stdout
        problems = []
        for line in table.splitlines():
            m = re.match(r'^window "(.*)" (\d+)x(\d+)$', line)
            if m:
                want = (m.group(1), int(m.group(2)), int(m.group(3)))
                if controls["window"] != want:
                    problems.append("window %s, expected %s" % (controls["window"], want))
                continue
            m = re.match(r'^(\w+) (-?\d+),(-?\d+) (\d+)x(\d+) (\w+) "(.*)" (\w+)$', line)
            if m:
                name, rule = m.group(1), m.group(8)
                want = (int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5)), m.group(6), m.group(7))
                got = controls.get(name)
                if got is None:
                    problems.append("no %s" % name)
                    continue
                if name == "PaintBox":
                    got = got[:4] + want[4:]  # drawn by the window: no state or caption of its own
                if rule == "autosize":  # as wide as its text
                    got = got[:2] + want[2:3] + got[3:]
                if rule == "list":  # a drop-down list shows its selected item (checked below)
                    got = got[:5] + want[5:]
                if got != want:
                    problems.append("%s %s, expected %s (%s)" % (name, got, want, rule))
                continue
            if line.startswith("taborder") and controls.get("taborder") != line.split()[1:]:
                problems.append("tab order %s, expected %s" % (controls.get("taborder"), line.split()[1:]))
            m = re.match(r"^item height (\d+)$", line)
            if m:
                for name, (_, _, height) in items.items():
                    if height != int(m.group(1)):
                        problems.append("%s item height %d" % (name, height))
            m = re.match(r"^font height (\d+)$", line)
            if m and controls["font"][1] != int(m.group(1)):
                problems.append("font %s" % (controls["font"],))
        for name, want in (("CBBaud", (["1200", "2400", "4800", "9600", "19200"], 4)),
                           ("CBCols", (["16", "20", "40"], 1)), ("CBRows", (["2", "4"], 1))):
            if items[name][:2] != want:
                problems.append("%s items %s" % (name, items[name]))
        if problems:
            raise Failure("layout: " + "; ".join(problems))

    def test_window(self):
        """A run on COM5, picked in the list: host streams against glimr-replay, status labels, the
        reply, Stop, bytes sent while stopped, and closing the window."""
        pairs = self.pairs_for(3, 5)
        host = pairs[1].open_host()
        self.run("-test-report")
        origin, controls, _ = self.layout()
        # Pick COM5 (the last item) and press Start.
        ws.click(self.session, *self.screen_point(origin, controls, "CBPort"))
        time.sleep(0.3)
        ws.xdotool(self.session, "key", "End", "Return")
        time.sleep(0.3)
        mark = len(self.program.output())
        ws.click(self.session, *self.screen_point(origin, controls, "BtnStart"))
        self.program.wait_line(r'^run started$', start=mark)

        sent = b""
        for name, data in streams():
            mark = len(self.program.output())
            host.write(data)
            sent += data
            self.expect_reply(host)
            png, state = self.replay_png(sent, name.replace(" ", "-"))
            self.expect_panel(origin, png, name)
            if name == "status commands":
                want = 'status "%s" "%s" "%s"' % tuple(state["status"])
                self.program.wait_line("^" + re.escape(want) + "$", start=mark)
        self.save_screen("run")

        # Stop: the panel is cleared, the labels emptied, display memory as the replay's.
        mark = len(self.program.output())
        ws.click(self.session, *self.screen_point(origin, controls, "BtnStart"))
        _, line = self.program.wait_line(r'^button "Start" memory ', start=mark)
        memory = bytes.fromhex(line.split(" memory ")[1])
        if list(memory) != state["memory"]:
            raise Failure("display memory at Stop differs from glimr-replay's")
        self.program.wait_line(r'^status "" "" ""$', start=mark)
        blank, _ = self.replay_png(b"", "nothing")
        face = ws.image_rgb(blank, 0, 0, 1, 1)
        self.expect_pixels(origin, face * (PANEL_W * PANEL_H), "stopped", 5, "the face colour")

        # What the host sends while stopped never reaches the display.
        host.write(b"sent while stopped" + cmd("G", 1, 2) + b"!!")
        time.sleep(0.5)
        mark = len(self.program.output())
        ws.click(self.session, *self.screen_point(origin, controls, "BtnStart"))
        self.program.wait_line(r'^run started$', start=mark)
        host.drain()
        host.write(CURSORS_OFF + REPLY)
        self.expect_reply(host)
        png, _ = self.replay_png(CURSORS_OFF, "after-restart")
        self.expect_panel(origin, png, "after restart")

        # Closing the window while running ends the program with 0.
        self.close_window(origin)
        rc = self.program.wait_exit(10)
        if rc != 0:
            raise Failure("exit status %d after closing the window" % rc)

    def close_window(self, origin):
        # Without a window manager Wine draws the caption itself: its close box is at the right
        # end of the caption bar, just above the client area.
        ws.click(self.session, origin[0] + 504 - 8, origin[1] - 10)

    def test_listen(self):
        """--listen on loopback: a stream drawn as glimr-replay draws it, its replies (the type code --type-code
        gives), and --trace's lines."""
        self.run("--listen", "127.0.0.1:0", "--start", "--trace", "--type-code", "86", "-test-report")
        _, line = self.program.wait_line(r"^listening: 127\.0\.0\.1:\d+$")
        port = int(line.rsplit(":", 1)[1])
        origin, _, _ = self.layout()
        self.program.wait_line(r'^run started$')
        data = streams()[0][1] + streams()[2][1]
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(data)
            s.settimeout(5)
            got = s.recv(16)
            while len(got) < 2:
                got += s.recv(16)
            if got != b"\x56\x56":
                raise Failure("the TCP host got %r, not two replies 56 (--type-code 86)" % got)
            png, _ = self.replay_png(data, "listen")
            self.expect_panel(origin, png, "listen")
        self.program.wait_line(r"Start, 20 x 4 at 19200 baud, type code 86$")
        self.program.wait_line(r"FE 37: 7 reply -> reply 56")

    def command_log_text(self, start, timeout=10):
        """The next whole text the Command log window reported after line start: its lines, and where it ends."""
        i, _ = self.program.wait_line(r"^command log text begin$", timeout, start)
        j, _ = self.program.wait_line(r"^command log text end$", timeout, i + 1)
        return self.program.output()[i + 1:j], j + 1

    def wait_command_log(self, start, want, what, timeout=10):
        """Waits for the window to show exactly want (live times left out); returns the report's end."""
        end = time.time() + timeout
        got = None
        while True:
            try:
                lines, start = self.command_log_text(start, max(0.5, end - time.time()))
            except Failure:
                if got is None or len(got) + len(want) <= 40:
                    raise Failure("%s: the Command log shows %r, expected %r" % (what, got, want))
                first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
                raise Failure("%s: the Command log shows %d lines, expected %d; first difference at line %d: %r, "
                              "expected %r" % (what, len(got), len(want), first, got[first:first + 1],
                                               want[first:first + 1]))
            got = [re.sub(r"^(\d+) \d+ms", r"\1", line) for line in lines]
            if got == want:
                return start

    def replay_trace(self, data, name):
        path = os.path.join(self.tmp, name + ".bin")
        with open(path, "wb") as f:
            f.write(data)
        r = subprocess.run([self.replay, "--trace", path], capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise Failure("glimr-replay --trace failed: " + r.stderr)
        return [line for line in r.stdout.splitlines() if re.match(r"^\d+ ", line)]

    @staticmethod
    def send_for_reply(s, data, what):
        s.sendall(data)
        if s.recv(1) != b"\x05":
            raise Failure("no reply to the %s" % what)

    def test_command_log(self):
        """The Command log window, opened through the panel menu's command: it shows glimr-replay --trace's
        lines for the bytes a host sent; paused it shows nothing new, resumed it catches up, Clear empties it."""
        self.run("--listen", "127.0.0.1:0", "--start", "-test-report", "-test-command-log")
        _, line = self.program.wait_line(r"^listening: 127\.0\.0\.1:\d+$")
        self.layout()
        _, shown = self.program.wait_line(r"^command log shown client ")
        m = re.search(r"client (-?\d+),(-?\d+) (\d+)x(\d+)$", shown)
        x, y, height = int(m.group(1)), int(m.group(2)), int(m.group(4))

        def press(index, report):
            # Pause, Clear, Copy: 75 x 23 buttons 8 pixels in from the bottom left, 4 apart.
            mark = len(self.program.output())
            ws.click(self.session, x + 8 + index * 79 + 37, y + height - 8 - 11)
            self.program.wait_line(report, start=mark)
            return mark

        self.program.wait_line(r"^run started$")
        first = CURSORS_OFF + cmd("X") + cmd("G", 3, 2) + b"logged" + cmd("q") + b"ab" + REPLY
        second = cmd("G", 1, 1) + b"while paused" + REPLY
        with socket.create_connection(("127.0.0.1", int(line.rsplit(":", 1)[1])), timeout=5) as s:
            s.settimeout(5)
            mark = len(self.program.output())
            self.send_for_reply(s, first, "first stream")
            want = STARTED + self.replay_trace(first, "log-first")
            if not any("warning" in w for w in want):
                raise Failure("the stream was meant to give a warning: %s" % want)
            mark = self.wait_command_log(mark, want, "after the first stream")
            self.save_screen("command-log")

            mark = press(0, r"^command log paused$")
            self.send_for_reply(s, second, "second stream")
            time.sleep(0.6)  # three refreshes of the window
            if any(l == "command log text begin" for l in self.program.output()[mark:]):
                raise Failure("the paused Command log changed")
            mark = press(0, r"^command log resumed$")
            both = STARTED + self.replay_trace(first + second, "log-both")
            self.wait_command_log(mark, both, "resumed")

            mark = press(1, r"^command log text end$")
            self.wait_command_log(mark, [], "cleared")
            press(2, r"^command log copied 0 characters$")

    def test_command_log_bound(self):
        """The Command log window keeps the last 10,000 lines: lines appended to a nearly full window push
        the oldest out, and what stays is the end of glimr-replay --trace of the same bytes."""
        self.run("--listen", "127.0.0.1:0", "--start", "-test-report", "-test-command-log")
        _, line = self.program.wait_line(r"^listening: 127\.0\.0\.1:\d+$")
        self.layout()
        self.program.wait_line(r"^run started$")
        first = cmd("X") * 9990 + REPLY  # with the Start line: 9,992 lines
        more = cmd("X") * 60 + REPLY
        with socket.create_connection(("127.0.0.1", int(line.rsplit(":", 1)[1])), timeout=5) as s:
            s.settimeout(10)
            mark = len(self.program.output())
            self.send_for_reply(s, first, "first stream")
            want = STARTED + self.replay_trace(first, "bound-first")
            mark = self.wait_command_log(mark, want, "nearly full", timeout=30)
            self.send_for_reply(s, more, "second stream")
            want = self.replay_trace(first + more, "bound-both")[-10000:]
            self.wait_command_log(mark, want, "over the bound", timeout=30)

    def trace_of_recording(self, hosts, name):
        """glimr-replay --trace of hosts one after the other, a host line after each, without times."""
        path = os.path.join(self.tmp, name + ".rec")
        with open(path, "w") as f:
            f.write("glimr-recording 1 size=20x4 baud=19200\n")
            for i, data in enumerate(hosts):
                f.write("%d %s\n%d host\n" % (2 * i, " ".join("%02X" % b for b in data), 2 * i + 1))
        r = subprocess.run([self.replay, "--trace", path], capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise Failure("glimr-replay --trace failed: " + r.stderr)
        return [re.sub(r"^(\d+) \d+ms", r"\1", line) for line in r.stdout.splitlines() if re.match(r"^\d+ ", line)]

    def wait_trace(self, want, what, timeout=20):
        """Waits until the program's --trace lines (times left out) are want."""
        got = []
        end = time.time() + timeout
        while time.time() < end:
            got = [re.sub(r"^(\d+) \d+ms", r"\1", line) for line in self.program.output()
                   if re.match(r"^\d+ ", line) and not re.match(r"^\d+ \d+ms: Start, ", line)]
            if got == want:
                return
            time.sleep(0.1)
        first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
        print("\n".join(difflib.unified_diff(want, got, "expected", "traced", lineterm="")))
        raise Failure("%s: %d trace lines, expected %d; first difference at line %d: %r, expected %r"
                      % (what, len(got), len(want), first, got[first:first + 2], want[first:first + 2]))

    def test_hosts(self):
        """Hosts as a test suite drives them. TCP: hosts that end mid-command or leave their replies unread, each
        connecting right after the last one closed, are all taken, in order, each clean (the trace equals
        glimr-replay's of the same recording, host lines included); a host silent for --idle-drop is closed.
        COM5 (a pseudo-terminal: no modem lines): with --idle-drop, a host silent that long is gone, and the
        half command it left does not eat the next one's bytes."""
        self.run("--listen", "127.0.0.1:0", "--start", "--trace", "--idle-drop", "1", "-test-report")
        _, line = self.program.wait_line(r"^listening: 127\.0\.0\.1:\d+$")
        port = int(line.rsplit(":", 1)[1])
        self.program.wait_line(r"^run started$")
        ends = [cmd("G", 2), cmd("X")[:1], b"\xfe7\xfe7\xfe7", cmd("N", 1, 31, 31)]
        hosts = [b"H%02d" % i + ends[i % 4] for i in range(24)]
        for data in hosts:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                s.sendall(data)
        silent = b"AB" + cmd("G")
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(silent)
            s.settimeout(5)
            started = time.time()
            if s.recv(1) != b"" or time.time() - started > 4:
                raise Failure("a host silent for --idle-drop 1 was not closed")
        self.wait_trace(self.trace_of_recording(hosts + [silent], "tcp-hosts"), "quick TCP hosts")
        self.program.kill()

        pairs = self.pairs_for(5)
        host = pairs[0].open_host()
        self.run("--port", "COM5", "--start", "--trace", "--idle-drop", "1", "-test-report")
        self.program.wait_line(r"^run started$")
        host.write(b"X" + cmd("G"))
        time.sleep(1.6)
        host.write(b"YZ")
        # The last host is still there: no host change after it.
        self.wait_trace(self.trace_of_recording([b"X" + cmd("G"), b"YZ"], "com-idle")[:-1], "an idle host on COM5")

    def test_failed_open(self):
        """The line is gone by Start: "Error: Serial Port could not be opened.", the window runs
        without a port, and Stop goes back to stopped with no further message."""
        pairs = self.pairs_for(5)
        self.run("--port", "COM5", "-test-report")
        origin, controls, _ = self.layout()
        pairs[0].close()  # the pty pair goes away: the mapped port still opens, but not its line
        mark = len(self.program.output())
        ws.click(self.session, *self.screen_point(origin, controls, "BtnStart"))
        self.program.wait_line(r'^message "Error: Serial Port could not be opened\."$', start=mark)
        box = ws.wait_until(lambda: ws.xdotool(self.session, "search", "--onlyvisible", "--name", "^Glimr$"),
                            10, "the message box")
        self.save_screen("open-failed")
        g = dict(kv.split("=") for kv in (ws.xdotool(self.session, "getwindowgeometry", "--shell",
                                                       box.split()[0]) or "").split())
        ws.xdotool(self.session, "mousemove", int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + 5)
        ws.xdotool(self.session, "key", "Return")
        ws.wait_until(lambda: not ws.xdotool(self.session, "search", "--onlyvisible", "--name", "^Glimr$"), 10,
                      "the message box to close")
        lines = self.program.output()[mark:]
        if 'button "Stop"' not in lines:
            raise Failure("not running after the failed open: %s" % lines)
        mark = len(self.program.output())
        ws.click(self.session, *self.screen_point(origin, controls, "BtnStart"))
        self.program.wait_line(r'^button "Start"', start=mark)
        time.sleep(0.5)
        if any(line.startswith("message") for line in self.program.output()[mark:]):
            raise Failure("a message at Stop after the failed open")

    def test_two_digit_port(self):
        """--port COM12 opens port 12: its line carries the stream and the reply."""
        link = os.path.join(self.session.prefix, "dosdevices", "com12")
        os.symlink(self.session.com_link(12), link)
        try:
            host = self.pairs_for(12)[0].open_host()
            self.run("--port", "COM12", "--start", "-test-report")
            origin, controls, items = self.layout()
            if items["CBPort"][0] != ["COM12"]:
                raise Failure("port list %s" % (items["CBPort"],))
            self.program.wait_line(r'^run started$')
            host.write(streams()[0][1])
            self.expect_reply(host)
            png, _ = self.replay_png(streams()[0][1], "com12")
            self.expect_panel(origin, png, "COM12")
        finally:
            os.unlink(link)

    def test_keypad(self):
        """--keypad: the keypad group shows, and a click on its G key sends G to the host."""
        self.run("--listen", "127.0.0.1:0", "--start", "--keypad", "-test-report")
        _, line = self.program.wait_line(r"^listening: 127\.0\.0\.1:\d+$")
        origin, _, _ = self.layout()
        self.program.wait_line(r"^keypad shown$")
        self.program.wait_line(r'^run started$')
        with socket.create_connection(("127.0.0.1", int(line.rsplit(":", 1)[1])), timeout=5) as s:
            s.sendall(REPLY)
            s.settimeout(5)
            if s.recv(1) != b"\x05":
                raise Failure("no reply before the key")
            # Key G: row 2, column 2 of the group at 208,128 (win/logic/keypad_layout.h).
            ws.click(self.session, origin[0] + 208 + 8 + 28 + 13, origin[1] + 128 + 24 + 30 + 13)
            got = s.recv(1)
            if got != b"G":
                raise Failure("the host got %r for the keypad's G" % got)
        self.save_screen("keypad")

    def test_zoom(self):
        """--zoom 2: the controls move down by what the panel grew and every panel pixel is a 2 x 2
        block of glimr-replay's picture; Ctrl+Minus goes back to the plain window."""
        self.run("--listen", "127.0.0.1:0", "--start", "--zoom", "2", "-test-report")
        _, line = self.program.wait_line(r"^listening: 127\.0\.0\.1:\d+$")
        origin, controls, _ = self.layout()
        self.program.wait_line(r"^zoom 2$")
        if controls["BtnStart"][:2] != (8, 332 + PANEL_H) or controls["window"][2] != 371 + PANEL_H:
            raise Failure("at zoom 2: BtnStart %s, window %s" % (controls["BtnStart"], controls["window"]))
        data = streams()[0][1] + streams()[2][1]
        with socket.create_connection(("127.0.0.1", int(line.rsplit(":", 1)[1])), timeout=5) as s:
            s.sendall(data)
            s.settimeout(5)
            got = b""
            while len(got) < 2:
                got += s.recv(16)
            png, _ = self.replay_png(data, "zoom")
            doubled = os.path.join(self.tmp, "zoom-2x.png")
            subprocess.run(["convert", png, "-scale", "200%", doubled], check=True, timeout=20)
            width = controls["window"][1]  # the client area shows the panel's left part
            want = ws.image_rgb(doubled, 0, 0, width, 2 * PANEL_H)
            self.expect_pixels(origin, want, "zoom 2", 5, "glimr-replay's picture doubled", width, 2 * PANEL_H)
            ws.xdotool(self.session, "mousemove", origin[0] + 100, origin[1] + 100)
            ws.xdotool(self.session, "key", "ctrl+minus")
            self.program.wait_line(r"^zoom 1$")
            self.expect_panel(origin, png, "zoom back to 1")

    def test_options(self):
        """--help and --version answer on the console and exit 0; a bad argument exits 2 with a reason."""
        for args, status, pattern in ((["--help"], 0, r"^Usage: glimrw "), (["-h"], 0, r"^Usage: glimrw "),
                                      (["--version"], 0, r"^glimrw 0\.9\.1"), (["-v"], 0, r"^glimrw 0\.9\.1"),
                                      (["--bogus"], 2, r"^glimrw: .*--bogus"),
                                      (["-platform"], 2, r"^glimrw: unknown option '-platform'"),
                                      (["--pty"], 2, r"^glimrw: --pty is not available on Windows"),
                                      (["--port", "COM0"], 2, r"^glimrw: bad port 'COM0'"),
                                      (["--listen", "nowhere:x"], 2, r"^glimrw: --listen nowhere:x"),
                                      (["--type-code", "256"], 2, r"^glimrw: bad --type-code '256'"),
                                      # The one number grammar: no leading zero, in the options and the COM name.
                                      (["--type-code", "007"], 2, r"^glimrw: bad --type-code '007'"),
                                      (["--extended", "--outputs", "02"], 2, r"^glimrw: bad --outputs '02'"),
                                      (["--port", "COM01"], 2, r"^glimrw: bad port 'COM01'"),
                                      # The shared start-up's warning on the console, before a refused output.
                                      (["--outputs", "4", "--record", "C:\\no-such-folder\\r.rec"], 2,
                                       r"^glimrw: warning: --outputs takes effect only with the extended")):
            self.run(*args, display=False)
            self.program.wait_line(pattern)
            rc = self.program.wait_exit(10)
            if rc != status:
                raise Failure("%s: exit status %d, expected %d" % (" ".join(args), rc, status))
        # These ran without a display: the next case's window needs a desktop that has one.
        self.session.restart()


def main():
    case, run_dir, exe, replay, layout_table = sys.argv[1:6]
    out_dir = sys.argv[6] if len(sys.argv) > 6 else run_dir
    os.makedirs(out_dir, exist_ok=True)
    if case == "setup":
        ws.Session(run_dir).setup()
        print("PASS setup")
        return 0
    if case == "cleanup":
        ws.Session(run_dir).cleanup()
        print("PASS cleanup")
        return 0
    c = Case(run_dir, exe, replay, layout_table, out_dir)
    try:
        getattr(c, "test_" + case)()
    except Failure as e:
        print("FAIL %s: %s" % (case, e))
        if c.program:
            print("--- the program printed ---\n" + "\n".join(c.program.output()))
        return 1
    finally:
        c.close()
    print("PASS " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
