"""The installed package's fixture on the program its wheel carries: a host project's first test."""
import os

import glimr
import glimr.display


def test_the_fixture_runs_the_bundled_program(glimr_display):
    assert glimr_display.program == glimr.display.BUNDLED_PROGRAM
    assert glimr_display.program.startswith(os.environ["GLIMR_EXPECT_PREFIX"])
    glimr_display.feed(b"Hello\xfeG\x01\x02World")
    assert glimr_display.rows()[:2] == ["Hello".ljust(20), "World".ljust(20)]


def test_program_and_the_environment_win_over_the_bundled_one_and_path(monkeypatch, tmp_path):
    on_path = tmp_path / "glimr-replay"
    on_path.write_text("#!/bin/sh\n")
    on_path.chmod(0o755)
    monkeypatch.setenv("PATH", str(tmp_path))
    monkeypatch.delenv("GLIMR_REPLAY", raising=False)
    assert glimr.display.find_program() == glimr.display.BUNDLED_PROGRAM
    monkeypatch.setenv("GLIMR_REPLAY", "/from/the/environment")
    assert glimr.display.find_program() == "/from/the/environment"
    assert glimr.display.find_program("/named") == "/named"
