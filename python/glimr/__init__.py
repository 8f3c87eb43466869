"""Glimr for tests: a live headless emulated LCD module that a test drives while its host program runs.

    with glimr.Display(size="20x4", extended=True) as display:
        start_my_host(display.port)          # a pty path, or host:port with link="tcp"
        display.wait_text("> Network")
        display.press("Down")
        assert display.row(2) == "> Display           "
        display.assert_screen("display-selected")   # with glimr.Snapshots(folder) set, or under pytest

Under pytest the fixture glimr_display gives one per test (options from @pytest.mark.glimr(...)).
"""
from glimr.display import (DEFAULT_ANSWER_TIMEOUT, PROTOCOL_VERSION, Display, GlimrError, GlimrTimeout,
                           find_program)
from glimr.snapshot import Snapshots

__all__ = ["Display", "GlimrError", "GlimrTimeout", "PROTOCOL_VERSION", "DEFAULT_ANSWER_TIMEOUT", "Snapshots",
           "find_program"]
