"""The pytest plugin of the glimr package: the glimr_display fixture.

Options come from the marker @pytest.mark.glimr(size="16x2", extended=True, ...) and, over those, from
indirect parameters (@pytest.mark.parametrize("glimr_display", [{"size": "40x4"}], indirect=True)); they are
the keyword arguments of glimr.Display. When a test fails, the panel's PNG and the trace go into the folder
of the report (--glimr-artifacts DIR, else the folder of --junitxml, else glimr-artifacts/ under the
rootdir), and the report names them and shows the panel's text.
"""
import os
import re

import pytest

from glimr.display import Display, GlimrError

_DISPLAY = "_glimr_display"


def pytest_addoption(parser):
    group = parser.getgroup("glimr", "Glimr test display")
    group.addoption("--glimr-artifacts", metavar="DIR", default=None,
                    help="where the panel PNG and trace of a failed test go (default: beside --junitxml, "
                         "else glimr-artifacts/ under the rootdir)")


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
    setattr(request.node, _DISPLAY, display)
    try:
        yield display
    finally:
        setattr(request.node, _DISPLAY, None)
        display.close()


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
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", item.nodeid).strip("_")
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
