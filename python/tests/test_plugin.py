"""The pytest plugin: the glimr_display fixture's options, and what a failing test leaves beside its report."""
import pytest

PLUGIN = ["-p", "glimr.pytest_plugin"]


def test_marker_and_parameters_choose_the_display(pytester):
    pytester.makepyfile("""
        import pytest

        @pytest.mark.glimr(size="16x2", link=None)
        def test_marker(glimr_display):
            assert glimr_display.rows() == [" " * 16] * 2
            assert glimr_display.port is None

        @pytest.mark.glimr(size="16x2")
        @pytest.mark.parametrize("glimr_display", [{"size": "40x4", "link": "tcp"}], indirect=True)
        def test_parameters_over_the_marker(glimr_display):
            assert len(glimr_display.rows()) == 4 and len(glimr_display.row(1)) == 40
            assert glimr_display.port.startswith("127.0.0.1:")

        def test_default(glimr_display):
            assert glimr_display.port.startswith("/dev/pts/")
            assert len(glimr_display.row(4)) == 20
    """)
    result = pytester.runpytest(*PLUGIN)
    result.assert_outcomes(passed=3)


@pytest.mark.parametrize("where", ["option", "junitxml", "rootdir"])
def test_a_failing_test_leaves_its_panel_and_trace_beside_the_report(pytester, where):
    pytester.makepyfile(test_menu="""
        def test_passes(glimr_display):
            glimr_display.feed(b"fine")

        def test_fails(glimr_display):
            glimr_display.feed(b"Main menu")
            assert glimr_display.row(1).startswith("Settings")
    """)
    args = {"option": ["--glimr-artifacts", "out"], "junitxml": ["--junitxml", "reports/junit.xml"],
            "rootdir": []}[where]
    folder = pytester.path / {"option": "out", "junitxml": "reports", "rootdir": "glimr-artifacts"}[where]
    result = pytester.runpytest(*PLUGIN, *args)
    result.assert_outcomes(passed=1, failed=1)
    result.stdout.fnmatch_lines(["*glimr display*", "panel: *test_menu.py_test_fails.png",
                                 "trace: *test_menu.py_test_fails.trace.txt", "|Main menu           |"])
    assert sorted(p.name for p in folder.iterdir() if p.suffix != ".xml") == [
        "test_menu.py_test_fails.png", "test_menu.py_test_fails.trace.txt"]
    assert (folder / "test_menu.py_test_fails.png").read_bytes()[:4] == b"\x89PNG"
    assert 'text "Main menu"' in (folder / "test_menu.py_test_fails.trace.txt").read_text()
