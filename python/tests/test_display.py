"""glimr.Display against the real glimr-replay (GLIMR_REPLAY or PATH): what a test of host software uses."""
import gc
import os
import select
import signal
import socket
import subprocess
import sys
import time
import tty

import pytest

import glimr


def open_host(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def read_from(fd, count, seconds=5.0):
    data = b""
    while len(data) < count:
        ready, _, _ = select.select([fd], [], [], seconds)
        if not ready:
            break
        data += os.read(fd, count - len(data))
    return data


@pytest.fixture
def display():
    with glimr.Display(size="16x2", link=None) as d:
        yield d


def test_questions_answer_what_the_panel_shows(display):
    assert display.feed(b"\xfeXHello\xfeG\x01\x02\"world\"\xfe7") == b"\x05"
    assert display.rows() == ["Hello".ljust(16), '"world"'.ljust(16)]
    assert display.text() == "Hello".ljust(16) + "\n" + '"world"'.ljust(16)
    assert display.row(2) == '"world"'.ljust(16)
    assert display.cursor() == {"col": 8, "row": 2, "underline": False, "block": True}
    state = display.json()
    assert (state["columns"], state["rows"], state["replies"]) == (16, 2, [5])
    assert display.status()["host"] is False
    assert any('text "Hello"' in line for line in display.trace())
    assert display.trace() == []


@pytest.mark.parametrize("n", [0, 3, -1])
def test_rows_are_numbered_from_one(display, n):
    with pytest.raises(IndexError):
        display.row(n)


@pytest.mark.parametrize("call, reason", [
    (lambda d: d.press("Home"), "usage: press KEY"),
    (lambda d: d.press("A"), "no host to send the key to"),
    (lambda d: d.wait_text("([", 0.1), "bad regex"),
    (lambda d: d.command_line("bogus"), "unknown command 'bogus'"),
    (lambda d: d.png("/nonexistent-folder/x.png"), "No such file or directory"),
    (lambda d: d.vga_png("x.png"), "glimr-replay-vga --control"),
], ids=["bad key", "no host", "bad regex", "unknown command", "missing folder", "no vga screen"])
def test_errors_carry_the_display_s_reason_and_the_display_goes_on(display, call, reason):
    with pytest.raises(glimr.GlimrError) as error:
        call(display)
    assert reason in str(error.value)
    assert display.rows() == [" " * 16] * 2


@pytest.mark.parametrize("call, message", [
    (lambda d: d.wait_text("^Bye", 0.2), "wait_text '^Bye': not found within 0.2 s"),
    (lambda d: d.wait_bytes(100, 0.2), "wait_bytes 100: fewer bytes came within 0.2 s"),
    (lambda d: d.wait_idle(5000, timeout=0.2), "wait_idle 5000: the host did not stay silent for 5000 ms within 0.2 s"),
], ids=["text", "bytes", "idle"])
def test_a_wait_that_does_not_end_raises_a_timeout_that_names_it(call, message):
    with glimr.Display(link="pty") as d:
        host = open_host(d.port)
        try:
            with pytest.raises(glimr.GlimrTimeout) as error:
                os.write(host, b"busy")  # wait_idle: bytes keep the display from being idle for 5 s
                call(d)
            assert str(error.value) == message
            assert isinstance(error.value, glimr.GlimrError)
        finally:
            os.close(host)


def test_a_command_or_pattern_of_two_lines_is_refused(display):
    with pytest.raises(ValueError):
        display.wait_text("a\nb")
    with pytest.raises(ValueError):
        display.command_line("text\nquit")
    assert display.running


def test_png_writes_the_panel(display, tmp_path):
    path = display.png(tmp_path / "panel.png")
    with open(path, "rb") as picture:
        assert picture.read(8) == b"\x89PNG\r\n\x1a\n"


def test_a_host_on_the_virtual_port(tmp_path):
    link = str(tmp_path / "lcd")
    with glimr.Display(extended=True, link_path=link) as d:
        assert d.port.startswith("/dev/pts/") and os.path.realpath(link) == d.port
        host = open_host(link)
        os.write(host, b"\x0cMenu\xfe\x36")
        assert d.wait_text("^Menu").startswith("Menu")
        assert read_from(host, 1) == b"\x10"
        assert d.press("Enter") == "sent"
        assert read_from(host, 1) == b"E"
        assert d.wait_bytes(7) == 7
        os.write(host, b"\xfeG")  # half a command, then gone: the next host starts clean
        os.close(host)
        d.wait_idle(100)
        host = open_host(link)
        os.write(host, b"!")
        assert d.wait_text("^Menu!")
        os.close(host)
    assert not os.path.lexists(link)


def test_a_host_over_tcp():
    with glimr.Display(link="tcp") as d:
        host, port = d.port.rsplit(":", 1)
        with socket.create_connection((host, int(port)), timeout=5) as sock:
            sock.sendall(b"over TCP")
            assert d.wait_text("over TCP")
            assert d.status()["host"] is True


def test_the_display_ends_with_close_and_close_twice_is_harmless():
    d = glimr.Display(link=None)
    d.close()
    assert not d.running
    d.close()
    with pytest.raises(glimr.GlimrError):
        d.text()


@pytest.mark.parametrize("options, reason", [({"size": "21x4"}, "bad --size '21x4'"),
                                             ({"outputs": 9, "extended": True}, "bad --outputs '9'"),
                                             ({"link_path": "/nonexistent-folder/lcd"}, "/nonexistent-folder")])
def test_a_display_that_cannot_start_says_why(options, reason):
    with pytest.raises(glimr.GlimrError) as error:
        glimr.Display(**options)
    assert reason in str(error.value)


def test_the_program_is_found_by_argument_environment_or_path(monkeypatch, tmp_path):
    program = glimr.find_program()
    assert glimr.find_program("/some/glimr-replay") == "/some/glimr-replay"
    monkeypatch.delenv("GLIMR_REPLAY", raising=False)
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(glimr.GlimrError) as error:
        glimr.find_program()
    assert "GLIMR_REPLAY" in str(error.value)
    (tmp_path / "glimr-replay").symlink_to(program)
    assert glimr.find_program() == str(tmp_path / "glimr-replay")


def test_a_program_that_is_no_display_is_refused(tmp_path):
    fake = tmp_path / "fake"
    fake.write_text("#!/bin/sh\necho hello there\n")
    fake.chmod(0o755)
    with pytest.raises(glimr.GlimrError) as error:
        glimr.Display(program=str(fake), link=None)
    assert "control protocol: 'hello there'" in str(error.value)


def test_type_code_is_the_answer_to_the_type_query():
    with glimr.Display(type_code=9, link=None) as d:
        assert d.feed(b"\xfe7") == b"\x09"


def test_the_dos_screen_from_glimr_replay_vga(tmp_path):
    program = os.path.join(os.path.dirname(glimr.find_program()), "glimr-replay-vga")
    if not os.path.exists(program):
        pytest.skip("no glimr-replay-vga beside glimr-replay")
    with glimr.Display(program=program, link=None) as d:
        d.feed(b"DOS")
        with open(d.vga_png(tmp_path / "screen.png"), "rb") as picture:
            assert picture.read(24)[16:24] == bytes([0, 0, 2, 0x80, 0, 0, 1, 0xe0])  # 640 x 480
        with pytest.raises(glimr.GlimrError):
            d.png(tmp_path / "panel.png")


def test_a_display_that_ends_or_stops_answering_raises_instead_of_hanging(tmp_path):
    d = glimr.Display(link=None)
    d._channel.child.kill()
    with pytest.raises(glimr.GlimrError) as error:
        d.text()
    assert "ended" in str(error.value)
    d.close()
    mute = tmp_path / "mute"
    mute.write_text("#!/bin/sh\necho 'OK glimr-control 1 mute'\nexec sleep 30\n")
    mute.chmod(0o755)
    d = glimr.Display(program=str(mute), link=None, answer_timeout=1)
    for _ in range(2):  # and after: the reason, not a shifted answer
        with pytest.raises(glimr.GlimrError) as error:
            d.text()
        assert "no answer within 1.0 s" in str(error.value)
    assert not d.running


# --- every answer matched to its command ---

def answers_in_step(display, tmp_path):
    """Three commands whose answers cannot be taken for each other's: a shift shows at once."""
    assert display.png(tmp_path / "step.png").endswith("step.png")
    assert display.feed(b"\xfe7") == b"\x05"
    assert len(display.rows()) == 2


@pytest.mark.parametrize("call, error", [
    (lambda d: d.wait_text("x", 1e12), ValueError),
    (lambda d: d.wait_text("x", float("inf")), ValueError),
    (lambda d: d.wait_text("x", float("nan")), ValueError),
    (lambda d: d.wait_text("x", -1), ValueError),
    (lambda d: d.wait_text("x", "5"), TypeError),
    (lambda d: d.wait_text(5), TypeError),
    (lambda d: d.wait_idle(-5), ValueError),
    (lambda d: d.wait_idle(1e12), ValueError),
    (lambda d: d.wait_idle(10, timeout=3601), ValueError),
    (lambda d: d.wait_bytes(-1), ValueError),
    (lambda d: d.wait_bytes(1.5), TypeError),
    (lambda d: d.wait_bytes(5, 1e12), ValueError),
    (lambda d: d.tick(-1), ValueError),
    (lambda d: d.tick("3"), TypeError),
    (lambda d: d.feed(5), TypeError),
    (lambda d: d.feed("text"), TypeError),
    (lambda d: d.press(None), TypeError),
    (lambda d: d.press("A\nquit"), ValueError),
    (lambda d: d.png("a\nb.png"), ValueError),
    (lambda d: d.row("1"), TypeError),
    (lambda d: d.command_line("text", timeout=-1), ValueError),
    (lambda d: d.command_line("text \udc80"), UnicodeEncodeError),
], ids=['timeout 1e12', 'timeout inf', 'timeout nan', 'timeout negative', 'timeout str', 'pattern int',
     'idle negative', 'idle 1e12', 'idle timeout 3601', 'count negative', 'count float', 'bytes timeout 1e12',
     'ticks negative', 'ticks str', 'feed int', 'feed str', 'key None', 'key two lines', 'file two lines',
     'row str', 'answer timeout negative', 'line not encodable'])
def test_a_bad_argument_is_refused_before_anything_is_sent(display, tmp_path, call, error):
    with pytest.raises(error):
        call(display)
    answers_in_step(display, tmp_path)


class Interrupted(BaseException):
    """As KeyboardInterrupt, without the risk of stopping the test session."""


def interrupt_after(seconds):
    def handler(signum, frame):
        raise Interrupted()
    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, seconds)


@pytest.fixture
def alarm():
    previous = signal.getsignal(signal.SIGALRM)
    yield interrupt_after
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


def test_an_answer_left_by_an_interrupted_wait_is_not_taken_for_the_next(display, tmp_path, alarm):
    alarm(0.2)
    with pytest.raises(Interrupted):
        display.wait_text("^never", 3)  # its "ERR timeout" comes after the interrupt
    answers_in_step(display, tmp_path)
    assert display.running


def test_a_display_whose_interrupted_wait_runs_on_is_ended_not_waited_for(tmp_path, alarm):
    link = tmp_path / "lcd"
    d = glimr.Display(link_path=str(link), answer_timeout=2)
    alarm(0.2)
    with pytest.raises(Interrupted):
        d.wait_text("^never", 600)
    with pytest.raises(glimr.GlimrError) as error:
        d.rows()
    assert "the answer to an interrupted command did not come within 4.0 s" in str(error.value)
    assert not d.running and not os.path.lexists(link)
    d.close()


SLOW_DISPLAY = r"""
import sys, time
out = sys.stdout
out.write("OK glimr-control 1 slow\n"); out.flush()
for line in sys.stdin:
    command = line.split()[0] if line.split() else ""
    if command == "slow":
        out.write('OK ["half'); out.flush(); time.sleep(2); out.write(' and the rest"]\n')
    elif command.startswith("glimr-"):
        out.write("ERR unknown command '%s'\n" % command)
    else:
        out.write('OK ["%s"]\n' % command)
    out.flush()
"""


def test_an_answer_interrupted_half_way_is_skipped_whole(tmp_path, alarm):
    program = tmp_path / "slow-display"
    program.write_text("#!%s\n%s" % (sys.executable, SLOW_DISPLAY))
    program.chmod(0o755)
    with glimr.Display(program=str(program), link=None) as d:
        alarm(0.3)
        with pytest.raises(Interrupted):
            d.command_line("slow")
        assert d.rows() == ["text"]
        assert d.command_line("json") == '["json"]'


# --- many displays in one process ---

def test_a_display_works_on_descriptors_past_1023():
    resource = pytest.importorskip("resource")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < 1200:
        pytest.skip("the hard limit of open files is %d" % hard)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 1200), hard))
    fillers = []
    try:
        while not fillers or fillers[-1] < 1030:
            fillers.append(os.open(os.devnull, os.O_RDONLY))
        with glimr.Display(size="16x2", link=None) as d:
            assert d.feed(b"\xfe7") == b"\x05"
            assert d.wait_text("^ ", 1)
    finally:
        for fd in fillers:
            os.close(fd)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def test_the_open_file_limit_is_raised_when_met_and_named_when_it_cannot_be(tmp_path):
    script = r"""
import os, resource, sys
import glimr
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
open_now = len(os.listdir("/proc/self/fd"))
resource.setrlimit(resource.RLIMIT_NOFILE, (open_now + 1, hard))
with glimr.Display(link=None) as d:
    d.rows()
print("raised", resource.getrlimit(resource.RLIMIT_NOFILE)[0] > open_now + 1)
resource.setrlimit(resource.RLIMIT_NOFILE, (open_now + 1, open_now + 1))
try:
    glimr.Display(link=None)
except glimr.GlimrError as error:
    print(error)
"""
    if not os.path.isdir("/proc/self/fd"):
        pytest.skip("no /proc/self/fd")
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(glimr.__file__))))
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines()[0] == "raised True"
    assert "limit of open files" in out.stdout.splitlines()[1]


# --- a display that is never closed ---

def test_a_display_dropped_without_close_ends_when_collected(tmp_path):
    link = tmp_path / "lcd"
    d = glimr.Display(link_path=str(link))
    assert os.path.lexists(link)
    del d
    gc.collect()
    assert not os.path.lexists(link)


def test_a_display_left_waiting_ends_at_the_interpreter_s_exit(tmp_path):
    link = tmp_path / "lcd"
    script = r"""
import signal, sys
import glimr
class Interrupted(BaseException):
    pass
def handler(signum, frame):
    raise Interrupted()
display = glimr.Display(link_path=sys.argv[1])
signal.signal(signal.SIGALRM, handler)
signal.setitimer(signal.ITIMER_REAL, 0.2)
try:
    display.wait_text("^never", 600)
except Interrupted:
    print("interrupted", flush=True)
"""
    out = subprocess.run([sys.executable, "-c", script, str(link)], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(glimr.__file__))))
    assert out.stdout == "interrupted\n", out.stderr
    assert not os.path.lexists(link)  # the display ended with the interpreter, not after its 600 s wait


def test_feed_takes_any_amount_and_a_command_split_between_lines(display):
    assert display.feed(b"x" * 65535 + b"\xfe7") == b"\x05"  # FE 37 across two feed lines
    assert display.feed(b"\xfeX" + b"y" * (3 << 20) + b"\xfeXend") == b""  # more than a command line holds
    assert display.row(1).startswith("end")


def test_panel_png_is_the_cropped_panel(display, tmp_path):
    cropped = tmp_path / "cropped.png"
    subprocess.run([glimr.find_program(), "--size", "16x2", "--png", str(cropped), "--crop"], input=b"",
                   check=True, timeout=60)
    with open(display.panel_png(tmp_path / "panel.png"), "rb") as picture:
        assert picture.read() == cropped.read_bytes()
    with open(display.png(tmp_path / "whole.png"), "rb") as picture:
        assert picture.read(24)[16:24] == bytes([0, 0, 1, 0xf9, 0, 0, 0, 0x71])  # 505 x 113


def documented_signatures():
    """Each `Display(...)` or `glimr.Display(...)` signature the READMEs give, as {name: default}."""
    import ast
    import re
    here = os.path.dirname(os.path.abspath(__file__))
    found = {}
    for readme in [os.path.join(here, "..", "README.md"), os.path.join(here, "..", "..", "README.md")]:
        if not os.path.exists(readme):
            continue
        with open(readme, encoding="utf-8") as text:
            for signature in re.findall(r"Display\((size=(?:[^()]|\(\))*)\)", text.read()):
                call = ast.parse("f(%s)" % " ".join(signature.split())).body[0].value
                found[readme] = {k.arg: ast.literal_eval(k.value) for k in call.keywords}
    return found


def test_the_readmes_give_the_signature_of_the_code():
    import inspect
    parameters = inspect.signature(glimr.Display).parameters
    code = {name: parameter.default for name, parameter in parameters.items()}
    documented = documented_signatures()
    if not documented:
        pytest.skip("no README beside the package")
    for readme, signature in documented.items():
        assert signature == code, readme
