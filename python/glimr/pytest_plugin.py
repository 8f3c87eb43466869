"""The pytest plugin of the glimr package: the glimr_display fixture.

Options come from the marker @pytest.mark.glimr(size="16x2", extended=True, ...) and, over those, from
indirect parameters (@pytest.mark.parametrize("glimr_display", [{"size": "40x4"}], indirect=True)); they are
the keyword arguments of glimr.Display. When a test fails, the panel's PNG and the trace go into the folder
of the report (--glimr-artifacts DIR, else the folder of --junitxml, else glimr-artifacts/ under the
rootdir), and the report names them and shows the panel's text. Files are named after the test's node id,
readable and with a short hash of it, so that no two tests (nor two workers of pytest -n) share one.

display.assert_screen(NAME) compares the panel with glimr_snapshots/TEST-FILE/NAME.txt and .png beside the test
file (TEST-FILE: its name without .py); --glimr-update writes or refreshes the snapshots instead.
"""
import hashlib
import os
import re
import shlex

import pytest

from glimr.display import Display, GlimrError
from glimr.snapshot import Snapshots

_DISPLAY = "_glimr_display"


def pytest_addoption(parser):
    group = parser.getgroup("glimr", "Glimr test display")
    group.addoption("--glimr-artifacts", metavar="DIR", default=None,
                    help="where the panel PNG and trace of a failed test go (default: beside --junitxml, "
                         "else glimr-artifacts/ under the rootdir)")
    group.addoption("--glimr-update", action="store_true", default=False,
                    help="assert_screen writes the snapshots that are missing or differ instead of failing")


def pytest_configure(config):
    config.addinivalue_line("markers", "glimr(**options): options of the glimr_display fixture (glimr.Display's "
                                       "keyword arguments: size, extended, outputs, link, ...)")


@pytest.fixture
def glimr_display(request):
    """A glimr.Display of its own for the test, closed after it."""
    options = {}
    for marker in reversed(list(request.node.iter_markers("glimr"))):  # the closest marker wins
        options.update(marker.kwargs)
    options.update(getattr(request, "param", None) or {})
    display = Display(**options)
    config = request.config
    test_file = str(request.node.path if hasattr(request.node, "path") else request.node.fspath)
    stem = os.path.splitext(os.path.basename(test_file))[0]
    display.snapshots = Snapshots(os.path.join(os.path.dirname(test_file), "glimr_snapshots", stem),
                                  update=config.getoption("glimr_update"), artifacts=_artifact_dir(config),
                                  prefix=artifact_name(request.node.nodeid),
                                  remake=_remake(config, request.node.nodeid))
    setattr(request.node, _DISPLAY, display)
    try:
        yield display
    finally:
        setattr(request.node, _DISPLAY, None)
        display.close()


def artifact_name(nodeid):
    """The test's files' name: its node id with what a file name cannot hold as '_', cut to a readable
    length, and 8 hex digits of the id's hash, so that ids like 'x y', 'x_y' and 'x/y' never meet."""
    readable = re.sub(r"[^A-Za-z0-9_.-]+", "_", nodeid).strip("_.")[:100]
    return "%s-%s" % (readable, hashlib.sha256(nodeid.encode("utf-8", "surrogateescape")).hexdigest()[:8])


def _remake(config, nodeid):
    command = "pytest --glimr-update " + shlex.quote(nodeid)
    root = str(config.rootpath)
    return command if os.path.abspath(os.getcwd()) == root else "cd %s && %s" % (shlex.quote(root), command)


def _artifact_dir(config):
    chosen = config.getoption("glimr_artifacts")
    if chosen:
        return os.path.abspath(chosen)
    junit = getattr(config.option, "xmlpath", None)
    if junit:
        return os.path.dirname(os.path.abspath(junit))
    return os.path.join(str(config.rootpath), "glimr-artifacts")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    display = getattr(item, _DISPLAY, None)
    if report.when != "call" or not report.failed or display is None or not display.running:
        return
    folder = _artifact_dir(item.config)
    name = artifact_name(item.nodeid)
    lines = []
    try:
        os.makedirs(folder, exist_ok=True)
        png = display.png(os.path.join(folder, name + ".png"))
        trace_path = os.path.join(folder, name + ".trace.txt")
        with open(trace_path, "w", encoding="utf-8") as trace:
            trace.writelines(line + "\n" for line in display.trace())
        item.user_properties.append(("glimr_png", png))
        item.user_properties.append(("glimr_trace", trace_path))
        lines += ["panel: " + png, "trace: " + trace_path]
        lines += ["|%s|" % row for row in display.rows()]
    except (GlimrError, OSError) as error:
        lines.append("the panel could not be saved: %s" % error)
    report.sections.append(("glimr display", "\n".join(lines)))
