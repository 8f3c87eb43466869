"""A live headless Glimr display: `glimr-replay --control` run as a child and asked one line at a time."""
import errno
import json
import math
import numbers
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import weakref
from typing import Dict, List, Optional, Sequence

# The control protocol this package speaks; the display names its own in the first line it writes.
PROTOCOL_VERSION = 1

# How long an answer to a command that does not wait may take before the display is taken for dead.
DEFAULT_ANSWER_TIMEOUT = 10.0

# The protocol's longest wait: MS and TIMEOUT are whole milliseconds from 0 to 3600000.
LONGEST_WAIT_MS = 3600000

# Bytes of one feed line: larger data goes as several feeds, well inside the display's line limit.
_FEED_CHUNK = 65536


class GlimrError(Exception):
    """The display answered ERR (str() is its reason), or it could not start or stopped answering."""


class GlimrTimeout(GlimrError):
    """A wait ended without what it waited for (the display's "ERR timeout")."""


# Where a wheel that carries the program puts it: in the package's own folder.
BUNDLED_PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", "glimr-replay")


def find_program(program: Optional[str] = None) -> str:
    """The glimr-replay to run: program if given, else $GLIMR_REPLAY, else the one the wheel carries, else PATH's."""
    bundled = BUNDLED_PROGRAM if os.access(BUNDLED_PROGRAM, os.X_OK) else None
    chosen = program or os.environ.get("GLIMR_REPLAY") or bundled or shutil.which("glimr-replay")
    if not chosen:
        raise GlimrError("glimr-replay not found: install Glimr, put glimr-replay on PATH or set GLIMR_REPLAY")
    return chosen


def _number(value, what: str, least: float, most: float) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number, not %r" % (what, value))
    if not (math.isfinite(value) and least <= value <= most):
        raise ValueError("%s must be from %g to %g, not %r" % (what, least, most, value))
    return value


def _whole(value, what: str, least: int, most: Optional[int] = None) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be a whole number, not %r" % (what, value))
    if value < least or (most is not None and value > most):
        raise ValueError("%s must be from %d%s, not %r" % (what, least, " to %d" % most if most is not None else
                                                           " up", value))
    return int(value)


def _milliseconds(seconds, what: str = "timeout") -> int:
    """A timeout in seconds as the protocol's milliseconds, refused before anything is sent."""
    return int(round(_number(seconds, what + " (seconds)", 0, LONGEST_WAIT_MS / 1000) * 1000))


def _one_line(text, what: str) -> str:
    if not isinstance(text, str):
        raise TypeError("%s must be a str, not %r" % (what, type(text).__name__))
    if "\n" in text or "\r" in text:
        raise ValueError("%s is one line: %r" % (what, text))
    return text


def _raise_open_file_limit() -> bool:
    """Lets the process open more files, up to its hard limit: a suite with hundreds of displays needs two
    for each. False when the limit is already as high as it may go."""
    try:
        import resource
    except ImportError:
        return False
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and soft >= hard:
        return False
    wanted = soft * 4 if hard == resource.RLIM_INFINITY else min(hard, soft * 4)
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    except (ValueError, OSError):
        return False
    return True


class _Channel:
    """The child and its two pipes: one command line out, one answer line back, always in step.

    Every answer owed is read before the next command goes out. When a command's answer was not taken (the
    caller's timeout, an interrupt, any exception between send and read), the next command first sends a
    marker that the display can only answer in its own words and skips every line up to that answer; a send
    that broke off half-way, or a display that does not answer in time, ends the display instead. Holds no
    reference to its Display, so that the Display's finalizer can end it.
    """

    def __init__(self, command: List[str], answer_timeout: float):
        self.answer_timeout = answer_timeout
        self.child = None
        self.broken = ""          # why the display can take no more commands
        self.owed = None          # the deadline of an answer not yet taken, if one is owed
        self._buffer = b""
        self._ended = False
        self.errors = None
        for attempt in range(2):
            try:
                self._start(command)
                break
            except OSError as error:
                self._remove_errors()
                if error.errno == errno.EMFILE and not attempt and _raise_open_file_limit():
                    continue
                if error.errno == errno.EMFILE:
                    raise GlimrError("cannot start %s: the process's limit of open files is reached (ulimit -n; "
                                     "each display holds two)" % command[0]) from None
                raise GlimrError("cannot start %s: %s" % (command[0], error)) from None
        self._in = self.child.stdin.fileno()
        self._out = self.child.stdout.fileno()
        os.set_blocking(self._in, False)
        # poll, not select: select refuses descriptors past 1023, and a suite may run a thousand displays.
        self._readable = select.poll()
        self._readable.register(self._out, select.POLLIN)
        self._writable = select.poll()
        self._writable.register(self._in, select.POLLOUT)

    def _start(self, command: List[str]) -> None:
        # Its messages go to a file, so that a chatty program can never block on them; the file is read by
        # name, so that a display holds no more than its two pipes open here.
        descriptor, self.errors = tempfile.mkstemp(prefix="glimr-", suffix=".stderr")
        try:
            self.child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=descriptor, bufsize=0)
        finally:
            os.close(descriptor)

    # --- one exchange ---

    def exchange(self, line: bytes, limit: float) -> str:
        """Sends line (one command and its newline) and returns its answer line, within limit seconds."""
        self._usable()
        if self.owed is not None:
            self._find_step()
        deadline = time.monotonic() + limit
        self.owed = deadline
        self._send(line, deadline)
        answer = self._line(deadline, limit)
        self.owed = None
        return answer

    def greeting(self) -> str:
        deadline = time.monotonic() + self.answer_timeout
        self.owed = deadline
        answer = self._line(deadline, self.answer_timeout)
        self.owed = None
        return answer

    def _find_step(self) -> None:
        # The marker is a command no display knows: its answer quotes it back, so no other line matches.
        # The answer left behind may be a long wait's: it is waited for answer_timeout at most (and as long
        # again for the marker's), then the display is ended rather than the caller kept waiting unawares.
        marker = "glimr-resync-" + os.urandom(8).hex()
        now = time.monotonic()
        deadline = min(max(self.owed, now), now + self.answer_timeout) + self.answer_timeout
        self.owed = deadline
        self._send(marker.encode() + b"\n", deadline)
        try:
            while marker not in self._line(deadline, deadline - now):
                pass
        except GlimrError:
            if time.monotonic() < deadline:
                raise  # it ended of itself, and says why
            self.broken = ("the display was ended: the answer to an interrupted command did not come within "
                           "%.1f s" % (deadline - now))
            raise GlimrError(self.broken) from None
        self.owed = None

    def _send(self, data: bytes, deadline: float) -> None:
        done = 0
        try:
            while done < len(data):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise GlimrError("the display took no command for %.1f s" % self.answer_timeout)
                if not self._writable.poll(_poll_ms(left)):
                    continue
                try:
                    done += os.write(self._in, data[done:])
                except BlockingIOError:
                    continue
        except BrokenPipeError:
            self.end("the display has ended" + self.reason())
            raise GlimrError(self.broken) from None
        except BaseException:
            # Half a command cannot be taken back: the display's next line would run it joined to another.
            self.end("the display was ended: a command was cut off while it was sent")
            raise

    def _line(self, deadline: float, limit: float) -> str:
        while True:
            newline = self._buffer.find(b"\n")
            if newline >= 0:
                line, self._buffer = self._buffer[:newline], self._buffer[newline + 1:]
                return line.decode("utf-8", "replace")
            left = deadline - time.monotonic()
            if left <= 0:
                self.end("the display gave no answer within %.1f s and was ended" % max(limit, 0))
                raise GlimrError(self.broken)
            if not self._readable.poll(_poll_ms(left)):
                continue
            block = os.read(self._out, 65536)
            if not block:
                self.child.wait()
                self.end("the display ended (exit status %s)%s" % (self.child.returncode, self.reason()))
                raise GlimrError(self.broken)
            self._buffer += block

    def _usable(self) -> None:
        if self.broken:
            raise GlimrError(self.broken)
        if self.child.poll() is not None:
            self.end("the display has ended" + self.reason())
            raise GlimrError(self.broken)

    # --- the end ---

    def reason(self) -> str:
        try:
            with open(self.errors, "rb") as errors:
                text = errors.read().decode("utf-8", "replace").strip()
        except OSError:
            text = ""
        return ": " + text if text else ""

    def end(self, why: str = "the display has ended", gently: bool = True) -> None:
        """Ends the child (the end of its input; SIGTERM when a wait may still run, or on demand), so that it
        removes its link, and frees the pipes. Also the finalizer of a Display never closed."""
        if not self.broken:
            self.broken = why
        if self._ended:
            return
        self._ended = True
        child = self.child
        try:
            child.stdin.close()  # the end of input ends the session
        except OSError:
            pass
        if child.poll() is None:
            if not gently or self.owed is not None:
                _signal(child, signal.SIGTERM)
            try:
                child.wait(timeout=self.answer_timeout)
            except subprocess.TimeoutExpired:
                _signal(child, signal.SIGTERM)
                try:
                    child.wait(timeout=self.answer_timeout)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        try:
            child.stdout.close()
        except OSError:
            pass
        self._remove_errors()

    def _remove_errors(self) -> None:
        if self.errors:
            try:
                os.unlink(self.errors)
            except OSError:
                pass


def _poll_ms(seconds: float) -> int:
    return max(1, min(int(math.ceil(seconds * 1000)), 2 ** 31 - 1))


def _signal(child: subprocess.Popen, number: int) -> None:
    try:
        child.send_signal(number)
    except OSError:
        pass


def _end_channel(channel: _Channel) -> None:
    channel.end("the display was closed", gently=False)


class Display:
    """One emulated module on its own link, for one test.

    size is "CxR" (16x2, 16x4, 20x2, 20x4, 40x2, 40x4); extended, outputs and type_code are glimr-replay's
    --extended, --outputs and --type-code. link is "pty" (a virtual port, also reachable as the symbolic link
    link_path if given), "tcp" (a loopback listener on a free port, or on listen: "[ADDR:]PORT") or None (no
    link: bytes only through feed). program is the glimr-replay to run (else $GLIMR_REPLAY or PATH), args more
    command-line options. Timeouts are in seconds, at most 3600; answer_timeout bounds every answer beyond a
    wait's own time. Rows are numbered from 1, as the module numbers them.

    A display that is neither closed nor used as a context manager ends when it is collected, or at the
    interpreter's exit at the latest.
    """

    def __init__(self, size: str = "20x4", extended: bool = False, outputs: Optional[int] = None,
                 type_code: Optional[int] = None, link: Optional[str] = "pty", link_path: Optional[str] = None,
                 listen: str = "0", program: Optional[str] = None, args: Sequence[str] = (),
                 answer_timeout: float = DEFAULT_ANSWER_TIMEOUT):
        self.answer_timeout = _number(answer_timeout, "answer_timeout", 0, LONGEST_WAIT_MS / 1000)
        command = ["--control", "--size", _one_line(size, "size")]
        if extended:
            command.append("--extended")
        if outputs is not None:
            command += ["--outputs", str(_whole(outputs, "outputs", 0))]
        if type_code is not None:
            command += ["--type-code", str(_whole(type_code, "type_code", 0))]
        if link == "pty":
            command.append("--pty=" + os.fspath(link_path) if link_path else "--pty")
        elif link == "tcp":
            command += ["--listen", str(listen)]
        elif link is not None:
            raise ValueError("link must be 'pty', 'tcp' or None, not %r" % (link,))
        command += [str(arg) for arg in args]
        self.program = find_program(program)
        self.command = [self.program] + command
        self.port = None
        # Where assert_screen keeps and finds its snapshots (the pytest plugin sets it for glimr_display).
        self.snapshots = None
        self._channel = _Channel(self.command, self.answer_timeout)
        self._finalizer = weakref.finalize(self, _end_channel, self._channel)
        try:
            greeting = self._channel.greeting()
            words = greeting.split()
            if len(words) < 3 or words[:2] != ["OK", "glimr-control"]:
                raise GlimrError("%s does not speak the control protocol: %r" % (self.program, greeting))
            self.protocol = int(words[2])
            if self.protocol != PROTOCOL_VERSION:
                raise GlimrError("%s speaks control protocol %d, this package %d" %
                                 (self.program, self.protocol, PROTOCOL_VERSION))
            self.port = self.command_line("port") if link else None
        except BaseException:
            self._finalizer()
            raise

    # --- the protocol ---

    def command_line(self, line: str, timeout: Optional[float] = None) -> str:
        """Sends one command line and returns what follows "OK " in its answer ("" for a bare OK).

        Raises GlimrTimeout for "ERR timeout", GlimrError for any other ERR and for a display that does not
        answer within timeout (default answer_timeout) seconds, which is then ended.
        """
        data = _one_line(line, "a command").encode()
        limit = self.answer_timeout if timeout is None else _number(timeout, "timeout", 0, math.inf)
        answer = self._channel.exchange(data + b"\n", limit)
        if answer == "OK" or answer.startswith("OK "):
            return answer[3:]
        if answer == "ERR timeout":
            raise GlimrTimeout("timeout")
        if answer.startswith("ERR "):
            raise GlimrError(answer[4:])
        raise GlimrError("not an answer of the control protocol: %r" % answer)

    # --- questions ---

    def rows(self) -> List[str]:
        """The visible rows as glimr-replay --text prints them, one character per cell."""
        return json.loads(self.command_line("text"))

    def text(self) -> str:
        """The visible rows joined by newlines (so `"Network" in display.text()` looks at every row)."""
        return "\n".join(self.rows())

    def row(self, n: int) -> str:
        """Row n, counted from 1 as the module counts its rows."""
        if isinstance(n, bool) or not isinstance(n, numbers.Integral):
            raise TypeError("a row number is a whole number, not %r" % (n,))
        rows = self.rows()
        if not 1 <= n <= len(rows):
            raise IndexError("row %d: the panel has rows 1 to %d" % (n, len(rows)))
        return rows[n - 1]

    def json(self) -> Dict:
        """The module's state as glimr-replay's JSON dump (display codes, cursor, flags, glyphs, replies...)."""
        return json.loads(self.command_line("json"))

    def status(self) -> Dict:
        """The status values (backlight, contrast, gpo texts) and the link's: host, hosts, bytes, replies."""
        return json.loads(self.command_line("status"))

    def cursor(self) -> Dict:
        """{"col", "row", "underline", "block"}: where the cursor is and how it shows."""
        return json.loads(self.command_line("cursor"))

    def trace(self) -> List[str]:
        """The decoded trace lines since the last call (glimr-replay --trace's lines)."""
        return json.loads(self.command_line("trace"))

    def png(self, path) -> str:
        """Writes the window's panel as a PNG file; an existing file stays as it was if that fails."""
        return self._picture("png", path)

    def panel_png(self, path) -> str:
        """Writes the panel alone (frame and glass), as glimr-replay --crop and the window's Save panel do."""
        return self._picture("panel-png", path)

    def vga_png(self, path) -> str:
        """Writes the DOS program's screen (a display started with program=glimr-replay-vga)."""
        return self._picture("vga-png", path)

    def _picture(self, command: str, path) -> str:
        path = os.path.abspath(_one_line(os.fspath(path), "a file name"))
        self.command_line(command + " " + path)
        return path

    def assert_screen(self, name: str) -> None:
        """Compares the panel with the snapshot name (its rows and its picture, dot by dot) kept beside the
        test; raises AssertionError with the rows that differ and the number of dots that differ."""
        __tracebackhide__ = True
        from glimr.snapshot import assert_screen
        assert_screen(self, name)

    # --- actions ---

    def press(self, key: str) -> str:
        """A keypad key: "A" to "Y" or Left, Right, Up, Down, Enter, Escape. Returns "sent" (to the host at
        once), "held" (until the host polls) or "lost" (the held keys were full)."""
        return self.command_line("press " + _one_line(key, "a key"))

    def feed(self, data: bytes) -> bytes:
        """Bytes as if from the host, for tests without one; returns the module's reply bytes."""
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("feed takes bytes, not %r" % type(data).__name__)
        data = bytes(data)
        replies = b""
        for start in range(0, len(data), _FEED_CHUNK):
            replies += bytes.fromhex(self.command_line("feed " + data[start:start + _FEED_CHUNK].hex()))
        return replies

    def tick(self, count: int = 1) -> None:
        """Steps of the cursor clock (the window's 500 ms timer), for pictures of a blinking cursor."""
        self.command_line("tick %d" % _whole(count, "count", 0))

    def reset(self) -> None:
        """As a new host: the half-sent command and the replies the old host did not read are dropped."""
        self.command_line("reset")

    # --- waits: each ends within its timeout, in GlimrTimeout if what it waits for did not come ---

    def wait_text(self, pattern: str, timeout: float = 5.0) -> str:
        """Waits until pattern (a regular expression in the syntax of the control mode's wait-text) is found
        in the rows joined by newlines, ^ and $ at each row; returns that text."""
        _one_line(pattern, "a pattern for wait_text (use \\n in it for a row break)")
        ms = _milliseconds(timeout)
        return "\n".join(json.loads(self._wait("wait-text %s %d" % (pattern, ms), ms,
                                                "wait_text %r: not found within %g s" % (pattern, timeout))))

    def wait_idle(self, ms: int, timeout: Optional[float] = None) -> None:
        """Waits until the host has sent nothing for ms milliseconds (counted from the call at the earliest)."""
        ms = int(round(_number(ms, "ms", 0, LONGEST_WAIT_MS)))
        line = "wait-idle %d" % ms
        limit = ms + 10000
        failure = "wait_idle %d: the host did not stay silent for %d ms" % (ms, ms)
        if timeout is not None:
            limit = _milliseconds(timeout)
            line += " %d" % limit
            failure += " within %g s" % timeout
        self._wait(line, limit, failure)

    def wait_bytes(self, count: int, timeout: float = 5.0) -> int:
        """Waits until count bytes in all have come from the host since the start (status()["bytes"] is the
        count so far, so a test can add what it expects to it); returns the count."""
        line = "wait-bytes %d %d" % (_whole(count, "count", 0), _milliseconds(timeout))
        return int(self._wait(line, _milliseconds(timeout),
                              "wait_bytes %d: fewer bytes came within %g s" % (count, timeout)))

    def _wait(self, line: str, ms: int, failure: str) -> str:
        # The display's "ERR timeout" says only that the time ran out; a test's failure line should say
        # which wait it was and what did not come.
        try:
            return self.command_line(line, ms / 1000 + self.answer_timeout)
        except GlimrTimeout:
            raise GlimrTimeout(failure) from None

    # --- the end ---

    def close(self) -> None:
        """Ends the display (its link is removed); a second call does nothing."""
        self._channel.end("the display was closed")
        self._finalizer.detach()

    @property
    def running(self) -> bool:
        return not self._channel.broken and self._channel.child.poll() is None

    def __enter__(self) -> "Display":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        return "Display(%s, port=%r)" % (" ".join(self.command[1:]), self.port)
