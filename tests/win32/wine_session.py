"""The Wine side of the Windows program's tests: one prefix per test run, a private X server,
pseudo-terminal pairs mapped to COM ports, and glimrw.exe run under Wine.

Every wine command (wineboot, wineserver, regedit, the program) goes through wine-ns.sh, which runs
it in a mount namespace whose /dev holds no serial device node; before each run of the program the
prefix is checked to map no COM port to such a device. Nothing here touches a real serial port.
"""
import json
import os
import re
import select
import shutil
import signal
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_NS = os.path.join(HERE, "wine-ns.sh")
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else shutil.which("wine64") or "wine"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
SERIAL_NODE = re.compile(r"^/dev/(tty(S|USB|ACM)|serial/)")
MAPPED_PORTS = (3, 5)  # the COM ports the prefix maps, each to a pty pair's end in the run folder


class Failure(Exception):
    pass


def wait_until(predicate, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class Session:
    """The state of one test run, kept in RUN_DIR (made by setup, removed by cleanup)."""

    def __init__(self, run_dir):
        self.run_dir = os.path.abspath(run_dir)
        self.prefix = os.path.join(self.run_dir, "prefix")
        self.state_file = os.path.join(self.run_dir, "session.json")
        self.state = {}
        if os.path.exists(self.state_file):
            with open(self.state_file) as f:
                self.state = json.load(f)

    # --- environment ---
    def env(self, display=True):
        env = dict(os.environ)
        env.update(WINEPREFIX=self.prefix, WINEARCH="win64", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        env.pop("GLIMR_WINE_NS", None)
        if display and "display" in self.state:
            env["DISPLAY"] = self.state["display"]
        else:
            env.pop("DISPLAY", None)
        return env

    def wine_ns(self, args, **kw):
        """Runs a wine command in the namespace without serial nodes; returns the CompletedProcess."""
        kw.setdefault("env", self.env())
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("timeout", 60)
        return subprocess.run(["sh", WINE_NS] + list(args), **kw)

    def com_link(self, n):
        return os.path.join(self.run_dir, "com%d" % n)

    def host_link(self, n):
        return os.path.join(self.run_dir, "host%d" % n)

    # --- the guard before every run of the program ---
    def check_ports(self):
        dosdevices = os.path.join(self.prefix, "dosdevices")
        for name in sorted(os.listdir(dosdevices)):
            path = os.path.join(dosdevices, name)
            if not os.path.islink(path):
                continue
            target = os.readlink(path)
            resolved = os.path.realpath(path)
            if SERIAL_NODE.match(target) or SERIAL_NODE.match(resolved):
                raise Failure("the prefix maps %s to %s (%s): refusing to run" % (name, target, resolved))
            if re.match(r"^com\d+$", name) and not target.startswith(self.run_dir + os.sep):
                raise Failure("the prefix maps %s to %s, outside the run folder: refusing to run" % (name, target))

    # --- setup and cleanup of the run ---
    def setup(self):
        if os.path.exists(self.run_dir):
            self.cleanup()
        os.makedirs(self.prefix)
        self.start_xvfb()
        self.save()
        # A session of its own, its outputs away from the caller's pipe.
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wine_ns([WINESERVER, "-p"], **quiet)
        self.wine_ns([WINE64, "wineboot", "-i"], timeout=120, **quiet)
        reg = os.path.join(self.run_dir, "setup.reg")
        lines = ["REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]", '"Managed"="N"', "",
                 "[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]"]
        for n in MAPPED_PORTS:
            lines.append('"COM%d"="%s"' % (n, self.com_link(n).replace("\\", "\\\\")))
        with open(reg, "w") as f:
            f.write("\r\n".join(lines) + "\r\n")
        self.wine_ns([WINE64, "regedit", "/S", reg], **quiet)
        # The ports are mapped at the next session start.
        self.wine_ns([WINESERVER, "-k"], **quiet)
        self.wine_ns([WINESERVER, "-w"], **quiet)
        self.wine_ns([WINESERVER, "-p"], **quiet)
        self.wine_ns([WINE64, "wineboot"], timeout=120, **quiet)
        for n in MAPPED_PORTS:
            link = os.path.join(self.prefix, "dosdevices", "com%d" % n)
            if not os.path.islink(link) or os.readlink(link) != self.com_link(n):
                raise Failure("COM%d is not mapped to %s" % (n, self.com_link(n)))
        self.check_ports()

    def restart(self):
        """Ends the Wine session and starts a new one on the same prefix (a program run without a display
        leaves the session's desktop without one, and every later window fails to open)."""
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wine_ns([WINESERVER, "-k"], **quiet)
        self.wine_ns([WINESERVER, "-w"], **quiet)
        self.wine_ns([WINESERVER, "-p"], **quiet)

    def cleanup(self):
        if os.path.isdir(self.prefix):
            self.wine_ns([WINESERVER, "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.wine_ns([WINESERVER, "-w"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            except subprocess.TimeoutExpired:
                pass
        pid = self.state.get("xvfb_pid")
        if pid:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.run_dir, ignore_errors=True)

    def save(self):
        with open(self.state_file, "w") as f:
            json.dump(self.state, f)

    def start_xvfb(self):
        # Xvfb picks a free display itself and names it on a pipe: a number chosen here could be taken by a
        # concurrent run between the check and the start, and the checks would then talk to that run's server.
        log = open(os.path.join(self.run_dir, "xvfb.log"), "w")
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                              "-noreset"], stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(w,),
                             start_new_session=True)
        os.close(w)
        number = b""
        end = time.time() + 15
        while not number.endswith(b"\n") and time.time() < end:
            if select.select([r], [], [], 0.5)[0]:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
        os.close(r)
        number = number.decode().strip()
        if not number.isdigit():
            p.kill()
            raise Failure("Xvfb did not start (see %s)" % log.name)
        n = int(number)
        self.state["display"] = ":%d" % n
        self.state["xvfb_pid"] = p.pid
        env = dict(os.environ, DISPLAY=":%d" % n)
        wait_until(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0, 10, "Xvfb")


class PtyPair:
    """A socat pseudo-terminal pair: the program's end at com_link (mapped to a COM port), the
    host's end at host_link, raw both ways."""

    def __init__(self, com_link, host_link):
        self.host_link = host_link
        self.proc = subprocess.Popen(
            ["socat", "pty,raw,echo=0,link=" + com_link, "pty,raw,echo=0,link=" + host_link],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(com_link) and os.path.exists(host_link), 5, "socat's pty pair")
        self.fd = None

    def open_host(self):
        import termios
        import tty
        self.fd = os.open(self.host_link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd, termios.TCSANOW)
        return self

    def write(self, data, timeout=10):
        import select
        data = bytes(data)
        end = time.time() + timeout
        while data:
            _, w, _ = select.select([], [self.fd], [], max(0, end - time.time()))
            if not w:
                raise Failure("the host could not write within %d s" % timeout)
            try:
                n = os.write(self.fd, data)
            except BlockingIOError:
                continue
            data = data[n:]

    def read_within(self, timeout):
        import select
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return b""
        try:
            return os.read(self.fd, 4096)
        except (BlockingIOError, OSError):
            return b""

    def drain(self):
        out = b""
        while True:
            chunk = self.read_within(0)
            if not chunk:
                return out
            out += chunk

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Program:
    """glimrw.exe under Wine in the namespace without serial nodes; its standard output collected
    line by line."""

    def __init__(self, session, exe, args, display=True):
        import threading
        session.check_ports()
        self.lines = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(["sh", WINE_NS, WINE64, exe] + list(args), env=session.env(display),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.lock:
                self.lines.append(raw.decode("latin-1").rstrip("\r\n"))

    def output(self):
        with self.lock:
            return list(self.lines)

    def wait_line(self, pattern, timeout=15, start=0):
        """The first line from index start on that matches pattern (a regular expression)."""
        rx = re.compile(pattern)

        def find():
            lines = self.output()
            for i in range(start, len(lines)):
                if rx.search(lines[i]):
                    return (i, lines[i])
            if self.proc.poll() is not None:
                self.reader.join(2)
                lines = self.output()
                for i in range(start, len(lines)):
                    if rx.search(lines[i]):
                        return (i, lines[i])
                raise Failure("the program ended (status %s) before printing /%s/; it printed:\n%s"
                              % (self.proc.returncode, pattern, "\n".join(lines)))
            return None
        return wait_until(find, timeout, "/%s/ from the program" % pattern)

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s" % timeout)

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self.reader.join(2)


def x_env(session):
    return dict(os.environ, DISPLAY=session.state["display"])


def xdotool(session, *args):
    """xdotool over XTEST only (never --window: events sent to a window upset Wine's session)."""
    r = subprocess.run(["xdotool"] + [str(a) for a in args], env=x_env(session), capture_output=True,
                       text=True, timeout=10)
    return r.stdout.strip() if r.returncode == 0 else None


def click(session, x, y):
    xdotool(session, "mousemove", x, y)
    xdotool(session, "click", 1)


def screen_rgb(session, x, y, w, h, keep=None):
    """The screen's pixels in the rectangle as RGB bytes (and the whole screen saved to keep)."""
    env = x_env(session)
    if keep:
        subprocess.run(["import", "-window", "root", keep], env=env, check=True, timeout=20)
        src = keep
    else:
        src = None
    if src is None:
        return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                               "-depth", "8", "rgb:-"], env=env, capture_output=True, check=True,
                              timeout=20).stdout
    return image_rgb(src, x, y, w, h)


def image_rgb(path, x, y, w, h):
    return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8",
                           "rgb:-"], capture_output=True, check=True, timeout=20).stdout


def differing_pixels(a, b):
    if len(a) != len(b):
        return max(len(a), len(b)) // 3
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
