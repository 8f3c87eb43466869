"""A live headless Glimr display: `glimr-replay --control` run as a child and asked one line at a time."""
import json
import os
import select
import shutil
import subprocess
import tempfile
import time
from typing import Dict, List, Optional, Sequence

# The control protocol this package speaks; the display names its own in the first line it writes.
PROTOCOL_VERSION = 1

# How long an answer to a command that does not wait may take before the display is taken for dead.
DEFAULT_ANSWER_TIMEOUT = 10.0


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


def _milliseconds(seconds: float) -> int:
    if seconds < 0:
        raise ValueError("a timeout cannot be negative: %r" % seconds)
    return int(round(seconds * 1000))


class Display:
    """One emulated module on its own link, for one test.

    size is "CxR" (16x2, 16x4, 20x2, 20x4, 40x2, 40x4); extended and outputs are glimr-replay's --extended and
    --outputs; type_code is passed as --type-code where the program has it. link is "pty" (a virtual port,
    also reachable as the symbolic link link_path if given), "tcp" (a loopback listener on a free port, or on
    listen) or None (no link: bytes only through feed). args are more command-line options. Timeouts are in
    seconds; rows are numbered from 1, as the module numbers them.
    """

    def __init__(self, size: str = "20x4", extended: bool = False, outputs: Optional[int] = None,
                 type_code: Optional[int] = None, link: Optional[str] = "pty", link_path: Optional[str] = None,
                 listen: str = "0", program: Optional[str] = None, args: Sequence[str] = (),
                 answer_timeout: float = DEFAULT_ANSWER_TIMEOUT):
        self.program = find_program(program)
        self.answer_timeout = answer_timeout
        command = [self.program, "--control", "--size", size]
        if extended:
            command.append("--extended")
        if outputs is not None:
            command += ["--outputs", str(outputs)]
        if type_code is not None:
            command += ["--type-code", str(type_code)]
        if link == "pty":
            command.append("--pty=" + link_path if link_path else "--pty")
        elif link == "tcp":
            command += ["--listen", listen]
        elif link is not None:
            raise ValueError("link must be 'pty', 'tcp' or None, not %r" % (link,))
        command += list(args)
        self.command = command
        self._buffer = b""
        self._errors = tempfile.TemporaryFile()  # a file, so a chatty program can never block on it
        try:
            self._child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=self._errors)
        except OSError as error:
            self._errors.close()
            raise GlimrError("cannot start %s: %s" % (self.program, error)) from None
        try:
            greeting = self._answer(answer_timeout).split()
            if len(greeting) < 2 or greeting[0] != "glimr-control":
                raise GlimrError("%s does not speak the control protocol: %r" % (self.program, " ".join(greeting)))
            self.protocol = int(greeting[1])
            if self.protocol != PROTOCOL_VERSION:
                raise GlimrError("%s speaks control protocol %d, this package %d" %
                                 (self.program, self.protocol, PROTOCOL_VERSION))
            self.port = self.command_line("port") if link else None
        except BaseException:
            self._kill()
            raise

    # --- the protocol ---

    def command_line(self, line: str, timeout: Optional[float] = None) -> str:
        """Sends one command line and returns what follows "OK " in its answer ("" for a bare OK).

        Raises GlimrTimeout for "ERR timeout", GlimrError for any other ERR and for a display that does not
        answer within timeout (default answer_timeout) seconds.
        """
        if "\n" in line or "\r" in line:
            raise ValueError("a command is one line: %r" % line)
        if self._child.poll() is not None or self._child.stdin is None:
            raise GlimrError("the display has ended" + self._reason())
        try:
            self._child.stdin.write(line.encode() + b"\n")
            self._child.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise GlimrError("the display has ended" + self._reason()) from None
        return self._answer(self.answer_timeout if timeout is None else timeout)

    def _answer(self, timeout: float) -> str:
        deadline = time.monotonic() + timeout
        out = self._child.stdout
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                self._kill()
                raise GlimrError("the display gave no answer within %.1f s" % timeout)
            ready, _, _ = select.select([out], [], [], left)
            if ready:
                block = os.read(out.fileno(), 65536)
                if not block:
                    self._child.wait()
                    raise GlimrError("the display ended (exit status %s)%s" %
                                     (self._child.returncode, self._reason()))
                self._buffer += block
        line, self._buffer = self._buffer.split(b"\n", 1)
        answer = line.decode("utf-8", "replace")
        if answer == "OK" or answer.startswith("OK "):
            return answer[3:]
        if answer == "ERR timeout":
            raise GlimrTimeout("timeout")
        if answer.startswith("ERR "):
            raise GlimrError(answer[4:])
        raise GlimrError("not an answer of the control protocol: %r" % answer)

    def _reason(self) -> str:
        try:
            self._errors.seek(0)
            text = self._errors.read().decode("utf-8", "replace").strip()
        except (OSError, ValueError):
            text = ""
        return ": " + text if text else ""

    def _kill(self) -> None:
        if self._child.poll() is None:
            self._child.kill()
            self._child.wait()
        self._close_pipes()

    def _close_pipes(self) -> None:
        for pipe in (self._child.stdin, self._child.stdout):
            if pipe is not None:
                try:
                    pipe.close()
                except OSError:
                    pass
        self._errors.close()

    # --- questions ---

    def rows(self) -> List[str]:
        """The visible rows as glimr-replay --text prints them, one character per cell."""
        return json.loads(self.command_line("text"))

    def text(self) -> str:
        """The visible rows joined by newlines (so `"Network" in display.text()` looks at every row)."""
        return "\n".join(self.rows())

    def row(self, n: int) -> str:
        """Row n, counted from 1 as the module counts its rows."""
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

    def png(self, path: str) -> str:
        """Writes the window's panel as a PNG file; an existing file stays as it was if that fails."""
        return self._picture("png", path)

    def vga_png(self, path: str) -> str:
        """Writes the DOS program's screen (a display started with program=glimr-replay-vga)."""
        return self._picture("vga-png", path)

    def _picture(self, command: str, path: str) -> str:
        path = os.path.abspath(os.fspath(path))
        self.command_line(command + " " + path)
        return path

    # --- actions ---

    def press(self, key: str) -> str:
        """A keypad key: "A" to "Y" or Left, Right, Up, Down, Enter, Escape. Returns "sent" (to the host at
        once), "held" (until the host polls) or "lost" (the held keys were full)."""
        return self.command_line("press " + key)

    def feed(self, data: bytes) -> bytes:
        """Bytes as if from the host, for tests without one; returns the module's reply bytes."""
        if not data:
            return b""
        return bytes.fromhex(self.command_line("feed " + bytes(data).hex()))

    def tick(self, count: int = 1) -> None:
        """Steps of the cursor clock (the window's 500 ms timer), for pictures of a blinking cursor."""
        self.command_line("tick %d" % count)

    def reset(self) -> None:
        """As a new host: the half-sent command and the replies the old host did not read are dropped."""
        self.command_line("reset")

    # --- waits: each ends within its timeout, in GlimrTimeout if what it waits for did not come ---

    def wait_text(self, pattern: str, timeout: float = 5.0) -> str:
        """Waits until pattern (a regular expression, ECMAScript syntax: what Python's re and JavaScript
        share) is found in the rows joined by newlines, ^ and $ at each row; returns that text."""
        if "\n" in pattern or "\r" in pattern:
            raise ValueError("a pattern for wait_text is one line; use \\n in it for a row break")
        ms = _milliseconds(timeout)
        return "\n".join(json.loads(self._wait("wait-text %s %d" % (pattern, ms), timeout + self.answer_timeout,
                                                "wait_text %r: not found within %g s" % (pattern, timeout))))

    def wait_idle(self, ms: int, timeout: Optional[float] = None) -> None:
        """Waits until the host has sent nothing for ms milliseconds (counted from the call at the earliest)."""
        line = "wait-idle %d" % ms
        limit = ms / 1000 + 10
        failure = "wait_idle %d: the host did not stay silent for %d ms" % (ms, ms)
        if timeout is not None:
            line += " %d" % _milliseconds(timeout)
            limit = timeout
            failure += " within %g s" % timeout
        self._wait(line, limit + self.answer_timeout, failure)

    def wait_bytes(self, count: int, timeout: float = 5.0) -> int:
        """Waits until count bytes in all have come from the host since the start (status()["bytes"] is the
        count so far, so a test can add what it expects to it); returns the count."""
        return int(self._wait("wait-bytes %d %d" % (count, _milliseconds(timeout)), timeout + self.answer_timeout,
                              "wait_bytes %d: fewer bytes came within %g s" % (count, timeout)))

    def _wait(self, line: str, limit: float, failure: str) -> str:
        # The display's "ERR timeout" says only that the time ran out; a test's failure line should say
        # which wait it was and what did not come.
        try:
            return self.command_line(line, limit)
        except GlimrTimeout:
            raise GlimrTimeout(failure) from None

    # --- the end ---

    def close(self) -> None:
        """Ends the display (its link is removed); a second call does nothing."""
        if self._child.poll() is None:
            try:
                self._child.stdin.write(b"quit\n")
                self._child.stdin.close()
            except (BrokenPipeError, ValueError, OSError):
                pass
            try:
                self._child.wait(timeout=self.answer_timeout)
            except subprocess.TimeoutExpired:
                pass
        self._kill()

    @property
    def running(self) -> bool:
        return self._child.poll() is None

    def __enter__(self) -> "Display":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        return "Display(%s, port=%r)" % (" ".join(self.command[1:]), self.port)
