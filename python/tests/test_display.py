"""glimr.Display against the real glimr-replay (GLIMR_REPLAY or PATH): what a test of host software uses."""
import os
import select
import socket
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
    d._child.kill()
    with pytest.raises(glimr.GlimrError) as error:
        d.text()
    assert "ended" in str(error.value)
    d.close()
    mute = tmp_path / "mute"
    mute.write_text("#!/bin/sh\necho 'OK glimr-control 1 mute'\nexec sleep 30\n")
    mute.chmod(0o755)
    d = glimr.Display(program=str(mute), link=None, answer_timeout=0.3)
    with pytest.raises(glimr.GlimrError) as error:
        d.text()
    assert "no answer within 0.3 s" in str(error.value)
    assert not d.running
