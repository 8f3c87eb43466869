"""One DOSBox instance running glimrd.com: its own temp dir, Xvfb display and loopback TCP line.

Used by the end-to-end tests and by the throughput measurement. Nothing here touches a real
serial device: DOSBox's COM1 is a nullmodem that connects to a TCP server of this process.
"""
import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time

DOSBOX = shutil.which("dosbox") or "/usr/bin/dosbox"
XDOTOOL = shutil.which("xdotool") or "/usr/bin/xdotool"
COMPARE = "/usr/bin/compare"


class LineServer:
    """The host end of the nullmodem: listens before DOSBox starts, takes its one connection."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.port = self.sock.getsockname()[1]
        self.conn = None
        self.received = bytearray()
        self.arrivals = []  # (time, number of bytes received so far), for rate measurements
        self.total = 0
        self.lock = threading.Lock()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        self.sock.settimeout(0.2)
        while not self._stop and self.conn is None:
            try:
                self.conn, _ = self.sock.accept()
            except socket.timeout:
                continue
        if self.conn is None:
            return
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while not self._stop:
            r, _, _ = select.select([self.conn], [], [], 0.1)
            if r:
                try:
                    data = self.conn.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                with self.lock:
                    self.received += data
                    self.total += len(data)
                    self.arrivals.append((time.time(), self.total))

    def wait_connected(self, timeout=15):
        end = time.time() + timeout
        while self.conn is None and time.time() < end:
            time.sleep(0.05)
        if self.conn is None:
            raise RuntimeError("DOSBox did not connect to the line server")

    def send(self, data):
        self.conn.sendall(bytes(data))

    def take(self):
        with self.lock:
            data = bytes(self.received)
            self.received.clear()
            return data

    def wait_for(self, predicate, timeout=10):
        """Waits until predicate(all bytes received so far) is true; returns those bytes."""
        end = time.time() + timeout
        while time.time() < end:
            with self.lock:
                data = bytes(self.received)
            if predicate(data):
                return data
            time.sleep(0.05)
        with self.lock:
            return bytes(self.received)

    def close(self):
        self._stop = True
        for s in (self.conn, self.sock):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass


class Xvfb:
    """A private X display, its number chosen by the server itself (-displayfd)."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        end = time.time() + 15
        while not number.endswith(b"\n") and time.time() < end:
            ready, _, _ = select.select([r], [], [], 0.5)
            if ready:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        os.close(r)
        if not number.strip():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# The project's one DOSBox configuration, with drive C: the session's folder.
CONF_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                           "dosbox-conf.sh")


def dosbox_conf(work, cycles, serial1, serial2):
    return subprocess.run(["sh", CONF_SCRIPT, work, "--cycles", str(cycles), "--serial1", serial1,
                           "--serial2", serial2, "--", "CALL RUN.BAT"],
                          check=True, capture_output=True, text=True).stdout


def run_bat(arguments, output="OUT.TXT"):
    """The batch file that runs glimrd and writes its exit code to EXIT.TXT. IF ERRORLEVEL n holds
    for codes >= n, so the last SET that fires holds the exact code (DOSBox opens a redirection
    even when the IF is false, hence the variable)."""
    lines = ["@ECHO OFF", "GLIMRD.COM %s > %s" % (arguments, output) if output else
             "GLIMRD.COM %s" % arguments]
    lines += ["IF ERRORLEVEL %d SET EL=%d" % (n, n) for n in range(256)]
    lines.append("ECHO %EL%>EXIT.TXT")
    return "\r\n".join(lines) + "\r\n"


def find_window(env, proc, search, log, timeout=20):
    """The window xdotool finds with the search arguments, while proc runs."""
    end = time.time() + timeout
    while time.time() < end:
        out = subprocess.run([XDOTOOL, "search"] + search, env=env, capture_output=True, text=True).stdout.split()
        if out:
            return out[-1]
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    raise RuntimeError("no DOSBox window (see %s)" % log)


class DosBox:
    """glimrd.com in DOSBox. With screen=True it runs on a private Xvfb display (keys, captures);
    otherwise headless. line: None (no COM port), 'transparent', 'modem' (modem lines as FF xx)
    or 'dummy' (a port without a line)."""

    def __init__(self, com, arguments="", line="transparent", screen=True, cycles=20000,
                 irq=None, output="OUT.TXT", keep=False):
        self.work = tempfile.mkdtemp(prefix="glimrd-e2e-")
        self.keep = keep
        shutil.copy(com, os.path.join(self.work, "GLIMRD.COM"))
        with open(os.path.join(self.work, "RUN.BAT"), "w", newline="") as f:
            f.write(run_bat(arguments, output))
        self.server = None
        serial1 = "disabled"
        if line in ("transparent", "modem"):
            self.server = LineServer()
            serial1 = "nullmodem server:127.0.0.1 port:%d txdelay:1%s" % (
                self.server.port, " transparent:1" if line == "transparent" else "")
        elif line == "dummy":
            serial1 = "dummy"
        if irq is not None:
            serial1 += " irq:%d" % irq
        with open(os.path.join(self.work, "dosbox.conf"), "w") as f:
            f.write(dosbox_conf(self.work, cycles, serial1, "disabled"))
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=self.work)
        self.xvfb = None
        if screen:
            self.xvfb = Xvfb()
            env["DISPLAY"] = self.xvfb.display
            env.pop("SDL_VIDEODRIVER", None)
        else:
            env["SDL_VIDEODRIVER"] = "dummy"
            env.pop("DISPLAY", None)
        self.env = env
        self.log = open(os.path.join(self.work, "dosbox.log"), "w")
        self.proc = subprocess.Popen([DOSBOX, "-conf", os.path.join(self.work, "dosbox.conf")],
                                     env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd=self.work)
        self.window = None
        self.captures = 0
        if screen:
            self.window = self._find_window()

    def _find_window(self):
        return find_window(self.env, self.proc, ["--pid", str(self.proc.pid)], self.work + "/dosbox.log")

    def key(self, *names):
        for name in names:
            # Not checked: a key that ends the program closes the window before its release.
            subprocess.run([XDOTOOL, "key", "--window", self.window, name], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.15)

    def capture(self, timeout=10):
        """The raw 640 x 480 frame through DOSBox's own screenshot key; returns the PNG path. The
        key is repeated while none appears (DOSBox drops keys while it is still starting)."""
        before = set(f for f in os.listdir(self.work) if f.endswith(".png"))
        end = time.time() + timeout
        while time.time() < end:
            subprocess.run([XDOTOOL, "key", "--window", self.window, "ctrl+F5"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            retry = time.time() + 1.0
            while time.time() < min(retry, end):
                new = sorted(f for f in os.listdir(self.work) if f.endswith(".png") and f not in before)
                if new:
                    path = os.path.join(self.work, new[0])
                    size = -1
                    while os.path.getsize(path) != size or size == 0:  # written completely
                        size = os.path.getsize(path)
                        time.sleep(0.1)
                    return path
                time.sleep(0.05)
        raise RuntimeError("no capture appeared")

    def wait_exit(self, timeout=30):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise RuntimeError("DOSBox did not end")

    def file(self, name):
        path = os.path.join(self.work, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def exit_code(self):
        data = self.file("EXIT.TXT")
        return None if data is None else int(data.strip() or b"-1")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        if self.server:
            self.server.close()
        if self.xvfb:
            self.xvfb.close()
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)


LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "glimrd-dosbox.sh")


class Launcher:
    """glimrd.com run by scripts/glimrd-dosbox.sh as a user runs it (its relay, its DOSBox settings),
    on a private Xvfb display; the same key and capture steps as DosBox (captures through the X
    server, since the launcher keeps its own folder)."""

    def __init__(self, com, relay, *options, keep=False):
        self.work = tempfile.mkdtemp(prefix="glimrd-launcher-")
        self.keep = keep
        self.xvfb = Xvfb()
        self.env = dict(os.environ, DISPLAY=self.xvfb.display, SDL_AUDIODRIVER="dummy", TMPDIR=self.work)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.log = open(os.path.join(self.work, "launcher.log"), "w")
        self.proc = subprocess.Popen(["sh", LAUNCHER, "--com", com, "--relay", relay] + list(options),
                                     env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.captures = 0
        self.window = self._find_window()

    def _find_window(self):
        # DOSBox is the launcher's child: found by its title on the private display.
        return find_window(self.env, self.proc, ["--name", "DOSBox"], self.work + "/launcher.log")

    key = DosBox.key

    def capture(self, timeout=10):
        self.captures += 1
        path = os.path.join(self.work, "screen-%03d.png" % self.captures)
        subprocess.run(["import", "-window", self.window, path], env=self.env, timeout=timeout,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise RuntimeError("the launcher did not end")

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            self.proc.wait()
        self.log.close()
        self.xvfb.close()
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)


def differing_pixels(a, b):
    """Number of pixels in which two images differ (ImageMagick's absolute error count)."""
    r = subprocess.run([COMPARE, "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        raise RuntimeError("compare failed: " + r.stderr)
