"""The pytest plugin: the glimr_display fixture's options, what a failing test leaves beside its report, screen
snapshots, and the plugin found once whatever way it is found."""
import os
import re
import subprocess
import sys

import pytest

import glimr
from glimr.pytest_plugin import artifact_name
from glimr.snapshot import MARK, read_png

PLUGIN = ["-p", "glimr.pytest_plugin"]
PYTHON_PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(glimr.__file__)))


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
    name = artifact_name("test_menu.py::test_fails")
    assert re.fullmatch(r"test_menu\.py_test_fails-[0-9a-f]{8}", name)
    result.stdout.fnmatch_lines(["*glimr display*", "panel: *%s.png" % name, "trace: *%s.trace.txt" % name,
                                 "|Main menu           |"])
    assert sorted(p.name for p in folder.iterdir() if p.suffix != ".xml") == [name + ".png", name + ".trace.txt"]
    assert (folder / (name + ".png")).read_bytes()[:4] == b"\x89PNG"
    assert 'text "Main menu"' in (folder / (name + ".trace.txt")).read_text()


def test_tests_whose_ids_read_alike_keep_files_of_their_own(pytester):
    pytester.makepyfile(test_art="""
        import pytest

        @pytest.mark.parametrize("screen", ["x y", "x_y", "x/y"], ids=["x y", "x_y", "x/y"])
        def test_fails(glimr_display, screen):
            glimr_display.feed(screen.encode())
            assert False
    """)
    result = pytester.runpytest(*PLUGIN, "--glimr-artifacts", "out")
    result.assert_outcomes(failed=3)
    pictures = sorted(p.name for p in (pytester.path / "out").iterdir() if p.suffix == ".png")
    assert len(pictures) == 3 and all(name.startswith("test_art.py_test_fails_x_y-") for name in pictures)
    traces = [(pytester.path / "out" / p).with_suffix(".trace.txt").read_text() for p in pictures]
    assert sorted(re.search(r'text "(x.y)"', t).group(1) for t in traces) == ["x y", "x/y", "x_y"]



SCREEN_TEST = """
    import pytest

    @pytest.mark.glimr(size="16x2", link=None)
    def test_menu(glimr_display):
        glimr_display.feed(%r)
        glimr_display.assert_screen("menu")
"""


def snapshot_folder(pytester):
    return pytester.path / "glimr_snapshots" / "test_screen"


def test_a_missing_snapshot_fails_with_the_command_that_makes_it(pytester):
    pytester.makepyfile(test_screen=SCREEN_TEST % b"Main menu")
    result = pytester.runpytest(*PLUGIN, "--glimr-artifacts", "out")
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(["*no snapshot 'menu' (glimr_snapshots/test_screen/menu.txt and .png)*",
                                 "*pytest --glimr-update test_screen.py::test_menu"])
    assert not snapshot_folder(pytester).exists()
    assert (pytester.path / "out" / (artifact_name("test_screen.py::test_menu") + ".menu.actual.png")).exists()


def test_update_writes_the_snapshot_and_a_later_run_compares_with_it(pytester):
    pytester.makepyfile(test_screen=SCREEN_TEST % b"Main menu")
    pytester.runpytest(*PLUGIN, "--glimr-update").assert_outcomes(passed=1)
    folder = snapshot_folder(pytester)
    assert (folder / "menu.txt").read_text() == "Main menu       \n                \n"
    picture = read_png(folder / "menu.png")
    with glimr.Display(size="16x2", link=None) as d:
        d.feed(b"Main menu")
        panel = d.panel_png(pytester.path / "panel.png")
    assert (folder / "menu.png").read_bytes() == open(panel, "rb").read()
    written = os.stat(folder / "menu.png").st_mtime_ns
    pytester.runpytest(*PLUGIN).assert_outcomes(passed=1)
    pytester.runpytest(*PLUGIN, "--glimr-update").assert_outcomes(passed=1)
    assert os.stat(folder / "menu.png").st_mtime_ns == written  # the same screen: nothing rewritten
    # An editor that strips the trailing blanks changes nothing.
    (folder / "menu.txt").write_text("Main menu\n\n")
    pytester.runpytest(*PLUGIN).assert_outcomes(passed=1)
    assert picture.width > 0


def test_a_screen_that_differs_fails_with_the_rows_the_dots_and_the_pictures(pytester):
    pytester.makepyfile(test_screen=SCREEN_TEST % b"Main menu")
    pytester.runpytest(*PLUGIN, "--glimr-update").assert_outcomes(passed=1)
    pytester.makepyfile(test_screen=SCREEN_TEST % b"Main menu!")
    result = pytester.runpytest(*PLUGIN, "--glimr-artifacts", "out")
    result.assert_outcomes(failed=1)
    dots = int(re.search(r"screen 'menu' differs from its snapshot glimr_snapshots/test_screen/menu.txt: "
                         r"1 row differs, (\d+) of \d+ picture dots", result.stdout.str()).group(1))
    result.stdout.fnmatch_lines(["*--- snapshot", "*+++ panel", "*@@ row 1 @@", "*-|Main menu       |",
                                 "*+|Main menu!      |",
                                 "*refresh it with: pytest --glimr-update test_screen.py::test_menu"])
    prefix = pytester.path / "out" / (artifact_name("test_screen.py::test_menu") + ".menu")
    diff = read_png(str(prefix) + ".diff.png")
    marked = sum(row[i:i + 3] == MARK for row in diff.rows for i in range(0, len(row), 3))
    assert 0 < dots == marked
    actual = read_png(str(prefix) + ".actual.png")
    expected = read_png(snapshot_folder(pytester) / "menu.png")
    assert (actual.width, actual.height) == (expected.width, expected.height)
    assert actual.rows != expected.rows
    # The same text on a panel of another size: the rows agree, the dots do not.
    pytester.makepyfile(test_screen=(SCREEN_TEST % b"Main menu").replace("16x2", "20x2"))
    result = pytester.runpytest(*PLUGIN)
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines(["*the rows are the same, * dots*", "*the snapshot's picture is * x *, the panel's *"])
    pytester.runpytest(*PLUGIN, "--glimr-update").assert_outcomes(passed=1)
    pytester.runpytest(*PLUGIN).assert_outcomes(passed=1)


def test_assert_screen_outside_pytest_needs_a_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    # Outside pytest the way to make or refresh a snapshot is the Snapshots argument, not the plugin's option.
    way = "glimr.Snapshots('shots', update=True)"
    with glimr.Display(size="16x2", link=None) as d:
        with pytest.raises(ValueError):
            d.assert_screen("menu")
        d.snapshots = glimr.Snapshots(tmp_path / "shots")
        with pytest.raises(AssertionError, match="make it with:\n    " + re.escape(way)):
            d.assert_screen("absent")
        d.snapshots.update = True
        d.feed(b"Hi")
        d.assert_screen("hi")
        d.snapshots.update = False
        d.assert_screen("hi")
        for bad in ["../hi", "", "a/b", ".hidden"]:
            with pytest.raises(ValueError):
                d.assert_screen(bad)
        d.feed(b"!")
        with pytest.raises(AssertionError) as failure:
            d.assert_screen("hi")
    assert str(failure.value).endswith("\nrefresh it with: " + way)
    assert "--glimr-update" not in str(failure.value)
    assert sorted(p.name for p in (tmp_path / "shots").iterdir()) == ["absent.actual.png", "hi.actual.png",
                                                                      "hi.diff.png", "hi.png", "hi.txt"]


def test_snapshots_and_artifacts_under_pytest_xdist(pytester, monkeypatch):
    pytest.importorskip("xdist")
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([PYTHON_PACKAGE] + os.environ.get("PYTHONPATH", "").split(
        os.pathsep)))
    pytester.makepyfile(test_screen="""
        import pytest

        @pytest.mark.glimr(size="16x2")
        @pytest.mark.parametrize("n", range(12))
        def test_screen(glimr_display, n):
            glimr_display.feed(b"Screen %d" % n)
            glimr_display.assert_screen("screen-%d" % n)
            assert n % 3
    """)
    args = [*PLUGIN, "-p", "xdist.plugin", "-n", "4", "--glimr-artifacts", "out"]
    result = pytester.runpytest_subprocess(*args, "--glimr-update")
    result.assert_outcomes(passed=8, failed=4)
    result.stdout.fnmatch_lines(["gw0 * gw3 *"])
    for n in range(12):
        assert (snapshot_folder(pytester) / ("screen-%d.txt" % n)).read_text().startswith("Screen %d " % n)
    pictures = [p for p in (pytester.path / "out").iterdir() if p.suffix == ".png"]
    assert len(pictures) == 4
    pytester.runpytest_subprocess(*args).assert_outcomes(passed=8, failed=4)


@pytest.mark.parametrize("found", [[], ["-p", "glimr.pytest_plugin"], ["-p", "glimr"]],
                         ids=["entry point", "entry point and -p module", "entry point and -p name"])
@pytest.mark.parametrize("copies", [1, 2], ids=["installed", "and a stray egg-info"])
def test_the_plugin_loads_once_whatever_way_it_is_found(tmp_path, found, copies):
    # The package as pip installs it: its metadata with the pyproject's pytest11 entry point, on the path.
    with open(os.path.join(PYTHON_PACKAGE, "pyproject.toml"), encoding="utf-8") as pyproject:
        entry = re.search(r"\[project\.entry-points\.pytest11\]\n(.*?)\n", pyproject.read()).group(1)
    site = tmp_path / "site"
    for n, metadata in enumerate(["glimr-1.dist-info", "glimr.egg-info"][:copies]):
        (site / metadata).mkdir(parents=True)
        (site / metadata / "METADATA").write_text("Metadata-Version: 2.1\nName: glimr\nVersion: 1\n")
        (site / metadata / ("entry_points.txt")).write_text("[pytest11]\n%s\n" % entry.replace('"', ""))
    (tmp_path / "test_one.py").write_text("def test_one(glimr_display):\n    assert glimr_display.rows()\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(site), PYTHON_PACKAGE]))
    environment.pop("PYTEST_DISABLE_PLUGIN_AUTOLOAD", None)
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *found, "test_one.py"],
                         cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "1 passed" in run.stdout
